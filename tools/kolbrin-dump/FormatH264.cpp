// Formats "h264" and "h264-nalu": H.264 as a start-code byte stream and as NAL units with 4-byte length
// prefixes. "h264" first prints {"detect": {"detected": ..., "profile", "level", "width", "height" (the cropped
// picture), "frame_duration", "config_size"}} with what detection finds in the first 2 MiB (only
// "detected": false when it finds nothing). Both then print one line per NAL unit that reads: "unit" (sps, pps,
// sei, aud, slice, idr, filler, subset_sps, slice_ext, prefix) and "nal_unit_type", and for slices
// "first_in_picture", "slice_type", "frame_num" and "poc". "h264-nalu" hands the file over as one PES payload:
// the payload-start flag is 1 with the first chunk only.
#include <algorithm>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264ParserProcessorNALU.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace
{
using namespace SPL_H264;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const H264StreamDescriptor& descriptor, bool detected)
{
    dump::Fields f;
    f.Bool("detected", detected);
    if (detected)
        dump::AddH264Detect(f, descriptor);
    return f;
}

class H264Format : public dump::Format
{
public:
    const char* Name() const override { return "h264"; }
    const char* Help() const override { return "H.264 byte stream: detection, then every NAL unit"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        H264StreamDescriptor descriptor;
        const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)),
                                                file.size() <= kDetectBytes, true);
        out.Line(dump::Fields().Obj("detect", DetectFields(descriptor, detected)));
        dump::H264Printer printer(out);
        // As the demultiplexer starts a bare stream: the parser knows the detected parameter sets.
        dump::RunProcessor<H264Parser, H264ParserConsumer, H264Stream>(
            options, file,
            [&](SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream>& processor)
            {
                if (detected)
                    processor.GetConsumer().SetParameterSets(descriptor);
                processor.GetStream().Subscribe(&printer);
            });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(H264Format);

class H264NaluFormat : public dump::Format
{
public:
    const char* Name() const override { return "h264-nalu"; }
    const char* Help() const override
    {
        return "H.264 NAL units with 4-byte length prefixes, fed as one PES payload: every NAL unit";
    }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        dump::H264Printer printer(out);
        H264ParserProcessorNALU processor;
        processor.GetStream().Subscribe(&printer);
        dump::ChunkPlan plan(options, 0xFFFFFFFFu);
        for (std::size_t offset = 0; offset < file.size();)
        {
            const std::size_t n = std::min<std::size_t>(plan.Next(), file.size() - offset);
            processor.Process(static_cast<LONGLONG>(offset), file.data() + offset, static_cast<UINT32>(n), 0,
                              offset == 0 ? 1 : 0);
            offset += n;
        }
        processor.EndOfStream();
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(H264NaluFormat);
} // namespace
