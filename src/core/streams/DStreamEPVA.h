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
    // (key, descriptor or none, sink, payload offset): the offset is not kept, the whole payload is delivered.
    using DCarrierSink::DCarrierSink;

    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
};
} // namespace DMX::STREAMS
