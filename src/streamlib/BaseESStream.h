// The behaviour every elementary stream shares: a stream, an event consumer and a published state, with one
// typed handler per header kind of its format.
#pragma once

#include "streamlib/BaseEventConsumer.h"
#include "streamlib/BaseStream.h"
#include "streamlib/StreamState.h"

namespace SPL
{
template <class E>
class BaseESStream : public BaseStream, public BaseEventConsumer, public StreamState<E>
{
public:
    BaseESStream() = default;
    BaseESStream(const StreamKey& key, const BaseStreamDescriptor* descriptor) : BaseStream(key, descriptor) {}

    bool OnPayload(LONGLONG, const BYTE*, UINT32, SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override {}

protected:
    // The body of a typed handler: the kind's state with this event as current event, every listener told,
    // then the format's skip written.
    bool OnTyped(E state, BaseEvent* event, UINT32* skip, UINT32 skipValue)
    {
        this->Publish(state, event);
        *skip = skipValue;
        return true;
    }

    // Tries the event against each handler's kind in the order given and calls the first that matches with
    // (event, &info->skip); an event of no listed kind answers false and leaves the info untouched.
    template <class Self, class... H>
    static bool Dispatch(Self* self, BaseEvent* event, SkipInfo* info,
                         bool (Self::*... handlers)(BaseEventParser<H>*, UINT32*))
    {
        int answer = -1;
        (void)(((answer = TryKind<H>(self, event, info, handlers)) >= 0) || ...);
        return answer > 0;
    }

private:
    template <class H, class Self>
    static int TryKind(Self* self, BaseEvent* event, SkipInfo* info, bool (Self::*handler)(BaseEventParser<H>*, UINT32*))
    {
        auto* typed = dynamic_cast<BaseEventParser<H>*>(event);
        if (typed == nullptr)
            return -1;
        return (self->*handler)(typed, &info->skip) ? 1 : 0;
    }
};
} // namespace SPL
