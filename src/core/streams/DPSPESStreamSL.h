// The core's carrier of a transport PID whose PES payloads are MPEG-4 SL packets (ISO/IEC 13818-1 2.11.3): the
// library's SL carrier reads each packet's SL header from its first payload bytes, wherever they come, and cuts
// it off; what follows it goes to the stream's sink, timed by the header's composition time stamp at the
// resolution the SL configuration names. A packet whose SL header does not read delivers nothing, and nor do its
// continuations.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "containers/ps/PSPESStreamSL.h"
#include "core/streams/DCarrierSink.h"

namespace DMX::STREAMS
{
class DPSPESStreamSL : public DCarrierSink<SPL_PS::PSPESStreamSL>
{
public:
    // The payload offset is accepted and not kept: an SL packet header begins every payload.
    DPSPESStreamSL(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor,
                   IDataDispatcherCallback* sink, UINT32, const SPL_MPEG4::MPEG4DescriptorSLConfig& sl)
        : DCarrierSink(key, descriptor, sink)
    {
        SetSLConfig(sl);
    }

    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override;

private:
    // The SL payload the library carrier published; the packet's stamps first when its SL header was read
    // just now.
    void DeliverSLPayload(bool headerRead);

    // The unit-start flag of the packet whose SL header is still to be read.
    BYTE m_bPacketUnitStart = 0;
};
} // namespace DMX::STREAMS
