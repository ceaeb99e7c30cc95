// Format "hevc": an HEVC byte stream. First {"detect": {"detected": ..., "profile", "level", "width", "height"
// (the picture inside the conformance window), "frame_duration", "config_size"}} with what detection finds in the
// first 2 MiB (only "detected" when no parameter sets were found), then one line per NAL unit that reads: "unit"
// (vps, sps, pps, sei, aud, slice, idr) and "nal_unit_type", and for slice segments "first_in_picture",
// "slice_type" and "poc".
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/hevc/HEVCStateSlices.h"
#include "streamlib/formats/hevc/HEVCStream.h"

namespace
{
using namespace SPL_HEVC;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const HEVCDescriptor& descriptor, bool detected)
{
    dump::Fields f;
    f.Bool("detected", detected);
    if (!descriptor.IsDetected())
        return f;
    const HEVCHdrSPS& sps = descriptor.m_SPS;
    // ITU-T H.265 Table 6-1: the window offsets count chroma samples, SubWidthC and SubHeightC luma samples each.
    const long long subWidth = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
    const long long subHeight = sps.chroma_format_idc == 1 ? 2 : 1;
    const long long width = static_cast<long long>(sps.pic_width_in_luma_samples) -
                            subWidth * (static_cast<long long>(sps.conf_win_left_offset) + sps.conf_win_right_offset);
    const long long height = static_cast<long long>(sps.pic_height_in_luma_samples) -
                             subHeight * (static_cast<long long>(sps.conf_win_top_offset) + sps.conf_win_bottom_offset);
    return f.Int("profile", sps.profile_tier_level.general_profile_idc)
        .Int("level", sps.profile_tier_level.general_level_idc)
        .Int("width", width)
        .Int("height", height)
        .Int("frame_duration", sps.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<HEVCStream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        dump::Fields f;
        switch (stream->GetState())
        {
        case HEVC_STATE_VPS:
            Unit(f, "vps", *static_cast<HEVCEventVPS*>(event)->GetHeader());
            break;
        case HEVC_STATE_SPS:
            Unit(f, "sps", *static_cast<HEVCEventSPS*>(event)->GetHeader());
            break;
        case HEVC_STATE_PPS:
            Unit(f, "pps", *static_cast<HEVCEventPPS*>(event)->GetHeader());
            break;
        case HEVC_STATE_SLICE:
        {
            const HEVCHdrSlice& h = *static_cast<HEVCEventSlice*>(event)->GetHeader();
            m_State.AddSlice(h);
            Unit(f, HEVCHdrSlice::IsIDR(h.nal_unit_type) ? "idr" : "slice", h)
                .Bool("first_in_picture", m_State.IsNewPicture())
                .Int("slice_type", h.slice_type)
                .Int("poc", m_State.GetPOC());
            break;
        }
        case HEVC_STATE_ACCESS_UD:
            Unit(f, "aud", *static_cast<HEVCEventAccessUD*>(event)->GetHeader());
            break;
        case HEVC_STATE_SEI:
            Unit(f, "sei", *static_cast<HEVCEventSEI*>(event)->GetHeader());
            break;
        }
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    static dump::Fields& Unit(dump::Fields& f, const char* name, const HEVCNalUnit& header)
    {
        return f.Str("unit", name).Int("nal_unit_type", header.nal_unit_type);
    }

    dump::Output& m_Out;
    HEVCStateSlices m_State;
};

class HevcFormat : public dump::Format
{
public:
    const char* Name() const override { return "hevc"; }
    const char* Help() const override { return "HEVC byte stream: detection, then every NAL unit"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        HEVCDescriptor descriptor;
        const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
        out.Line(dump::Fields().Obj("detect", DetectFields(descriptor, detected)));
        Printer printer(out);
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
