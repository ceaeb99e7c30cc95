// Format "mpv": MPEG-1/2 video. First a line {"detect": {"detected": ..., "mpeg": 1 or 2, "width", "height",
// "frame_duration", "bit_rate", "profile", "level", "config_size"}} with what detection finds in the first 2 MiB
// (only "detected": false when it finds nothing), then one line per header unit: sequence, sequence_ext,
// display_ext, gop, picture, picture_ext, user_data.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace
{
using namespace SPL_VES;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const dump::FileBytes& file)
{
    VESStreamDetector detector;
    const bool detected = detector.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
    dump::Fields f;
    f.Bool("detected", detected);
    if (detected)
        dump::AddMpvDetect(f, detector);
    return f;
}

class MpvFormat : public dump::Format
{
public:
    const char* Name() const override { return "mpv"; }
    const char* Help() const override { return "MPEG-1/2 video: detection, then every header unit"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        dump::MpvPrinter printer(out);
        dump::RunProcessor<VESParser, VESParserConsumer, VESStream>(
            options, file, [&](VESStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MpvFormat);
} // namespace
