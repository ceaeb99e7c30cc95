// Formats "h264" and "h264-nalu": H.264 as a start-code byte stream and as NAL units with 4-byte length
// prefixes. "h264" first prints {"detect": {"detected": ..., "profile", "level", "width", "height" (the cropped
// picture), "frame_duration", "config_size"}} with what detection finds in the first 2 MiB (only
// "detected": false when it finds nothing). Both then print one line per NAL unit that reads: "unit" (sps, pps,
// sei, aud, slice, idr, filler, subset_sps, slice_ext, prefix) and "nal_unit_type", and for slices
// "first_in_picture", "slice_type", "frame_num" and "poc". "h264-nalu" hands the file over as one PES payload:
// the payload-start flag is 1 with the first chunk only.
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264ParserProcessorNALU.h"
#include "streamlib/formats/h264/H264StateSlices.h"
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
    if (!detected)
        return f;
    const H264HdrSeqParSet& sps = descriptor.m_SPS;
    const H264PictureRect picture = sps.GetPictureRect();
    return f.Int("profile", sps.profile_idc)
        .Int("level", sps.level_idc)
        .Int("width", picture.Width())
        .Int("height", picture.Height())
        .Int("frame_duration", sps.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<H264Stream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        dump::Fields f;
        switch (stream->GetState())
        {
        case H264_STATE_SPS:
            Unit(f, "sps", *static_cast<H264EventSeqParSet*>(event)->GetHeader());
            break;
        case H264_STATE_PPS:
            Unit(f, "pps", *static_cast<H264EventPictParSet*>(event)->GetHeader());
            break;
        case H264_STATE_SEI:
            Unit(f, "sei", *static_cast<H264EventSEI*>(event)->GetHeader());
            break;
        case H264_STATE_SLICE:
        {
            const H264HdrSlice& h = *static_cast<H264EventSlice*>(event)->GetHeader();
            m_State.AddSlice(h);
            Unit(f, h.IsIDR() ? "idr" : "slice", h)
                .Bool("first_in_picture", m_State.IsNewFrame())
                .Int("slice_type", h.slice_type)
                .Int("frame_num", h.frame_num)
                .Int("poc", m_State.GetPOC());
            break;
        }
        case H264_STATE_ACCESS_UD:
            m_State.OnAccessUnitDelimiter();
            Unit(f, "aud", *static_cast<H264EventAccessUD*>(event)->GetHeader());
            break;
        case H264_STATE_FILLER:
            Unit(f, "filler", *static_cast<H264EventFiller*>(event)->GetHeader());
            break;
        case H264_STATE_SUBSET_SPS:
            Unit(f, "subset_sps", *static_cast<H264EventSubSetSPS*>(event)->GetHeader());
            break;
        case H264_STATE_SLICE_EXT:
            Unit(f, "slice_ext", *static_cast<H264EventSliceExt*>(event)->GetHeader());
            break;
        case H264_STATE_NAL_PREV:
            Unit(f, "prefix", *static_cast<H264EventNalPrev*>(event)->GetHeader());
            break;
        }
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    static dump::Fields& Unit(dump::Fields& f, const char* name, const H264HdrNU& header)
    {
        return f.Str("unit", name).Int("nal_unit_type", header.nal_unit_type);
    }

    dump::Output& m_Out;
    H264StateSlices m_State;
};

class H264Format : public dump::Format
{
public:
    const char* Name() const override { return "h264"; }
    const char* Help() const override { return "H.264 byte stream: detection, then every NAL unit"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        H264StreamDescriptor descriptor;
        const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)),
                                                file.size() <= kDetectBytes, true);
        out.Line(dump::Fields().Obj("detect", DetectFields(descriptor, detected)));
        Printer printer(out);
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
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        Printer printer(out);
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
