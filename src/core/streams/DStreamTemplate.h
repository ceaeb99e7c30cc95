// What the carrier templates share: a core carrier that also runs its stream's payload through a parser
// processor of the stream's format (the inner processor, over an inner stream that tells the template what it
// parsed), so that the template can give the sink a calculated time with every PTS: the presentation time
// that the stream's own frame durations give since the last reset. Only the program-stream carrier hands its
// payload and its time stamps to the template; over the MPEG-1 system and PVA carriers the inner processor
// never runs and the template delivers as its carrier does.
#pragma once

#include <type_traits>

#include "core/streams/DPSPESStream.h"
#include "core/streams/DPayloadTail.h"
#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"

namespace DMX::STREAMS
{
// The carrier as the template sees it: the payload and time-stamp hooks, which only DPSPESStream calls.
template <class Carrier> class DTemplateCarrier : public Carrier
{
public:
    using Carrier::Carrier;

protected:
    virtual void ParsePayload(LONGLONG, const BYTE*, UINT32, BYTE) {}
    virtual void OnPayloadTimeStamp() {}
    void SetCalculatedTime(REFERENCE_TIME) {}
    REFERENCE_TIME CalculatedTime() const { return 0; }
};

template <> class DTemplateCarrier<DPSPESStream> : public DPSPESStream
{
public:
    using DPSPESStream::DPSPESStream;

    void ProcessPayload(LONGLONG position, const BYTE* data, UINT32 size, BYTE first) override
    {
        ParsePayload(position, data, size, first);
    }
    void OnTimeStamp() override { OnPayloadTimeStamp(); }

protected:
    virtual void ParsePayload(LONGLONG, const BYTE*, UINT32, BYTE) {}
    virtual void OnPayloadTimeStamp() {}
    void SetCalculatedTime(REFERENCE_TIME rtCalculated) { m_rtCalculated = rtCalculated; }
    REFERENCE_TIME CalculatedTime() const { return m_rtCalculated; }
};

// Carrier: DPSPESStream, DSSESStream or DStreamEPVA; Processor: an SPL::ParserProcessor whose stream tells
// Notify (a base of the template) what it parsed through its m_pNotify.
template <class Carrier, class Processor, class Notify>
class DStreamTemplate : public DTemplateCarrier<Carrier>, public Processor, public Notify
{
public:
    DStreamTemplate(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor,
                    IDataDispatcherCallback* sink, UINT32 payloadOffset)
        : DTemplateCarrier<Carrier>(key, descriptor, sink, payloadOffset)
    {
        this->m_Stream.SetKey(key);
        this->m_Stream.m_pNotify = this;
    }

    // The carrier's packet in progress, the inner parse and the template's clock start again.
    void Reset() override
    {
        Processor::Reset();
        m_Tail.Reset();
        DTemplateCarrier<Carrier>::Reset();
        ResetClock();
    }
    void EndOfStream() override
    {
        Processor::EndOfStream();
        Carrier::EndOfStream();
    }

    Processor& GetInnerProcessor() { return *this; }

    // Over the program-stream carrier, the chunk's parse is called directly, not through the payload hook.
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override
    {
        if constexpr (std::is_same_v<Carrier, DPSPESStream>)
            return this->TakePayload(position, data, size, info, discontinuity,
                                     [this](LONGLONG at, const BYTE* bytes, UINT32 n, BYTE first)
                                     { ParsePayload(at, bytes, n, first); });
        else
            return Carrier::OnPayload(position, data, size, info, discontinuity);
    }

protected:
    void ParsePayload(LONGLONG position, const BYTE* data, UINT32 size, BYTE first) final
    {
        // The inner processor is a plain one: idle, its next parse is its parser's alone.
        const auto* scan = Processor::IsIdle() ? &this->GetParser() : nullptr;
        m_Tail.Parse(GetInnerProcessor(), position, data, size, first, scan);
    }
    // The template's own state to its initial values.
    virtual void ResetClock() {}

    DPayloadTail m_Tail;
};
} // namespace DMX::STREAMS
