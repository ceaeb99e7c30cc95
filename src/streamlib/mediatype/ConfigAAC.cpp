#include "streamlib/mediatype/ConfigAAC.h"

#include <cstring>

#include "streamlib/BitstreamWriter.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"

namespace DMX
{
UINT32 ConfigAAC(const SPL_AAC::AACHdr& hdr, BYTE (&buffer)[kConfigAACBufferSize])
{
    std::memset(buffer, 0, sizeof(buffer));
    SPL_AAC::AACAudioSpecificConfig config;
    // ISO/IEC 14496-3 1.A.3.2.1: the ADTS profile is the audio object type less one.
    config.audioObjectType = static_cast<BYTE>(hdr.profile + 1);
    // The writer takes the index from the rate, so the rate is the AudioSpecificConfig one of the header's index
    // (index 12 is 7350 Hz there, where the ADTS rate reads 96000).
    config.samplingFrequencyIndex = hdr.sampling_frequency_index;
    config.samplingFrequency = SPL_AAC::AACAudioSpecificConfig::RateFromIndex(hdr.sampling_frequency_index);
    config.channelConfiguration = hdr.channel_configuration;
    SPL::BitstreamWriter bw;
    bw.Init(buffer, sizeof(buffer));
    if (!config.Write(bw))
        return 0;
    return bw.GetSize();
}
} // namespace DMX
