#include "streamlib/formats/aac/AACAudioSpecificConfig.h"

#include "streamlib/formats/aac/AACGASpecificConfig.h"
#include "streamlib/formats/aac/AACStructuredAudioSpecificConfig.h"

namespace SPL_AAC
{
namespace
{
// ISO/IEC 14496-3 Table 1.18.
const UINT32 kRates[15] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                           16000, 12000, 11025, 8000,  7350,  0,     0};
constexpr UINT32 kSyncExtensionType = 0x2B7;
constexpr BYTE kSBR = 5;

bool HasGASpecificConfig(UINT32 type)
{
    return type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7;
}

// The last table entry equal to the rate, or the escape 15.
UINT32 IndexFromRate(UINT32 rate)
{
    UINT32 index = 15;
    for (UINT32 i = 0; i < 15; ++i)
        if (kRates[i] == rate)
            index = i;
    return index;
}

void WriteFrequency(SPL::BitstreamWriter& bw, UINT32 index, UINT32 rate)
{
    bw.WriteBits(index, 4);
    if (index == 15)
        bw.WriteBits(rate, 24);
}
} // namespace

UINT32 AACAudioSpecificConfig::RateFromIndex(UINT32 index)
{
    return index < 15 ? kRates[index] : 0;
}

void AACAudioSpecificConfig::Reset()
{
    BaseHeaderSimple::Reset();
    audioObjectType = 2;
    samplingFrequencyIndex = 0;
    samplingFrequency = 24000;
    channelConfiguration = 2;
    extensionAudioObjectType = NO_EXTENSION;
    extensionSamplingFrequencyIndex = 0;
    extensionSamplingFrequency = 0;
    sbrPresentFlag = 0;
    m_bExplicitSBR = 0;
}

bool AACAudioSpecificConfig::Read(SPL::BitstreamReader& br)
{
    Reset();
    audioObjectType = static_cast<BYTE>(br.ReadBits(5));
    samplingFrequencyIndex = static_cast<BYTE>(br.ReadBits(4));
    samplingFrequency = samplingFrequencyIndex == 15 ? br.ReadBits(24) : RateFromIndex(samplingFrequencyIndex);
    // A reserved index or an escaped rate of 0 describes no stream that can be timed.
    if (samplingFrequency == 0)
        return false;
    channelConfiguration = static_cast<BYTE>(br.ReadBits(4));

    // Object type 5 (SBR) or 29 (PS) first: hierarchical signalling, the core object type follows.
    if (audioObjectType == 5 || audioObjectType == 29)
    {
        extensionAudioObjectType = kSBR;
        sbrPresentFlag = 1;
        extensionSamplingFrequencyIndex = static_cast<BYTE>(br.ReadBits(4));
        extensionSamplingFrequency =
            extensionSamplingFrequencyIndex == 15 ? br.ReadBits(24) : RateFromIndex(extensionSamplingFrequencyIndex);
        audioObjectType = static_cast<BYTE>(br.ReadBits(5));
    }

    if (HasGASpecificConfig(audioObjectType))
    {
        AACGASpecificConfig ga;
        ga.Read(br, channelConfiguration, audioObjectType);
    }
    else if (audioObjectType >= 13 && audioObjectType <= 16)
    {
        AACStructuredAudioSpecificConfig sa;
        sa.Read(br);
    }
    else if (audioObjectType == 17 || (audioObjectType >= 19 && audioObjectType <= 27))
    {
        if (br.ReadBits(2) == 3) // epConfig
            br.SkipBits(1);      // directMapping
    }

    // Backward-compatible signalling (ISO/IEC 14496-3 1.6.5.2): the extension behind the base configuration.
    if (extensionAudioObjectType != kSBR && br.GetBitsLeft() >= 16 && br.PeekBits(11) == kSyncExtensionType)
    {
        br.SkipBits(11);
        if (br.ReadBits(5) == kSBR)
        {
            extensionAudioObjectType = kSBR;
            m_bExplicitSBR = 1;
            sbrPresentFlag = static_cast<BYTE>(br.ReadBits(1));
            if (sbrPresentFlag != 0)
            {
                extensionSamplingFrequencyIndex = static_cast<BYTE>(br.ReadBits(4));
                extensionSamplingFrequency = extensionSamplingFrequencyIndex == 15
                                                 ? br.ReadBits(24)
                                                 : RateFromIndex(extensionSamplingFrequencyIndex);
            }
        }
    }
    m_bValid = 1;
    return true;
}

bool AACAudioSpecificConfig::ReadFromBytes(const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br;
    br.Init(data, size);
    return Read(br);
}

bool AACAudioSpecificConfig::Write(SPL::BitstreamWriter& bw) const
{
    const bool sbr = extensionAudioObjectType == kSBR;
    // Each signalling is written as it is read: the hierarchical one puts object type 5 first, the backward-
    // compatible one keeps the core object type first and appends the extension.
    const bool hierarchical = sbr && m_bExplicitSBR == 0;
    bw.WriteBits(hierarchical ? kSBR : audioObjectType, 5);
    WriteFrequency(bw, IndexFromRate(samplingFrequency), samplingFrequency);
    bw.WriteBits(channelConfiguration, 4);
    if (hierarchical)
    {
        WriteFrequency(bw, extensionSamplingFrequencyIndex, extensionSamplingFrequency);
        bw.WriteBits(audioObjectType, 5);
    }
    if (HasGASpecificConfig(audioObjectType))
    {
        bw.WriteBits(0, 3); // frameLengthFlag, dependsOnCoreCoder, extensionFlag
        // ISO/IEC 14496-3 4.4.1: the scalable object types carry layerNr, which the reader steps over; without it
        // the reader would take the next 3 bits for it.
        if (audioObjectType == 6 || audioObjectType == 20)
            bw.WriteBits(0, 3);
    }
    if (sbr && m_bExplicitSBR != 0)
    {
        bw.WriteBits(kSyncExtensionType, 11);
        bw.WriteBits(kSBR, 5);
        bw.WriteBits(sbrPresentFlag, 1);
        if (sbrPresentFlag != 0)
            WriteFrequency(bw, extensionSamplingFrequencyIndex, extensionSamplingFrequency);
    }
    return !bw.HasOverflowed();
}
} // namespace SPL_AAC
