// Format "ac3": every AC-3 or E-AC-3 syncframe (either byte order), after a first line with what detection says
// of the file.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3ParserConsumer.h"
#include "streamlib/formats/ac3/AC3Stream.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"

namespace
{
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

        dump::Ac3Printer printer(out);
        dump::RunProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, SPL_AC3::AC3Stream>(
            options, file, [&](SPL_AC3::AC3Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Ac3Format);
} // namespace
