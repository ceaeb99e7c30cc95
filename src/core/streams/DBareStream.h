// What every stream object of a bare elementary stream shares, over the library stream of its format: the input
// is parsed only up to the first unit it delivers after a reset; that unit goes to the sink with everything that
// follows it in the chunk, and from then on every chunk passes to the sink whole and unparsed, until the parser
// processor is reset. Only that first delivery carries a time.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/IDataDispatcherCallback.h"
#include "core/IStreamInfo.h"
#include "core/StreamCreateInfo.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/SkipInfo.h"

namespace DMX::STREAMS
{
template <class Base> class DBareStream : public Base
{
public:
    // The skip record names a payload consumer that takes every byte of every chunk to come.
    static constexpr UINT32 PASS_THROUGH = 0xFFFFFFFF;

    DBareStream() = default;

    // The delivery: the processor skips the rest of the chunk and hands every following chunk here unparsed.
    // The time goes with the first delivery after a reset only.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override
    {
        info->skip = size;
        info->remaining = PASS_THROUGH;
        info->payloadConsumer = this;
        if (m_pSink != nullptr && size > 0)
            m_pSink->OnData(this->GetKey(), position, data, size, 0, m_bHasTime != 0 ? m_rtPending : TIME_NOT_SET,
                            TIME_NOT_SET, discontinuity, TIME_NOT_SET);
        m_rtPending = TIME_NOT_SET;
        m_bHasTime = 0;
        return true;
    }
    // Back to parsing: the next delivery is timed again.
    void Reset() override
    {
        m_rtPending = 0;
        m_bHasTime = 1;
    }

    IDataDispatcherCallback* GetSink() const { return m_pSink; }

protected:
    // The stream's output, asked of the factory under the stream's key; E_OUTOFMEMORY when the factory wants
    // none, and the object then consumes its input without delivering.
    HRESULT CreateOutput(IDataDispatcher* factory, const wchar_t* name, const SPL::BaseStreamDescriptor* descriptor,
                         EMediaKind kind)
    {
        StreamCreateInfo info;
        info.m_dwMediaKind = kind;
        m_pSink = factory != nullptr ? factory->CreateStream(name, this->GetKey(), descriptor, info) : nullptr;
        return m_pSink != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // The sink of an output the application mapped onto the stream, for the objects that can be mapped (made
    // public there): the object starts again, parsing.
    HRESULT SetSink(IDataDispatcherCallback* sink)
    {
        this->Reset();
        m_pSink = sink;
        return S_OK;
    }
    // A unit that delivers: it and the rest of the chunk, with the skip record of the processor's event call.
    bool DeliverUnit(SPL::BaseEvent* event)
    {
        if (m_pEventInfo == nullptr)
            return true;
        return OnPayload(event->m_llPosition, event->m_pData, event->m_dwLength, m_pEventInfo, 0);
    }
    // Every event delivers, whatever its header kind.
    bool DeliverEvent(SPL::BaseEvent* event, SPL::SkipInfo* info, BYTE discontinuity)
    {
        return OnPayload(event->m_llPosition, event->m_pData, event->m_dwLength, info, discontinuity);
    }
    // The typed handlers see only the skip of the record: the record itself is kept for the event's call.
    bool OnEventKeepingInfo(SPL::BaseEvent* event, SPL::SkipInfo* info)
    {
        m_pEventInfo = info;
        const bool answer = Base::OnEvent(event, info);
        m_pEventInfo = nullptr;
        return answer;
    }

    // Not owned: the dispatcher's.
    IDataDispatcherCallback* m_pSink = nullptr;
    // The time of the next delivery (100-ns units); TIME_NOT_SET: none.
    REFERENCE_TIME m_rtPending = 0;
    // Whether the pending time is given with the next delivery (the MPEG video and H.264 objects clear it for a
    // picture they cannot time).
    BYTE m_bHasTime = 1;
    // The skip record of the event being handled.
    SPL::SkipInfo* m_pEventInfo = nullptr;
};

// The objects whose every event delivers, whatever its header kind: the first unit the parser finds after a reset
// starts the pass-through, with time 0. The video objects pass on the event's discontinuity flag; the bare audio
// objects never deliver one.
template <class Base, bool PassDiscontinuity> class DBareStreamAnyUnit : public DBareStream<Base>
{
public:
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        return this->DeliverEvent(event, info, PassDiscontinuity ? event->m_bDiscontinuity : 0);
    }
};
} // namespace DMX::STREAMS
