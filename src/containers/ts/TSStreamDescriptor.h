// The transport-stream probe: tells a buffer of transport packets from anything else by the spacing of its sync
// bytes and the continuity counters of its PIDs, and measures the packet size on the way.
#pragma once

#include "containers/ts/TSAdaptationField.h"
#include "containers/ts/TSPacketHdr.h"
#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"

namespace SPL_TS
{
class TSStreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    TSStreamDescriptor() = default;
    // The packet size and the header record, which in the copy points at the copy's own adaptation field.
    TSStreamDescriptor(const TSStreamDescriptor& other);
    TSStreamDescriptor& operator=(const TSStreamDescriptor& other);

    SPL::BaseStreamDescriptor* Clone() const override { return new TSStreamDescriptor(*this); }

    // True when the buffer holds transport packets; the packet size (188 to 204) is then in GetPacketSize. Reads
    // only the bytes given and never raises.
    bool Detect(const BYTE* data, UINT32 size);

    UINT32 GetPacketSize() const { return m_dwPacketSize; }

    // The header of the packet the probe read last.
    TSPacketHdr m_TSPacketHdr;

private:
    bool DetectPackets(const BYTE* data, UINT32 size);
    void CopyFrom(const TSStreamDescriptor& other);

    // What the header record points at: the probe keeps no copy of any adaptation field.
    TSAdaptationField m_TSAdaptationField;
    UINT32 m_dwPacketSize = TSPacketHdr::kPacketSize;
};
} // namespace SPL_TS
