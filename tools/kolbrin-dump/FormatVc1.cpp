// Format "vc1": VC-1 advanced profile. First a line {"detect": {"detected": ..., "profile", "level", "width",
// "height", "interlace", "frame_duration", "config_size"}} with what detection finds in the first 2 MiB (only
// "detected": false when it finds nothing), then one line per header unit: sequence, entry_point, picture.
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"
#include "streamlib/formats/vc1/VC1Stream.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace
{
using namespace SPL_VC1;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

// SMPTE 421M 6.1.7: coded sizes count in pairs of pixels from 2.
long long Pixels(UINT16 coded)
{
    return (coded + 1ll) * 2;
}

dump::Fields DetectFields(const std::vector<std::uint8_t>& file)
{
    VC1StreamDescriptor descriptor;
    const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
    dump::Fields f;
    f.Bool("detected", detected);
    if (!detected)
        return f;
    const VC1HdrSequenceLayer& seq = descriptor.m_VC1HdrSequenceLayer;
    return f.Int("profile", seq.PROFILE)
        .Int("level", seq.LEVEL)
        .Int("width", Pixels(seq.MAX_CODED_WIDTH))
        .Int("height", Pixels(seq.MAX_CODED_HEIGHT))
        .Int("interlace", seq.INTERLACE)
        .Int("frame_duration", seq.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<VC1Stream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        dump::Fields f;
        switch (stream->GetState())
        {
        case VC1_STATE_SEQUENCE_LAYER:
        {
            const VC1HdrSequenceLayer& h = *static_cast<VC1EventSequenceLayer*>(event)->GetHeader();
            f.Str("unit", "sequence")
                .Int("profile", h.PROFILE)
                .Int("level", h.LEVEL)
                .Int("width", Pixels(h.MAX_CODED_WIDTH))
                .Int("height", Pixels(h.MAX_CODED_HEIGHT))
                .Int("interlace", h.INTERLACE)
                .Int("pulldown", h.PULLDOWN)
                .Int("tfcntrflag", h.TFCNTRFLAG)
                .Int("psf", h.PSF)
                .Int("aspect_horiz", h.ASPECT_HORIZ_SIZE)
                .Int("aspect_vert", h.ASPECT_VERT_SIZE)
                .Int("framerate_flag", h.FRAMERATE_FLAG)
                .Int("framerateind", h.FRAMERATEIND)
                .Int("frameratenr", h.FRAMERATENR)
                .Int("frameratedr", h.FRAMERATEDR)
                .Int("framerateexp", h.FRAMERATEEXP)
                .Int("hrd_buckets", h.HRD_PARAM_FLAG ? h.HRD_NUM_LEAKY_BUCKETS : 0)
                .Int("frame_duration", h.GetTimePerFrame());
            break;
        }
        case VC1_STATE_ENTRY_POINT:
        {
            const VC1HdrEntryPoint& h = *static_cast<VC1EventEntryPoint*>(event)->GetHeader();
            f.Str("unit", "entry_point")
                .Int("broken_link", h.BROKEN_LINK)
                .Int("closed_entry", h.CLOSED_ENTRY)
                .Int("coded_size_flag", h.CODED_SIZE_FLAG)
                .Int("coded_width", h.CODED_SIZE_FLAG ? Pixels(h.CODED_WIDTH) : 0)
                .Int("coded_height", h.CODED_SIZE_FLAG ? Pixels(h.CODED_HEIGHT) : 0)
                .Int("range_mapy", h.RANGE_MAPY_FLAG ? h.RANGE_MAPY : -1)
                .Int("range_mapuv", h.RANGE_MAPUV_FLAG ? h.RANGE_MAPUV : -1);
            break;
        }
        case VC1_STATE_PICTURE_LAYER:
        {
            static const char* const kTypes[] = {"", "I", "P", "B", "BI", "skipped"};
            const VC1HdrPictureLayer& h = *static_cast<VC1EventPictureLayer*>(event)->GetHeader();
            f.Str("unit", "picture")
                .Str("type", kTypes[h.picture_type])
                .Int("fcm", h.FCM)
                .Int("tfcntr", h.TFCNTR)
                .Int("tff", h.TFF)
                .Int("rff", h.RFF)
                .Int("rptfrm", h.RPTFRM);
            break;
        }
        }
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    dump::Output& m_Out;
};

class Vc1Format : public dump::Format
{
public:
    const char* Name() const override { return "vc1"; }
    const char* Help() const override { return "VC-1 advanced profile: detection, then every header unit"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        Printer printer(out);
        dump::RunProcessor<SPL_VES::VESParser, VC1ParserConsumer, VC1Stream>(
            options, file, [&](VC1Stream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(Vc1Format);
} // namespace
