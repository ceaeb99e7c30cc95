// ES_Descriptor (ISO/IEC 14496-1 7.2.6.5): one elementary stream, with how its SL packets are built and what
// decodes it.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorDecoderConfig.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4DescriptorES : public SPL::BaseHeaderSimple, private MPEG4DescriptorParser
{
    friend class MPEG4DescriptorParser;

public:
    MPEG4DescriptorES() = default;
    MPEG4DescriptorES(const MPEG4DescriptorES&) = default;
    MPEG4DescriptorES& operator=(const MPEG4DescriptorES&) = default;
    ~MPEG4DescriptorES() override = default;

    void Reset() override;
    // The URL form is not read: what follows the fixed fields is walked as descriptors.
    bool Read(const BYTE* data, INT32 length, UINT32* consumed);
    // The DecoderConfigDescriptor, then the SLConfigDescriptor, each when valid.
    bool Write(SPL::BitstreamWriter& bw) const;

    WORD ES_ID = 0;
    BYTE streamDependenceFlag = 0;
    BYTE URL_Flag = 0;
    BYTE OCRstreamFlag = 0;
    BYTE streamPriority = 0;
    WORD OCR_ES_Id = 0;
    MPEG4DescriptorSLConfig m_SLConfig;
    MPEG4DescriptorDecoderConfig m_DecoderConfig;

private:
    void OnSLConfig(const MPEG4DescriptorSLConfig& sl) override { m_SLConfig = sl; }
    void OnDecoderConfig(const MPEG4DescriptorDecoderConfig& dc) override { m_DecoderConfig = dc; }
};
} // namespace SPL_MPEG4
