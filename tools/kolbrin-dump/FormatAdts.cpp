// Format "adts": every ADTS frame of a bare AAC file, after a line with what strict detection found.
//   {"detect": {"detected": true, "first_frame": 0, "sample_rate": 48000, "channels": 2, "object_type": 2,
//               "asc": "1190"}}
//   {"pos": 0, "size": 311, "sample_rate": 48000, "channels": 2, "object_type": 2, "duration": 213333}
// "asc" is the AudioSpecificConfig written from the detected frame's header, as a media type carries it.
#include "BareStream.h"
#include "UnitPrinters.h"
#include "streamlib/BitstreamWriter.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACParserConsumer.h"
#include "streamlib/formats/aac/AACStream.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"

namespace
{
using namespace SPL_AAC;

dump::Fields DetectLine(const dump::FileBytes& file)
{
    AACStreamDescriptor descriptor;
    const bool detected = descriptor.Detect(file.data(), static_cast<UINT32>(file.size()), true);
    dump::Fields f;
    f.Bool("detected", detected);
    f.Int("first_frame", descriptor.GetFirstFrame() != nullptr ? descriptor.GetFirstFrame() - file.data() : -1);
    AACHdr hdr;
    if (!detected || !hdr.Read(descriptor.GetData(), descriptor.GetDataSize()))
        return f;
    AACAudioSpecificConfig asc;
    asc.audioObjectType = static_cast<BYTE>(hdr.profile + 1);
    asc.samplingFrequency = hdr.m_dwSamplingRate;
    asc.channelConfiguration = hdr.channel_configuration;
    BYTE bytes[16] = {};
    SPL::BitstreamWriter bw;
    bw.Init(bytes, sizeof(bytes));
    asc.Write(bw);
    f.UInt("sample_rate", hdr.m_dwSamplingRate)
        .UInt("channels", hdr.m_bChannels)
        .UInt("object_type", hdr.profile + 1)
        .Str("asc", dump::HexBytes(bytes, bw.GetSize()));
    return f;
}

class AdtsFormat : public dump::Format
{
public:
    const char* Name() const override { return "adts"; }
    const char* Help() const override { return "every ADTS AAC frame"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        out.Line(dump::Fields().Obj("detect", DetectLine(file)));
        dump::RunPrinted<AACParser, AACParserConsumer, AACStream, AACHdr>(options, file, out, &dump::AdtsFrameLine);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(AdtsFormat);
} // namespace
