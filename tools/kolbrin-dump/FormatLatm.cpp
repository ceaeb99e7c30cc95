// Format "latm": every LOAS frame of a bare LATM file, after a line with what LATM detection found at its start.
//   {"detect": {"detected": true, "sample_rate": 48000, "channels": 2, "config": "56e138200011..."}}
//   {"pos": 0, "size": 315, "use_same_mux": 0, "sample_rate": 48000, "channels": 2, "object_type": 2,
//    "all_same_framing": 1, "num_sub_frames": 0, "num_program": 0, "num_layer": 0, "frame_length_type": 0}
// The StreamMuxConfig fields are those in force for the frame (of program 0, layer 0); a frame that keeps a
// configuration before any was read has only "use_same_mux".
#include "BareStream.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"

namespace
{
using namespace SPL_AAC;

dump::Fields DetectLine(const dump::FileBytes& file)
{
    AACStreamDescriptor descriptor;
    const bool detected = descriptor.DetectLATM(file.data(), static_cast<UINT32>(file.size()), true);
    dump::Fields f;
    f.Bool("detected", detected);
    if (!detected)
        return f;
    f.UInt("sample_rate", descriptor.m_Hdr.m_dwSamplingRate)
        .UInt("channels", descriptor.m_Hdr.m_bChannels)
        .Str("config", dump::HexBytes(descriptor.GetData(), descriptor.GetDataSize()));
    return f;
}

// The frame's line with the StreamMuxConfig in force, followed in config as the consumer follows it, from the
// frame the event points at.
dump::Fields FrameLine(const SPL::BaseEventParser<AACLatmHdr>& event, AACLATMStreamMuxConfig& config)
{
    const UINT32 frameSize = AACLatmHdr::FrameSize(event.m_pData);
    AACLatmHdr hdr;
    hdr.Read(event.m_pData, frameSize < event.m_dwLength ? frameSize : event.m_dwLength, config);
    dump::Fields f;
    f.UInt("use_same_mux", hdr.useSameStreamMux);
    if (config.IsValid())
    {
        const AACAudioSpecificConfig& asc = config.configuration[0];
        f.UInt("sample_rate", asc.samplingFrequency)
            .UInt("channels", asc.channelConfiguration)
            .UInt("object_type", asc.audioObjectType)
            .UInt("all_same_framing", config.allStreamsSameTimeFraming)
            .UInt("num_sub_frames", config.numSubFrames)
            .UInt("num_program", config.numProgram)
            .UInt("num_layer", config.numLayer[0])
            .UInt("frame_length_type", config.frameLengthType[0]);
    }
    return f;
}

class LatmFormat : public dump::Format
{
public:
    const char* Name() const override { return "latm"; }
    const char* Help() const override { return "every LOAS frame of AAC in LATM"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectLine(file)));
        AACLATMStreamMuxConfig config;
        dump::RunPrinted<AACLatmParser, AACLatmParserConsumer, AACLATMStream, AACLatmHdr>(
            options, file, out,
            [&](const SPL::BaseEventParser<AACLatmHdr>& event) { return FrameLine(event, config); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(LatmFormat);
} // namespace
