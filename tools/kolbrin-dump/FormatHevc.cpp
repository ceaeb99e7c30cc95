// Format "hevc": an HEVC byte stream. First {"detect": {"detected": ..., "profile", "level", "width", "height"
// (the picture inside the conformance window), "frame_duration", "config_size"}} with what detection finds in the
// first 2 MiB (only "detected" when no parameter sets were found), then one line per NAL unit that reads: "unit"
// (vps, sps, pps, sei, aud, slice, idr) and "nal_unit_type", and for slice segments "first_in_picture",
// "slice_type" and "poc".
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/hevc/HEVCStream.h"

namespace
{
using namespace SPL_HEVC;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const HEVCDescriptor& descriptor, bool detected)
{
    dump::Fields f;
    f.Bool("detected", detected);
    if (descriptor.IsDetected())
        dump::AddHevcDetect(f, descriptor);
    return f;
}

class HevcFormat : public dump::Format
{
public:
    const char* Name() const override { return "hevc"; }
    const char* Help() const override { return "HEVC byte stream: detection, then every NAL unit"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        HEVCDescriptor descriptor;
        const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
        out.Line(dump::Fields().Obj("detect", DetectFields(descriptor, detected)));
        dump::HevcPrinter printer(out);
        // As the demultiplexer starts a bare stream: the parser knows the detected parameter sets.
        dump::RunProcessor<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>(
            options, file,
            [&](SPL::ParserProcessor<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>& processor)
            {
                if (descriptor.IsDetected())
                    processor.GetConsumer().SetParameterSets(descriptor);
                processor.GetStream().Subscribe(&printer);
            });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(HevcFormat);
} // namespace
