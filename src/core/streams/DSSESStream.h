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
    // The payload offset is accepted and not kept: the whole payload is delivered.
    DSSESStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, IDataDispatcherCallback* sink,
                UINT32)
        : DCarrierSink(key, descriptor, sink)
    {
    }

    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
};
} // namespace DMX::STREAMS
