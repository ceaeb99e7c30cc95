// DecoderConfigDescriptor (ISO/IEC 14496-1 7.2.6.6): the kind of decoder an elementary stream needs, with its
// DecoderSpecificInfo.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorDecoderSpecificInfo.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4DescriptorDecoderConfig : public SPL::BaseHeaderSimple, private MPEG4DescriptorParser
{
    friend class MPEG4DescriptorParser;

public:
    // objectTypeIndication to avgBitrate.
    static constexpr INT32 kFixedSize = 13;

    void Reset() override;
    bool Read(const BYTE* data, INT32 length, UINT32* consumed);
    // With the DecoderSpecificInfo when it is valid.
    bool Write(SPL::BitstreamWriter& bw) const;

    BYTE objectTypeIndication = 0;
    BYTE streamType = 0;
    BYTE upStream = 0;
    UINT32 bufferSizeDB = 0;
    UINT32 maxBitrate = 0;
    UINT32 avgBitrate = 0;
    MPEG4DescriptorDecoderSpecificInfo m_DecoderSpecificInfo;
};
} // namespace SPL_MPEG4
