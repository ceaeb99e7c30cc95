#include "streamlib/formats/h264/H264StreamDescriptor.h"

#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/H264Parser.h"

namespace SPL_H264
{
namespace
{
constexpr UINT32 kPositionBack = 100;
// A unit that is not a slice is followed by at most this many more before the slice test resumes.
constexpr int kUnitsPassed = 3;
// The configuration stores each parameter set's length in 16 bits.
constexpr UINT32 kMaxConfigSetSize = 0xFFFF;

bool IsISlice(const H264HdrSlice& slice) { return slice.slice_type == 2 || slice.slice_type == 7; }
} // namespace

H264StreamDescriptor::H264StreamDescriptor(const H264StreamDescriptor& other)
    : BaseStreamDescriptor(other), m_SPS(other.m_SPS), m_PPS(other.m_PPS), m_Slice(other.m_Slice),
      m_bInterlaced(other.m_bInterlaced), m_bTopFieldFirst(other.m_bTopFieldFirst),
      m_dwNALLengthSize(other.m_dwNALLengthSize)
{
}

H264StreamDescriptor& H264StreamDescriptor::operator=(const H264StreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_SPS = other.m_SPS;
    m_PPS = other.m_PPS;
    m_Slice = other.m_Slice;
    m_bInterlaced = other.m_bInterlaced;
    m_bTopFieldFirst = other.m_bTopFieldFirst;
    m_dwNALLengthSize = other.m_dwNALLengthSize;
    m_pConfigPosition = nullptr;
    return *this;
}

void H264StreamDescriptor::SetFromDecoderConfig(const BYTE* sps, UINT32 spsSize, const BYTE* pps, UINT32 ppsSize,
                                                BYTE lengthSizeMinusOne)
{
    const bool spsRead = m_SPS.ReadNalUnit(sps, spsSize);
    const bool ppsRead = m_PPS.ReadNalUnit(pps, ppsSize);
    if (!spsRead || !ppsRead || spsSize > kMaxConfigSetSize || ppsSize > kMaxConfigSetSize)
        return;
    SetData(nullptr, spsSize + ppsSize + 4);
    BYTE* out = m_pData;
    *out++ = static_cast<BYTE>(spsSize >> 8);
    *out++ = static_cast<BYTE>(spsSize);
    for (UINT32 i = 0; i < spsSize; ++i)
        *out++ = sps[i];
    *out++ = static_cast<BYTE>(ppsSize >> 8);
    *out++ = static_cast<BYTE>(ppsSize);
    for (UINT32 i = 0; i < ppsSize; ++i)
        *out++ = pps[i];
    SetDetected(true);
    m_dwNALLengthSize = static_cast<UINT32>(lengthSizeMinusOne & 0x03) + 1;
}

bool H264StreamDescriptor::Detect(const BYTE* data, UINT32 size, bool atEnd, bool strict)
{
    try
    {
        return DetectUnits(data, size, atEnd, strict);
    }
    catch (...)
    {
        return false;
    }
}

void H264StreamDescriptor::ApplyPicTiming(const H264HdrSEI& sei)
{
    // pic_struct is -1 when the SPS does not signal it: that message says nothing of the fields.
    const H264SEIPicTiming& timing = sei.m_PicTiming;
    if (!sei.HasPayloadType(1) || !timing.m_bValid || timing.pic_struct <= 0)
        return;
    m_bInterlaced = 1;
    if (timing.pic_struct == 4)
        m_bTopFieldFirst = 0;
}

bool H264StreamDescriptor::DetectUnits(const BYTE* data, UINT32 size, bool atEnd, bool strict)
{
    m_pConfigPosition = size > kPositionBack ? data + size - kPositionBack : data;
    m_SPS.Reset();
    m_PPS.Reset();
    m_Slice.Reset();
    m_bInterlaced = 0;
    m_bTopFieldFirst = 1;

    H264Parser parser(H264Parser::MINIMUM_TAIL);
    parser.SetData(data, size);
    // Each read gets the bytes from its unit to the end of the data; a unit found has more than the parser's
    // minimum tail of bytes after its start.
    const BYTE* const end = data + size;
    auto bytes = [end](const BYTE* unit) { return static_cast<UINT32>(end - unit); };
    H264HdrNU header;
    H264HdrSEI sei;
    auto readsSei = [&](const BYTE* unit) { return sei.Read(unit, bytes(unit), m_SPS); };

    const BYTE* unit = parser.FindNext();
    for (;;)
    {
        // The configuration begins at the SEI, prefix or subset SPS units before the SPS, or at the SPS; an
        // access unit delimiter ends what came before.
        const BYTE* start = nullptr;
        for (; unit != nullptr; unit = parser.FindNext())
        {
            if (header.Read(unit, bytes(unit)))
            {
                const BYTE type = header.nal_unit_type;
                if (type == 6 || type == 14 || type == 15)
                    start = unit;
                else if (type == 9)
                    start = nullptr;
            }
            if (m_SPS.Read(unit, bytes(unit)))
                break;
        }
        if (unit == nullptr)
            return false;
        if (start == nullptr)
            start = unit;
        m_pConfigPosition = unit;

        // The PPS, past SEI units and further SPS or subset SPS units.
        bool found = false;
        while ((unit = parser.FindNext()) != nullptr)
        {
            if (readsSei(unit))
            {
                ApplyPicTiming(sei);
                continue;
            }
            if (header.ReadNalHeader(unit, bytes(unit), 0) && (header.nal_unit_type == 15 || header.nal_unit_type == 7))
                continue;
            found = m_PPS.Read(unit, bytes(unit));
            break;
        }
        if (unit == nullptr)
            return false;
        if (!found)
        {
            // Another unit before the PPS: the search for an SPS starts again after it.
            unit = parser.FindNext();
            continue;
        }

        while ((unit = parser.FindNext()) != nullptr && readsSei(unit))
            ApplyPicTiming(sei);
        if (unit == nullptr)
            return false;
        SetData(start, static_cast<UINT32>(unit - start));
        break;
    }

    // Slices until the picture changes.
    bool previousSet = false;
    UINT32 previous = 0;
    bool previousI = false;
    bool iSeen = false;
    while (unit != nullptr)
    {
        if (m_Slice.Read(unit, bytes(unit), m_SPS, m_PPS))
        {
            if (m_Slice.field_pic_flag)
                m_bInterlaced = 1;
            const UINT32 value = m_Slice.pic_order_cnt_type == 2 ? 2 * m_Slice.frame_num : m_Slice.pic_order_cnt_lsb;
            if ((value & 1) != m_Slice.bottom_field_flag)
                m_bTopFieldFirst = 0;
            const bool isI = IsISlice(m_Slice);
            if ((isI && previousI) || (previousSet && value != previous))
            {
                if (previousSet && (previous & 1) != (value & 1))
                    m_bInterlaced = 1;
                SetDetected(true);
                return true;
            }
            previous = value;
            previousSet = true;
            previousI = isI;
            iSeen = iSeen || isI;
            unit = parser.FindNext();
            continue;
        }
        if (strict && !header.Read(unit, bytes(unit)))
            return false;
        for (int i = 0; i < kUnitsPassed; ++i)
        {
            unit = parser.FindNext();
            if (unit == nullptr || header.Read(unit, bytes(unit)))
                break;
        }
    }
    if (atEnd && iSeen)
    {
        SetDetected(true);
        return true;
    }
    return false;
}
} // namespace SPL_H264
