/*
 * Holds a stream's decoder configuration in one of three forms: parsed MPEG-4 audio, a parsed AVC
 * record or plain bytes. Read picks the form from the object type and stream type handed in by the
 * enclosing descriptor. Write picks it from the valid flags, audio before AVC before plain bytes,
 * which relies on Read resetting all three forms before it fills one.
 */
#include "containers/mpeg4/MPEG4DescriptorDecoderSpecificInfo.h"

#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"

namespace SPL_MPEG4
{
namespace
{
// ISO/IEC 14496-3 Table 1.18: the escape that puts the rate itself in the next 24 bits.
constexpr BYTE kExplicitFrequency = 15;

// Searches the 13 table rates for an exact match: 44100 gives index 4. A rate outside the table,
// such as 50000, gives the escape value, which tells Write to spell the rate out.
BYTE IndexOfFrequency(UINT32 frequency)
{
    for (BYTE i = 0; i < 13; ++i)
        if (SPL_AAC::AACAudioSpecificConfig::RateFromIndex(i) == frequency)
            return i;
    return kExplicitFrequency;
}
} // namespace

void MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAudioSpecific::Reset()
{
    BaseConfig::Reset();
    audioObjectType = samplingFrequencyIndex = channelConfiguration = 0;
    samplingFrequency = 0;
}

bool MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAudioSpecific::ReadConfig(const BYTE* data, UINT32 size)
{
    Reset();
    // The copy and the bit reader share the kMaxKept limit, so the fields are parsed only from
    // bytes that are also kept.
    SetData(data, size, kMaxKept);
    SPL::BitstreamReader br;
    br.Init(data, static_cast<INT32>(size < kMaxKept ? size : kMaxKept));
    // Bytes 0x12 0x10 split into 00010, 0100 and 0010: object type 2, frequency index 4 (44100 Hz)
    // and channel configuration 2.
    audioObjectType = static_cast<BYTE>(br.ReadBits(5));
    samplingFrequencyIndex = static_cast<BYTE>(br.ReadBits(4));
    samplingFrequency = samplingFrequencyIndex == kExplicitFrequency
                            ? br.ReadBits(24)
                            : SPL_AAC::AACAudioSpecificConfig::RateFromIndex(samplingFrequencyIndex);
    channelConfiguration = static_cast<BYTE>(br.ReadBits(4));
    m_bValid = 1;
    return true;
}

bool MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAudioSpecific::Write(SPL::BitstreamWriter& bw) const
{
    // Kept bytes go out as they were read, which preserves whatever follows the channel
    // configuration. As a consequence, changing the fields after a read does not alter the output;
    // they are used only when no bytes are kept.
    if (GetLength() != 0)
    {
        bw.WriteBytes(GetData(), static_cast<INT32>(GetLength()));
        return !bw.HasOverflowed();
    }
    const BYTE index = IndexOfFrequency(samplingFrequency);
    bw.WriteBits(audioObjectType, 5);
    bw.WriteBits(index, 4);
    // The fields take 13 bits with a table index and 37 with the explicit rate.
    if (index == kExplicitFrequency)
        bw.WriteBits(samplingFrequency, 24);
    bw.WriteBits(channelConfiguration, 4);
    return !bw.HasOverflowed();
}

void MPEG4DescriptorDecoderSpecificInfo::Reset()
{
    BaseHeaderSimple::Reset();
    m_AudioSpecific.Reset();
    m_AVCSpecific.Reset();
    m_Other.Reset();
}

bool MPEG4DescriptorDecoderSpecificInfo::Read(const BYTE* data, INT32 length, UINT32* consumed,
                                              BYTE objectTypeIndication, BYTE streamType)
{
    Reset();
    *consumed = 0;
    INT32 header = 0;
    INT32 body = 0;
    if (!ReadHeader(data, length, kDecSpecificInfoTag, &header, &body))
        return false;
    const BYTE* p = data + header;
    const UINT32 n = static_cast<UINT32>(body);
    // Both types must match, since the object type alone does not select a parser.
    if (streamType == kStreamTypeAudio && objectTypeIndication == kObjectTypeAudio14496_3)
        m_AudioSpecific.ReadConfig(p, n);
    else if (streamType == kStreamTypeVisual && objectTypeIndication == kObjectTypeAVC)
        m_AVCSpecific.ReadConfig(p, n);
    else
    {
        // Other pairings keep the payload complete and unparsed, so Write can return it byte for
        // byte.
        m_Other.SetData(p, n);
        m_Other.SetValid();
    }
    *consumed = static_cast<UINT32>(header + body);
    m_bValid = 1;
    return true;
}

bool MPEG4DescriptorDecoderSpecificInfo::Write(SPL::BitstreamWriter& bw) const
{
    std::vector<BYTE> body;
    const bool fits = WriteBody(&body,
                                [this](SPL::BitstreamWriter& w)
                                {
                                    if (m_AudioSpecific.IsValid())
                                        return m_AudioSpecific.Write(w);
                                    if (m_AVCSpecific.IsValid())
                                        return m_AVCSpecific.Write(w);
                                    w.WriteBytes(m_Other.GetData(), static_cast<INT32>(m_Other.GetLength()));
                                    return true;
                                });
    // The body is built apart from bw, so nothing has reached the caller's writer when it does not
    // fit.
    if (!fits)
        return false;
    WriteDescriptor(bw, kDecSpecificInfoTag, body);
    return !bw.HasOverflowed();
}
} // namespace SPL_MPEG4
