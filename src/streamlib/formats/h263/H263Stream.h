// The H.263 elementary stream: a picture header state, published to its listeners.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/formats/h263/H263ParserConsumer.h"

namespace SPL_H263
{
enum E_H263StreamState : UINT32
{
    H263_STATE_PICTURE = 0,
};

class H263Stream : public SPL::BaseESStream<E_H263StreamState>
{
public:
    // The parser moves one byte on after a picture start.
    static constexpr UINT32 SKIP = 1;

    H263Stream() = default;
    H263Stream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor)
    {
    }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Sets the state with the event as current event, tells the listeners, skips one byte and answers true; the
    // demultiplexer's stream overrides it.
    virtual bool OnH263HdrPicture(H263EventPicture* event, UINT32* skip);
};
} // namespace SPL_H263
