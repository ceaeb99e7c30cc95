// Format "mpa": every MPEG audio frame, after a first line with what detection says of the file.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESParserConsumer.h"
#include "streamlib/formats/mpa/AESStream.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace
{
class MpaFormat : public dump::Format
{
public:
    const char* Name() const override { return "mpa"; }
    const char* Help() const override
    {
        return "MPEG audio frames (layer is the header's field: 3 Layer I, 2 Layer II, 1 Layer III)";
    }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        // Detection sees what the core probes of a bare stream: at most the first 2 MiB.
        const UINT32 probe = static_cast<UINT32>(std::min<std::size_t>(file.size(), 2 << 20));
        SPL_AES::AESStreamDescriptor strict, lenient;
        const bool bStrict = strict.Detect(file.data(), probe, true);
        const bool bLenient = lenient.Detect(file.data(), probe, false);
        dump::Fields detect;
        detect.Bool("strict", bStrict).Bool("lenient", bLenient);
        if (lenient.GetFirstFrame() != nullptr)
            detect.Int("first_frame", lenient.GetFirstFrame() - file.data());
        if (bLenient)
            detect.Int("sample_rate", lenient.GetHeader().GetSamplingRate())
                .Int("channels", dump::MpaChannels(lenient.GetHeader()));
        out.Line(dump::Fields().Obj("detect", detect));

        dump::MpaPrinter printer(out);
        dump::RunProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, SPL_AES::AESStream>(
            options, file, [&](SPL_AES::AESStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MpaFormat);
} // namespace
