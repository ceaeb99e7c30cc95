// What detection keeps of a DVD sub-picture sub-stream: the size and control offset of the unit that the last
// packet started, and how many bytes of it have come since.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"

namespace SPL_SUBP
{
class SUBPStreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    // The sub-stream id byte, then SPU_Size and SP_DCSQT offset (DVD-Video sub-picture unit header).
    static constexpr UINT32 UNIT_HEADER_BYTES = 5;

    SUBPStreamDescriptor() = default;
    SUBPStreamDescriptor(const SUBPStreamDescriptor& other);
    SUBPStreamDescriptor& operator=(const SUBPStreamDescriptor& other);

    void Reset() override;
    SPL::BaseStreamDescriptor* Clone() const override { return new SUBPStreamDescriptor(*this); }

    // data is a sub-stream payload from its sub-stream id byte on. A payload start begins a unit; a later chunk
    // adds to the unit begun, and answers false when none was.
    bool Detect(const BYTE* data, UINT32 size, bool payloadStart);

    WORD m_wUnitSize = 0;
    WORD m_wControlOffset = 0;
    UINT32 m_dwGathered = 0;
};
} // namespace SPL_SUBP
