#include "containers/mpeg4/MPEG4DescriptorParser.h"

#include "containers/mpeg4/MPEG4DescriptorDecoderConfig.h"
#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/mpeg4/MPEG4DescriptorOD.h"
#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"

namespace SPL_MPEG4
{
// Kept out of line so that a walk holds only the record of the kind it meets on its stack.
template <class D, class Callback>
[[gnu::noinline]] UINT32 MPEG4DescriptorParser::ReadAs(const BYTE* data, INT32 length, INT32 level, Callback callback)
{
    D d;
    d.m_nLevel = level;
    UINT32 consumed = 0;
    if (!d.Read(data, length, &consumed))
        return 0;
    callback(d);
    return consumed;
}

bool MPEG4DescriptorParser::ReadSize(const BYTE* data, INT32 length, INT32* sizeBytes, UINT32* size)
{
    *sizeBytes = 0;
    *size = 0;
    UINT32 value = 0;
    for (INT32 i = 0; i < kMaxSizeBytes; ++i)
    {
        if (i >= length)
            return false;
        const BYTE b = data[i];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0)
        {
            *sizeBytes = i + 1;
            *size = value;
            return true;
        }
    }
    return false;
}

bool MPEG4DescriptorParser::ReadHeader(const BYTE* data, INT32 length, BYTE tag, INT32* headerSize, INT32* bodySize)
{
    *headerSize = 0;
    *bodySize = 0;
    if (data == nullptr || length < 2 || data[0] != tag)
        return false;
    INT32 sizeBytes = 0;
    UINT32 size = 0;
    if (!ReadSize(data + 1, length - 1, &sizeBytes, &size))
        return false;
    // The body must lie within the bytes given before any of it is read or walked.
    if (size > static_cast<UINT32>(length - 1 - sizeBytes))
        return false;
    *headerSize = 1 + sizeBytes;
    *bodySize = static_cast<INT32>(size);
    return true;
}

void MPEG4DescriptorParser::WriteDescriptor(SPL::BitstreamWriter& bw, BYTE tag, const std::vector<BYTE>& body)
{
    const UINT32 size = static_cast<UINT32>(body.size());
    bw.WriteBits(tag, 8);
    // The fewest bytes of 7 bits each, most significant first, every byte but the last with its top bit set.
    INT32 bytes = 1;
    while (bytes < kMaxSizeBytes && (size >> (7 * bytes)) != 0)
        ++bytes;
    for (INT32 i = bytes - 1; i >= 0; --i)
        bw.WriteBits(((size >> (7 * i)) & 0x7F) | (i != 0 ? 0x80 : 0), 8);
    bw.WriteBytes(body.data(), static_cast<INT32>(body.size()));
}

UINT32 MPEG4DescriptorParser::ReadOne(const BYTE* data, INT32 length)
{
    const INT32 level = m_nLevel + 1;
    switch (data[0])
    {
    case kIODDescriptorTag:
        return ReadAs<MPEG4DescriptorIOD>(data, length, level, [this](const auto& d) { OnIOD(d); });
    case kObjectDescrTag:
        return ReadAs<MPEG4DescriptorOD>(data, length, level, [this](const auto& d) { OnOD(d); });
    case kESDescrTag:
        return ReadAs<MPEG4DescriptorES>(data, length, level, [this](const auto& d) { OnES(d); });
    case kSLConfigDescrTag:
        return ReadAs<MPEG4DescriptorSLConfig>(data, length, level, [this](const auto& d) { OnSLConfig(d); });
    case kDecoderConfigDescrTag:
        return ReadAs<MPEG4DescriptorDecoderConfig>(data, length, level, [this](const auto& d) { OnDecoderConfig(d); });
    default:
        return 0;
    }
}

void MPEG4DescriptorParser::Parse(const BYTE* data, INT32 length)
{
    if (data == nullptr)
        return;
    INT32 pos = 0;
    while (length - pos > 1)
    {
        const BYTE* p = data + pos;
        const INT32 left = length - pos;
        UINT32 consumed = m_nLevel < kMaxLevel ? ReadOne(p, left) : 0;
        if (consumed == 0)
        {
            // Passed over by its size: the one-byte length of the MPEG-2 IOD_descriptor, the expandable size of
            // every other. A size that cannot be read leaves nothing to go by.
            if (p[0] == kIODDescriptorTag)
                consumed = 2u + p[1];
            else
            {
                INT32 sizeBytes = 0;
                UINT32 size = 0;
                if (!ReadSize(p + 1, left - 1, &sizeBytes, &size))
                    return;
                consumed = 1u + static_cast<UINT32>(sizeBytes) + size;
            }
        }
        pos += consumed < static_cast<UINT32>(left) ? static_cast<INT32>(consumed) : left;
    }
}
} // namespace SPL_MPEG4
