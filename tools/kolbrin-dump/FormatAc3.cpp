// Format "ac3": every AC-3 or E-AC-3 syncframe (either byte order), after a first line with what detection says
// of the file.
#include "BareStream.h"
#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3ParserConsumer.h"
#include "streamlib/formats/ac3/AC3Stream.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"

namespace
{
using SPL_AC3::AC3Hdr;

// The record keeps no block count; it is read from the frame: numblkscod (A/52 E.2.3.1.7) is the second field
// of the fifth header byte, which the swapped order holds at the sixth. A reduced rate always has 6 blocks.
long long Blocks(const AC3Hdr& h, const BYTE* frame)
{
    static const long long kBlocks[4] = {1, 2, 3, 6};
    if (h.eac3_fscod == 3)
        return 6;
    const BYTE b = h.m_bStandardByteOrder != 0 ? frame[4] : frame[5];
    return kBlocks[(b >> 4) & 3];
}

void DetectedFields(const AC3Hdr& h, dump::Fields& f)
{
    f.UInt("sample_rate", h.GetSamplingRate()).UInt("channels", h.GetChannels());
}

dump::Fields FrameLine(const SPL::BaseEventParser<AC3Hdr>& event)
{
    const AC3Hdr& h = *event.GetHeader();
    dump::Fields f;
    f.Str("unit", "frame")
        .UInt("frame_size", h.GetFrameSize())
        .UInt("sample_rate", h.GetSamplingRate())
        .UInt("channels", h.GetChannels())
        .Int("duration", h.GetFrameDuration())
        .UInt("bsid", h.bsid);
    if (h.IsEAC3())
        f.UInt("strmtyp", h.strmtyp)
            .UInt("substreamid", h.substreamid)
            .UInt("fscod", h.eac3_fscod)
            .Int("blocks", Blocks(h, event.m_pData));
    else
        f.UInt("fscod", h.fscod).UInt("frmsizecod", h.frmsizecod);
    return f;
}

class Ac3Format : public dump::Format
{
public:
    const char* Name() const override { return "ac3"; }
    const char* Help() const override { return "AC-3 and E-AC-3 syncframes, standard or byte-swapped"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect",
                                    dump::DetectStrictLenient<SPL_AC3::AC3StreamDescriptor>(file, &DetectedFields)));
        dump::RunPrinted<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream, AC3Hdr>(options, file, out,
                                                                                                     &FrameLine);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Ac3Format);
} // namespace
