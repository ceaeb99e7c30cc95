// DecoderSpecificInfo (ISO/IEC 14496-1 7.2.6.7): the decoder configuration of one elementary stream, read by the
// kind its DecoderConfigDescriptor names.
#pragma once

#include "containers/mpeg4/BaseConfig.h"
#include "containers/mpeg4/MPEG4ConfigAVCSpecific.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
// ISO/IEC 14496-1 Table 5 and Table 6: the object types and stream types this library reads configurations of.
constexpr BYTE kObjectTypeAudio14496_3 = 0x40;
constexpr BYTE kObjectTypeAVC = 0x21;
constexpr BYTE kStreamTypeObjectDescriptor = 0x01;
constexpr BYTE kStreamTypeSceneDescription = 0x03;
constexpr BYTE kStreamTypeVisual = 0x04;
constexpr BYTE kStreamTypeAudio = 0x05;

class MPEG4DescriptorDecoderSpecificInfo : public SPL::BaseHeaderSimple, private MPEG4DescriptorParser
{
    friend class MPEG4DescriptorParser;

public:
    // The leading fields of an AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1).
    class MPEG4ConfigAudioSpecific : public BaseConfig
    {
    public:
        // The configuration bytes kept.
        static constexpr UINT32 kMaxKept = 1024;

        void Reset() override;
        bool ReadConfig(const BYTE* data, UINT32 size);
        // The kept bytes when there are any, otherwise the fields.
        bool Write(SPL::BitstreamWriter& bw) const;

        BYTE audioObjectType = 0;
        BYTE samplingFrequencyIndex = 0;
        UINT32 samplingFrequency = 0;
        BYTE channelConfiguration = 0;
    };

    ~MPEG4DescriptorDecoderSpecificInfo() override = default;

    void Reset() override;
    // The configuration kind follows from the DecoderConfigDescriptor's objectTypeIndication and streamType.
    // The record is valid once its body is present, whatever its configuration made of it.
    bool Read(const BYTE* data, INT32 length, UINT32* consumed, BYTE objectTypeIndication, BYTE streamType);
    bool Write(SPL::BitstreamWriter& bw) const;

    MPEG4ConfigAudioSpecific m_AudioSpecific;
    MPEG4ConfigAVCSpecific m_AVCSpecific;
    // Any other configuration, as its bytes.
    BaseConfig m_Other;
};
} // namespace SPL_MPEG4
