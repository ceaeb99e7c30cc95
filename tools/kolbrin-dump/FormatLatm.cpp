// Format "latm": every LOAS frame of a bare LATM file, after a line with what LATM detection found at its start.
//   {"detect": {"detected": true, "sample_rate": 48000, "channels": 2, "config": "56e138200011..."}}
//   {"pos": 0, "size": 315, "use_same_mux": 0, "sample_rate": 48000, "channels": 2, "object_type": 2,
//    "all_same_framing": 1, "num_sub_frames": 0, "num_program": 0, "num_layer": 0, "frame_length_type": 0}
// The StreamMuxConfig fields are those in force for the frame (of program 0, layer 0); a frame that keeps a
// configuration before any was read has only "use_same_mux".
#include <cstdio>

#include "Dump.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"

namespace
{
using namespace SPL_AAC;

dump::Fields DetectLine(const std::vector<std::uint8_t>& file)
{
    AACStreamDescriptor descriptor;
    const bool detected = descriptor.DetectLATM(file.data(), static_cast<UINT32>(file.size()), true);
    dump::Fields f;
    f.Bool("detected", detected);
    if (!detected)
        return f;
    std::string config;
    char byte[4];
    for (UINT32 i = 0; i < descriptor.GetDataSize(); ++i)
    {
        std::snprintf(byte, sizeof(byte), "%02x", descriptor.GetData()[i]);
        config += byte;
    }
    f.UInt("sample_rate", descriptor.m_Hdr.m_dwSamplingRate)
        .UInt("channels", descriptor.m_Hdr.m_bChannels)
        .Str("config", config);
    return f;
}

// Follows the StreamMuxConfig as the consumer does, from the frame the event points at.
class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* event = static_cast<SPL::BaseEventParser<AACLatmHdr>*>(static_cast<AACLATMStream*>(source)->GetEvent());
        const UINT32 frameSize = AACLatmHdr::FrameSize(event->m_pData);
        AACLatmHdr hdr;
        hdr.Read(event->m_pData, frameSize < event->m_dwLength ? frameSize : event->m_dwLength, m_Config);
        dump::Fields f;
        f.UInt("use_same_mux", hdr.useSameStreamMux);
        if (m_Config.IsValid())
        {
            const AACAudioSpecificConfig& asc = m_Config.configuration[0];
            f.UInt("sample_rate", asc.samplingFrequency)
                .UInt("channels", asc.channelConfiguration)
                .UInt("object_type", asc.audioObjectType)
                .UInt("all_same_framing", m_Config.allStreamsSameTimeFraming)
                .UInt("num_sub_frames", m_Config.numSubFrames)
                .UInt("num_program", m_Config.numProgram)
                .UInt("num_layer", m_Config.numLayer[0])
                .UInt("frame_length_type", m_Config.frameLengthType[0]);
        }
        m_Out.Unit(event->m_llPosition, f);
    }

private:
    dump::Output& m_Out;
    AACLATMStreamMuxConfig m_Config;
};

class LatmFormat : public dump::Format
{
public:
    const char* Name() const override { return "latm"; }
    const char* Help() const override { return "every LOAS frame of AAC in LATM"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectLine(file)));
        Printer printer(out);
        dump::RunProcessor<AACLatmParser, AACLatmParserConsumer, AACLATMStream>(
            options, file, [&](AACLATMStream& stream) { stream.Subscribe(&printer); });
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(LatmFormat);
} // namespace
