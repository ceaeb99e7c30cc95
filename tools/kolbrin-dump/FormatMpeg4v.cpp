// Format "mpeg4v": MPEG-4 Part 2 visual. First a line {"detect": {"detected": ..., "width", "height",
// "vop_time_increment_resolution", "fixed_vop_rate", "video_object_type_indication", "frame_duration",
// "config_size"}} with what strict detection finds in the first 2 MiB (only "detected": false when it finds
// nothing), then one line per header unit: visual_object_sequence, visual_object, video_object, vol, gov, vop,
// user_data.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

namespace
{
using namespace SPL_MPEG4;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const dump::FileBytes& file)
{
    MPEG4StreamDescriptor descriptor;
    const bool detected =
        descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)), true);
    dump::Fields f;
    f.Bool("detected", detected);
    if (detected)
        dump::AddMpeg4vDetect(f, descriptor);
    return f;
}

class Mpeg4vFormat : public dump::Format
{
public:
    const char* Name() const override { return "mpeg4v"; }
    const char* Help() const override { return "MPEG-4 Part 2 visual: detection, then every header unit"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        dump::Mpeg4vPrinter printer(out);
        dump::RunProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream>(
            options, file, [&](MPEG4Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Mpeg4vFormat);
} // namespace
