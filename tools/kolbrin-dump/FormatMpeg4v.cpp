// Format "mpeg4v": MPEG-4 Part 2 visual. First a line {"detect": {"detected": ..., "width", "height",
// "vop_time_increment_resolution", "fixed_vop_rate", "video_object_type_indication", "frame_duration",
// "config_size"}} with what strict detection finds in the first 2 MiB (only "detected": false when it finds
// nothing), then one line per header unit: visual_object_sequence, visual_object, video_object, vol, gov, vop,
// user_data.
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

namespace
{
using namespace SPL_MPEG4;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const std::vector<std::uint8_t>& file)
{
    MPEG4StreamDescriptor descriptor;
    const bool detected =
        descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)), true);
    dump::Fields f;
    f.Bool("detected", detected);
    if (!detected)
        return f;
    const MPEG4HdrVidObjLayer& vol = descriptor.m_VOL;
    return f.Int("width", vol.video_object_layer_width)
        .Int("height", vol.video_object_layer_height)
        .Int("vop_time_increment_resolution", vol.vop_time_increment_resolution)
        .Int("fixed_vop_rate", vol.fixed_vop_rate)
        .Int("video_object_type_indication", vol.video_object_type_indication)
        .Int("frame_duration", descriptor.m_dwFrameDuration)
        .Int("config_size", descriptor.GetDataSize());
}

// An element the VOP header does not carry prints as -1.
long long Optional(BYTE value)
{
    return value == MPEG4HdrVidObjPlane::ABSENT ? -1 : value;
}

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<MPEG4Stream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        dump::Fields f;
        switch (stream->GetState())
        {
        case MPEG4_STATE_VIS_OBJ_SEQ_START:
            f.Str("unit", "visual_object_sequence")
                .Int("profile_and_level_indication",
                     static_cast<MPEG4EventVisObjSeqStart*>(event)->GetHeader()->profile_and_level_indication);
            break;
        case MPEG4_STATE_VIS_OBJ_START:
        {
            const MPEG4HdrVisObjStart& h = *static_cast<MPEG4EventVisObjStart*>(event)->GetHeader();
            f.Str("unit", "visual_object").Int("verid", h.visual_object_verid).Int("type", h.visual_object_type);
            break;
        }
        case MPEG4_STATE_VID_OBJ:
            f.Str("unit", "video_object")
                .Int("id", static_cast<MPEG4EventVidObj*>(event)->GetHeader()->video_object_id);
            break;
        case MPEG4_STATE_VID_OBJ_LAYER:
        {
            const MPEG4HdrVidObjLayer& h = *static_cast<MPEG4EventVidObjLayer*>(event)->GetHeader();
            f.Str("unit", "vol")
                .Int("video_object_type_indication", h.video_object_type_indication)
                .Int("verid", h.video_object_layer_verid)
                .Int("shape", h.video_object_layer_shape)
                .Int("width", h.video_object_layer_width)
                .Int("height", h.video_object_layer_height)
                .Int("aspect_ratio_info", h.aspect_ratio_info)
                .Int("low_delay", h.low_delay)
                .Int("vop_time_increment_resolution", h.vop_time_increment_resolution)
                .Int("time_increment_bits", h.m_dwTimeIncrementBits)
                .Int("fixed_vop_rate", h.fixed_vop_rate)
                .Int("fixed_vop_time_increment", h.fixed_vop_rate ? h.fixed_vop_time_increment : 0)
                .Int("interlaced", h.interlaced)
                .Int("sprite_enable", h.sprite_enable)
                .Int("sprite_warping_points", h.sprite_enable ? h.no_of_sprite_warping_points : 0)
                .Int("quant_type", h.quant_type)
                .Int("quarter_sample", h.quarter_sample)
                .Int("data_partitioned", h.data_partitioned);
            break;
        }
        case MPEG4_STATE_GOV:
        {
            const MPEG4HdrGOV& h = *static_cast<MPEG4EventGOV*>(event)->GetHeader();
            f.Str("unit", "gov").Int("time", h.GetSeconds()).Int("closed", h.closed_gov).Int("broken", h.broken_link);
            break;
        }
        case MPEG4_STATE_VID_OBJ_PLANE:
        {
            static const char* const kTypes[] = {"I", "P", "B", "S"};
            const MPEG4HdrVidObjPlane& h = *static_cast<MPEG4EventVidObjPlane*>(event)->GetHeader();
            f.Str("unit", "vop")
                .Str("type", kTypes[h.vop_coding_type & 3])
                .Int("modulo_time_base", h.modulo_time_base)
                .Int("vop_time_increment", h.vop_time_increment)
                .Int("vop_rounding_type", Optional(h.vop_rounding_type))
                .Int("intra_dc_vlc_thr", Optional(h.intra_dc_vlc_thr));
            break;
        }
        case MPEG4_STATE_UD:
            f.Str("unit", "user_data");
            break;
        }
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    dump::Output& m_Out;
};

class Mpeg4vFormat : public dump::Format
{
public:
    const char* Name() const override { return "mpeg4v"; }
    const char* Help() const override { return "MPEG-4 Part 2 visual: detection, then every header unit"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        Printer printer(out);
        dump::RunProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream>(
            options, file, [&](MPEG4Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Mpeg4vFormat);
} // namespace
