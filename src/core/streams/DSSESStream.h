// The core's carrier of an MPEG-1 system stream's elementary stream: every packet payload and continuation chunk
// goes to the stream's sink, the packet's PTS converted to 100-ns units.
#pragma once

#include "containers/ss/SSESStream.h"
#include "core/streams/DCarrierSink.h"

namespace DMX::STREAMS
{
class DSSESStream : public DCarrierSink<SPL_SS::SSESStream>
{
public:
    // (key, descriptor or none, sink, payload offset): the offset is not kept, the whole payload is delivered.
    using DCarrierSink::DCarrierSink;

    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
};
} // namespace DMX::STREAMS
