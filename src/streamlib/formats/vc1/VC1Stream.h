// The VC-1 elementary stream: one state per header kind, published to its listeners.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"

namespace SPL_VC1
{
enum E_VC1StreamState : UINT32
{
    VC1_STATE_ENTRY_POINT = 0,
    VC1_STATE_PICTURE_LAYER = 1,
    VC1_STATE_SEQUENCE_LAYER = 2,
};

class VC1Stream : public SPL::BaseESStream<E_VC1StreamState>
{
public:
    // The parser moves one byte on after a unit start.
    static constexpr UINT32 SKIP = 1;

    VC1Stream() = default;
    VC1Stream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor) {}

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Each sets its state with the event as current event, tells the listeners, skips one byte and answers
    // true; the demultiplexer's streams override them.
    virtual bool OnVC1HdrEntryPoint(VC1EventEntryPoint* event, UINT32* skip);
    virtual bool OnVC1HdrPictureLayer(VC1EventPictureLayer* event, UINT32* skip);
    virtual bool OnVC1HdrSequenceLayer(VC1EventSequenceLayer* event, UINT32* skip);
};
} // namespace SPL_VC1
