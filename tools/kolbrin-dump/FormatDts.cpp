// Format "dts": every DTS core sync word, after a first line with what detection says of the file.
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/dts/DTSParser.h"
#include "streamlib/formats/dts/DTSParserConsumer.h"
#include "streamlib/formats/dts/DTSStream.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"

namespace
{
using SPL_DTS::DTSHdr;

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<SPL_DTS::DTSStream*>(source);
        auto* event = static_cast<SPL::BaseEventParser<DTSHdr>*>(stream->GetEvent());
        const DTSHdr& h = *event->GetHeader();
        // The record keeps neither frame size nor duration: a frame is FSIZE + 1 bytes and NBLKS + 1 blocks of
        // 32 samples (ETSI TS 102 114 5.3.1).
        const long long samples = (static_cast<long long>(h.NBLKS) + 1) * 32;
        m_Out.Unit(event->m_llPosition, dump::Fields()
                                            .Str("unit", "frame")
                                            .UInt("frame_size", static_cast<unsigned>(h.FSIZE) + 1)
                                            .UInt("sample_rate", h.GetSamplingRate())
                                            .UInt("channels", h.GetChannels())
                                            .Int("duration", samples * 10000000 / h.GetSamplingRate())
                                            .UInt("FSIZE", h.FSIZE)
                                            .UInt("AMODE", h.AMODE)
                                            .UInt("SFREQ", h.SFREQ));
    }

private:
    dump::Output& m_Out;
};

class DtsFormat : public dump::Format
{
public:
    const char* Name() const override { return "dts"; }
    const char* Help() const override { return "DTS core frames"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        // Detection sees what the core probes of a bare stream: at most the first 2 MiB.
        const UINT32 probe = static_cast<UINT32>(std::min<std::size_t>(file.size(), 2 << 20));
        SPL_DTS::DTSStreamDescriptor strict, lenient;
        const bool bStrict = strict.Detect(file.data(), probe, true);
        const bool bLenient = lenient.Detect(file.data(), probe, false);
        dump::Fields detect;
        detect.Bool("strict", bStrict).Bool("lenient", bLenient);
        if (lenient.GetFirstFrame() != nullptr)
            detect.Int("first_frame", lenient.GetFirstFrame() - file.data());
        if (bLenient)
            detect.UInt("sample_rate", lenient.GetHeader().GetSamplingRate())
                .UInt("channels", lenient.GetHeader().GetChannels());
        out.Line(dump::Fields().Obj("detect", detect));

        Printer printer(out);
        dump::RunProcessor<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream>(
            options, file, [&](SPL_DTS::DTSStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(DtsFormat);
} // namespace
