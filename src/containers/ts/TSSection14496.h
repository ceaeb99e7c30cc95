// ISO_IEC_14496_section (ISO/IEC 13818-1 2.4.4.12): the sections of an MPEG-4 object-descriptor stream, each an
// SL packet whose payload is an object descriptor command. Keeps the object descriptors received so far.
#pragma once

#include <memory>
#include <vector>

#include "containers/mpeg4/MPEG4DescriptorOD.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "containers/ts/TSTable.h"
#include "platform/Types.h"

namespace SPL_TS
{
class TSSection14496 : public TSTable, private SPL_MPEG4::MPEG4DescriptorParser
{
public:
    static constexpr BYTE kTableId = 0x05;

    TSSection14496() = default;
    TSSection14496(const TSSection14496&) = delete;
    TSSection14496& operator=(const TSSection14496&) = delete;
    ~TSSection14496() override = default;

    // Reads the SL packet of a complete section with the stream's SL configuration; an ObjectDescriptorUpdate
    // in it updates the stored object descriptors. The answer is whether the SL header read.
    virtual bool ParseSL(const BYTE* data, INT32 length, const SPL_MPEG4::MPEG4DescriptorSLConfig& sl);

    // The ES_Descriptor of that ES_ID in any stored object descriptor.
    const SPL_MPEG4::MPEG4DescriptorES* FindESDescriptor(WORD ES_ID) const;
    const std::vector<std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD>>& GetObjectDescriptors() const
    {
        return m_ObjectDescriptors;
    }

private:
    // An object descriptor already stored is updated, ES_Descriptor by ES_Descriptor; a new one is appended.
    void OnOD(const SPL_MPEG4::MPEG4DescriptorOD& od) override;

    std::vector<std::unique_ptr<SPL_MPEG4::MPEG4DescriptorOD>> m_ObjectDescriptors;
};
} // namespace SPL_TS
