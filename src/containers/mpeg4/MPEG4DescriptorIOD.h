// IOD_descriptor (ISO/IEC 13818-1 2.6.40) with the InitialObjectDescriptor it carries (ISO/IEC 14496-1 7.2.6.4):
// the entry point of the MPEG-4 streams of a program, whose ES_Descriptors name the object-descriptor stream.
#pragma once

#include <vector>

#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4DescriptorIOD : public SPL::BaseHeaderSimple, private MPEG4DescriptorParser
{
    friend class MPEG4DescriptorParser;

public:
    MPEG4DescriptorIOD() = default;
    MPEG4DescriptorIOD(const MPEG4DescriptorIOD&) = default;
    MPEG4DescriptorIOD& operator=(const MPEG4DescriptorIOD&) = default;
    ~MPEG4DescriptorIOD() override = default;

    // Also forgets the ES_Descriptors.
    void Reset() override;
    // The IOD_descriptor has an MPEG-2 descriptor's one-byte length; the InitialObjectDescriptor inside it has
    // the expandable size. The URL form is not read.
    bool Read(const BYTE* data, INT32 length, UINT32* consumed);
    bool Write(SPL::BitstreamWriter& bw) const;

    const MPEG4DescriptorES* FindESDescriptor(WORD ES_ID) const;
    const std::vector<MPEG4DescriptorES>& GetESDescriptors() const { return m_ESDescriptors; }
    void AddESDescriptor(const MPEG4DescriptorES& es) { m_ESDescriptors.push_back(es); }

    BYTE Scope_of_IOD_label = 0;
    BYTE IOD_label = 0;
    WORD ObjectDescriptorID = 0;
    BYTE URL_Flag = 0;
    BYTE includeInlineProfileLevelFlag = 0;
    BYTE ODProfileLevelIndication = 0;
    BYTE sceneProfileLevelIndication = 0;
    BYTE audioProfileLevelIndication = 0;
    BYTE visualProfileLevelIndication = 0;
    BYTE graphicsProfileLevelIndication = 0;

private:
    void OnES(const MPEG4DescriptorES& es) override { m_ESDescriptors.push_back(es); }

    std::vector<MPEG4DescriptorES> m_ESDescriptors;
};
} // namespace SPL_MPEG4
