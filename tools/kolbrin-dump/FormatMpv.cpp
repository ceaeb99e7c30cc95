// Format "mpv": MPEG-1/2 video. First a line {"detect": {"detected": ..., "mpeg": 1 or 2, "width", "height",
// "frame_duration", "bit_rate", "profile", "level", "config_size"}} with what detection finds in the first 2 MiB
// (only "detected": false when it finds nothing), then one line per header unit: sequence, sequence_ext,
// display_ext, gop, picture, picture_ext, user_data.
#include <algorithm>

#include "Dump.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace
{
using namespace SPL_VES;

constexpr std::size_t kDetectBytes = 2 * 1024 * 1024;

dump::Fields DetectFields(const std::vector<std::uint8_t>& file)
{
    VESStreamDetector detector;
    const bool detected = detector.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kDetectBytes)));
    dump::Fields f;
    f.Bool("detected", detected);
    if (!detected)
        return f;
    const VESSeqHdr& seq = detector.m_SeqHdr;
    return f.Int("mpeg", detector.m_SeqExt.IsValid() ? 2 : 1)
        .Int("width", seq.m_wWidth)
        .Int("height", seq.m_wHeight)
        .Int("frame_duration", seq.m_llFrameDuration)
        .Int("bit_rate", seq.m_dwBitRate)
        .Int("profile", detector.m_SeqExt.IsValid() ? detector.m_SeqExt.m_dwProfile : 0)
        .Int("level", detector.m_SeqExt.IsValid() ? detector.m_SeqExt.m_dwLevel : 0)
        .Int("config_size", detector.GetDataSize());
}

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<VESStream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        dump::Fields f;
        switch (stream->GetState())
        {
        case VES_STATE_SEQ_HDR:
        {
            const VESSeqHdr& h = *static_cast<VESEventSeqHdr*>(event)->GetHeader();
            m_llFrameDuration = h.m_llFrameDuration;
            f.Str("unit", "sequence")
                .Int("width", h.m_wWidth)
                .Int("height", h.m_wHeight)
                .Int("frame_rate_code", h.frame_rate_code)
                .Int("frame_duration", h.m_llFrameDuration)
                .Int("bit_rate", h.m_dwBitRate);
            break;
        }
        case VES_STATE_SEQ_EXT:
            f.Str("unit", "sequence_ext");
            break;
        case VES_STATE_SEQ_DISPLAY_EXT:
            f.Str("unit", "display_ext");
            break;
        case VES_STATE_GOP:
        {
            const VESGop& h = *static_cast<VESEventGop*>(event)->GetHeader();
            f.Str("unit", "gop")
                .Int("time", h.GetTime(static_cast<INT32>(m_llFrameDuration)))
                .Int("closed", h.closed_gop)
                .Int("broken", h.broken_link);
            break;
        }
        case VES_STATE_PICTURE_HDR:
        {
            static const char* const kTypes[] = {"", "I", "P", "B", "D"};
            const VESPictureHdr& h = *static_cast<VESEventPictureHdr*>(event)->GetHeader();
            f.Str("unit", "picture")
                .Str("type", kTypes[h.picture_coding_type])
                .Int("temporal_reference", h.temporal_reference);
            break;
        }
        case VES_STATE_PICTURE_CODING_EXT:
        {
            const VESPictureCodingExt& h = *static_cast<VESEventPictureCodingExt*>(event)->GetHeader();
            f.Str("unit", "picture_ext")
                .Int("picture_structure", h.picture_structure)
                .Int("top_field_first", h.top_field_first)
                .Int("repeat_first_field", h.repeat_first_field)
                .Int("progressive_frame", h.progressive_frame);
            break;
        }
        case VES_STATE_USER_DATA:
            f.Str("unit", "user_data");
            break;
        }
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    dump::Output& m_Out;
    // Of the last sequence header read: GOP time codes count their pictures with it.
    LONGLONG m_llFrameDuration = 0;
};

class MpvFormat : public dump::Format
{
public:
    const char* Name() const override { return "mpv"; }
    const char* Help() const override { return "MPEG-1/2 video: detection, then every header unit"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectFields(file)));
        Printer printer(out);
        dump::RunProcessor<VESParser, VESParserConsumer, VESStream>(
            options, file, [&](VESStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MpvFormat);
} // namespace
