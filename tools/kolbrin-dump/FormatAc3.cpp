// Format "ac3": every AC-3 or E-AC-3 syncframe (either byte order), after a first line with what detection says
// of the file.
#include <algorithm>

#include "Dump.h"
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

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<SPL_AC3::AC3Stream*>(source);
        auto* event = static_cast<SPL::BaseEventParser<AC3Hdr>*>(stream->GetEvent());
        const AC3Hdr& h = *event->GetHeader();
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
                .Int("blocks", Blocks(h, event->m_pData));
        else
            f.UInt("fscod", h.fscod).UInt("frmsizecod", h.frmsizecod);
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    dump::Output& m_Out;
};

class Ac3Format : public dump::Format
{
public:
    const char* Name() const override { return "ac3"; }
    const char* Help() const override { return "AC-3 and E-AC-3 syncframes, standard or byte-swapped"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        // Detection sees what the core probes of a bare stream: at most the first 2 MiB.
        const UINT32 probe = static_cast<UINT32>(std::min<std::size_t>(file.size(), 2 << 20));
        SPL_AC3::AC3StreamDescriptor strict, lenient;
        const bool bStrict = strict.Detect(file.data(), probe, true);
        const bool bLenient = lenient.Detect(file.data(), probe, false);
        dump::Fields detect;
        detect.Bool("strict", bStrict).Bool("lenient", bLenient);
        if (bLenient)
            detect.UInt("sample_rate", lenient.GetHeader().GetSamplingRate())
                .UInt("channels", lenient.GetHeader().GetChannels());
        out.Line(dump::Fields().Obj("detect", detect));

        Printer printer(out);
        dump::RunProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>(
            options, file, [&](SPL_AC3::AC3Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Ac3Format);
} // namespace
