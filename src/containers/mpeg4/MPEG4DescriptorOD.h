// ObjectDescriptor (ISO/IEC 14496-1 7.2.6.3): one media object and the ES_Descriptors of its streams.
#pragma once

#include <vector>

#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4DescriptorOD : public SPL::BaseHeaderSimple, private MPEG4DescriptorParser
{
    friend class MPEG4DescriptorParser;

public:
    MPEG4DescriptorOD() = default;
    MPEG4DescriptorOD(const MPEG4DescriptorOD&) = default;
    MPEG4DescriptorOD& operator=(const MPEG4DescriptorOD&) = default;
    ~MPEG4DescriptorOD() override = default;

    // The URL form is not read: what follows the fixed fields is walked as descriptors.
    virtual bool Read(const BYTE* data, INT32 length, UINT32* consumed);
    virtual bool Write(SPL::BitstreamWriter& bw) const;
    // Also forgets the ES_Descriptors.
    void Reset() override;

    const MPEG4DescriptorES* FindESDescriptor(WORD ES_ID) const;
    const std::vector<MPEG4DescriptorES>& GetESDescriptors() const { return m_ESDescriptors; }
    // Replaces the ES_Descriptor of the same ES_ID, or appends a copy.
    void UpdateESDescriptor(const MPEG4DescriptorES& es);

    WORD ObjectDescriptorID = 0;
    BYTE URL_Flag = 0;

private:
    void OnES(const MPEG4DescriptorES& es) override { m_ESDescriptors.push_back(es); }

    std::vector<MPEG4DescriptorES> m_ESDescriptors;
};
} // namespace SPL_MPEG4
