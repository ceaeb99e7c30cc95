// The probes of MPEG-1 system streams (ISO/IEC 11172-1): one by pack headers, one by packets chained by their
// packet_length, for streams whose packets come without packs.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"

namespace SPL_SS
{
class SSSystemStreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    SPL::BaseStreamDescriptor* Clone() const override { return new SSSystemStreamDescriptor(*this); }

    // True, and detected, at the fourth MPEG-1 pack header in the buffer.
    bool DetectByPack(const BYTE* data, UINT32 size);
    // True, and detected, once four audio or video packets follow a first packet, each where the one before
    // ends. Both read only the bytes given.
    bool DetectByPacket(const BYTE* data, UINT32 size);
};
} // namespace SPL_SS
