// The core's carrier of a PVA file's elementary stream: every packet payload and continuation chunk goes to the
// stream's sink. A video packet is timed by the PTS of its PVA header, an audio packet by the PTS of the PES
// header it carries; neither takes the other's.
#pragma once

#include "containers/pva/PVAEStream.h"
#include "core/streams/DCarrierSink.h"

namespace DMX::STREAMS
{
class DStreamEPVA : public DCarrierSink<SPL_PVA::PVAEStream>
{
public:
    // The payload offset is accepted and not kept: the whole payload is delivered.
    DStreamEPVA(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, IDataDispatcherCallback* sink,
                UINT32)
        : DCarrierSink(key, descriptor, sink)
    {
    }

    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
};
} // namespace DMX::STREAMS
