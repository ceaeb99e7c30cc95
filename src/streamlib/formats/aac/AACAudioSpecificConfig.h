// AudioSpecificConfig of ISO/IEC 14496-3 1.6.2.1: the base configuration with the SBR extension in either
// signalling (hierarchical, object type 5 or 29 first; or backward compatible, sync extension 0x2B7 behind the base
// configuration). Object type escapes, the program_config_element and ErrorProtectionSpecificConfig are not read.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_AAC
{
class AACAudioSpecificConfig : public SPL::BaseHeaderSimple
{
public:
    static constexpr BYTE NO_EXTENSION = 0xFF;

    // The AudioSpecificConfig rate of a samplingFrequencyIndex: 7350 for 12, 0 for the reserved 13 and 14 (and
    // for the escape 15, whose rate follows in the stream).
    static UINT32 RateFromIndex(UINT32 index);

    AACAudioSpecificConfig() { Reset(); }

    // The values of a new record: AAC LC, 24000 Hz, stereo, no extension.
    void Reset() override;
    // Answers false, with the record invalid, when the sampling frequency is 0: no frame duration may be derived
    // from such a configuration.
    virtual bool Read(SPL::BitstreamReader& br);
    virtual bool ReadFromBytes(const BYTE* data, UINT32 size);
    // Answers false when the writer ran out of room.
    bool Write(SPL::BitstreamWriter& bw) const;

    BYTE audioObjectType = 2;
    BYTE samplingFrequencyIndex = 0;
    UINT32 samplingFrequency = 24000;
    BYTE channelConfiguration = 2;
    BYTE extensionAudioObjectType = NO_EXTENSION;
    BYTE extensionSamplingFrequencyIndex = 0;
    UINT32 extensionSamplingFrequency = 0;
    BYTE sbrPresentFlag = 0;
    // 1 when the SBR extension was found behind the base configuration.
    BYTE m_bExplicitSBR = 0;
};
} // namespace SPL_AAC
