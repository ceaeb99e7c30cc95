// Format "dts": every DTS core sync word, after a first line with what detection says of the file.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/dts/DTSParser.h"
#include "streamlib/formats/dts/DTSParserConsumer.h"
#include "streamlib/formats/dts/DTSStream.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"

namespace
{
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

        dump::DtsPrinter printer(out);
        dump::RunProcessor<SPL_DTS::DTSParser, SPL_DTS::DTSParserConsumer, SPL_DTS::DTSStream>(
            options, file, [&](SPL_DTS::DTSStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(DtsFormat);
} // namespace
