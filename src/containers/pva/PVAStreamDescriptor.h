// The PVA probe: "AV" packets that follow one another, each where the previous one's length ends.
#pragma once

#include "containers/pva/PVAHdr.h"
#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"

namespace SPL_PVA
{
class PVAStreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    SPL::BaseStreamDescriptor* Clone() const override { return new PVAStreamDescriptor(*this); }

    // True, and detected, at the sixth packet chained to the first, or earlier when a chained packet leaves less
    // than twice its own size of the buffer behind it. Reads only the bytes given.
    bool Detect(const BYTE* data, UINT32 size);

    // The last packet header the chain accepted.
    PVAHdr m_PVAHdr;
};
} // namespace SPL_PVA
