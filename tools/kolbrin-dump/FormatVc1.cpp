// Format "vc1": VC-1 advanced profile. First a line {"detect": {"detected": ..., "profile", "level", "width",
// "height", "interlace", "frame_duration", "config_size"}} with what detection finds in the first 2 MiB (only
// "detected": false when it finds nothing), then one line per header unit: sequence, entry_point, picture.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"
#include "streamlib/formats/vc1/VC1Stream.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace
{
using namespace SPL_VC1;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const dump::FileBytes& file)
{
    VC1StreamDescriptor descriptor;
    const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
    dump::Fields f;
    f.Bool("detected", detected);
    if (detected)
        dump::AddVc1Detect(f, descriptor);
    return f;
}

class Vc1Format : public dump::Format
{
public:
    const char* Name() const override { return "vc1"; }
    const char* Help() const override { return "VC-1 advanced profile: detection, then every header unit"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        dump::Vc1Printer printer(out);
        dump::RunProcessor<SPL_VES::VESParser, VC1ParserConsumer, VC1Stream>(
            options, file, [&](VC1Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Vc1Format);
} // namespace
