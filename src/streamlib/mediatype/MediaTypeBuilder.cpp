/*
 * Allocates and fills the format block of a media type and does the arithmetic for picture sizes
 * and aspects. AllocFormatWithConfig relies on AllocFormat for the memory and the failure
 * handling, and PictureRect on ClampLong for its limits.
 */
#include "streamlib/mediatype/MediaTypeBuilder.h"

#include <cstring>
#include <limits>
#include <numeric>

#include "streamlib/Logging.h"

namespace SPL
{
BYTE* AllocFormat(CMediaType& mt, const GUID& formatType, UINT64 size)
{
    BYTE* block = nullptr;
    // A size of 0 counts as a failure too, so a caller with nothing to store must not ask for a
    // block.
    if (size != 0 && size <= std::numeric_limits<ULONG>::max())
        block = mt.AllocFormatBuffer(static_cast<ULONG>(size));
    if (block == nullptr)
    {
        // Drops any format mt held before, so that no old block is left under a new type.
        mt.ResetFormatBuffer();
        mt.SetFormatType(&GUID_NULL);
        SPL_LOG_FAILED(E_OUTOFMEMORY);
        return nullptr;
    }
    mt.SetFormatType(&formatType);
    return block;
}

BYTE* AllocFormatWithConfig(CMediaType& mt, const GUID& formatType, UINT32 fixedSize,
                            const BaseStreamDescriptor& descriptor, UINT32 offset)
{
    const UINT32 size = descriptor.GetDataSize();
    // Widened before the addition, so a huge data size cannot wrap to a small block that the copy
    // would overrun.
    BYTE* block = AllocFormat(mt, formatType, UINT64{fixedSize} + size);
    if (block != nullptr && size != 0)
        std::memcpy(block + offset, descriptor.GetData(), size);
    return block;
}

PictAspect ReducedAspect(UINT64 x, UINT64 y)
{
    if (x == 0 || y == 0)
        return {};
    // 1920:1080 has the divisor 120 and becomes 16:9.
    const UINT64 divisor = std::gcd(x, y);
    x /= divisor;
    y /= divisor;
    // Coded sizes scaled by a sample aspect can pass 32 bits; halving both keeps the ratio close.
    while (x > std::numeric_limits<DWORD>::max() || y > std::numeric_limits<DWORD>::max())
    {
        x >>= 1;
        y >>= 1;
    }
    // Halving can bring the smaller side to 0: 2^33:1 ends as 2^31:0 and is answered as 1:1.
    if (x == 0 || y == 0)
        return {};
    return {static_cast<DWORD>(x), static_cast<DWORD>(y)};
}

LONG ClampLong(LONGLONG value)
{
    if (value > std::numeric_limits<LONG>::max())
        return std::numeric_limits<LONG>::max();
    if (value < std::numeric_limits<LONG>::min())
        return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

RECT PictureRect(LONGLONG width, LONGLONG height)
{
    return {0, 0, ClampLong(width), ClampLong(height)};
}
} // namespace SPL
