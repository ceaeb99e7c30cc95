#include "streamlib/formats/hevc/HEVCDescriptor.h"

#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/hevc/HEVCHdrSlice.h"

namespace SPL_HEVC
{
namespace
{
// The SPS must come within this many units after the VPS, the PPS within as many after the SPS.
constexpr int kParameterSetWindow = 5;
// Without parameter sets, what the slices of the data must show.
constexpr UINT32 kMinGoodSlices = 351;
constexpr UINT32 kMinIRAPSlices = 6;
} // namespace

bool HEVCDescriptor::Detect(const BYTE* data, UINT32 size)
{
    try
    {
        return DetectUnits(data, size);
    }
    catch (...)
    {
        return false;
    }
}

bool HEVCDescriptor::DetectUnits(const BYTE* data, UINT32 size)
{
    SPL_H264::H264Parser parser(SPL_H264::H264Parser::MINIMUM_TAIL);
    parser.SetData(data, size);
    // Each read gets the bytes from its unit to the end of the data; a unit found has more than the parser's
    // minimum tail of bytes after its start.
    const BYTE* const end = data + size;
    auto bytes = [end](const BYTE* unit) { return static_cast<UINT32>(end - unit); };
    HEVCNalUnit header;
    auto typeOf = [&](const BYTE* unit) -> int
    { return header.ReadNalHeader(unit, bytes(unit)) != nullptr ? static_cast<int>(header.nal_unit_type) : -1; };
    HEVCHdrSlice slice;
    UINT32 good = 0, irap = 0, bad = 0;

    const BYTE* unit = parser.FindNext();
    while (unit != nullptr)
    {
        if (!ParseVPS(m_VPS, unit, bytes(unit)))
        {
            const int type = typeOf(unit);
            if (type >= 0 && HEVCNalUnit::IsSliceType(static_cast<UINT32>(type)))
            {
                if (slice.ReadFirstFields(unit, bytes(unit)))
                {
                    ++good;
                    irap += HEVCNalUnit::IsIRAP(static_cast<UINT32>(type)) ? 1 : 0;
                }
                else
                    ++bad;
            }
            unit = parser.FindNext();
            continue;
        }
        const BYTE* const vps = unit;

        // The SPS: one of the next five units.
        if ((unit = parser.FindNext()) == nullptr)
            break;
        for (int i = 1;; ++i)
        {
            const int type = typeOf(unit);
            if (type < 0)
                return false;
            if (type == static_cast<int>(kHEVCNalSPS))
                break;
            if (i == kParameterSetWindow || (unit = parser.FindNext()) == nullptr)
                return false;
        }
        if (!ParseSPS(m_SPS, unit, bytes(unit)))
        {
            unit = parser.FindNext();
            continue;
        }

        // The PPS: the first of type 34 among the next five units, else the sixth.
        if ((unit = parser.FindNext()) == nullptr)
            break;
        for (int i = 0; i < kParameterSetWindow; ++i)
        {
            const int type = typeOf(unit);
            if (type < 0)
                return false;
            if (type == static_cast<int>(kHEVCNalPPS))
                break;
            if ((unit = parser.FindNext()) == nullptr)
                return false;
        }
        if (!ParsePPS(m_PPS, unit, bytes(unit)))
        {
            unit = parser.FindNext();
            continue;
        }

        // The configuration runs up to the first slice segment after the parameter sets.
        while ((unit = parser.FindNext()) != nullptr)
        {
            const int type = typeOf(unit);
            if (type >= 0 && HEVCNalUnit::IsSliceType(static_cast<UINT32>(type)))
                break;
        }
        if (unit == nullptr)
            break;
        SetData(vps, static_cast<UINT32>(unit - vps));
        SetDetected(true);
        return true;
    }
    return good >= kMinGoodSlices && irap >= kMinIRAPSlices && bad == 0;
}
} // namespace SPL_HEVC
