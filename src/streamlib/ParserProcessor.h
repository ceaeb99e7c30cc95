#pragma once

#include <type_traits>

#include "streamlib/BaseEventConsumer.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/SkipInfo.h"

namespace SPL
{
// Runs a parser, its consumer and a stream (all owned by value) over the caller's memory, copying nothing:
// events point into the chunk and are valid only while the stream handles them.
template <class Parser, class Consumer, class Stream>
class ParserProcessor : public ParserProcessorBase
{
public:
    ParserProcessor() = default;
    template <class... StreamArgs>
    explicit ParserProcessor(const Parser& parser, StreamArgs&&... streamArgs)
        : m_Parser(parser), m_Stream(static_cast<StreamArgs&&>(streamArgs)...)
    {
    }

    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) override;

    void Reset() override
    {
        ResetKeepStream();
        static_cast<BaseEventConsumer&>(m_Stream).Reset();
    }
    void EndOfStream() override { m_Stream.EndOfStream(); }
    void ResetKeepCounters() override
    {
        m_dwProcessed = 0;
        m_dwUnconsumed = 0;
        m_Parser.Reset();
        m_Consumer.Reset();
        static_cast<BaseEventConsumer&>(m_Stream).Reset();
    }
    UINT32 GetProcessed() const override { return m_dwProcessed; }
    UINT32 GetUnconsumed() const override { return m_dwUnconsumed; }
    // Nothing carried into the next Process: no skip, no payload announced before. Its parse then starts at the
    // chunk's first byte with the parser alone.
    bool IsIdle() const { return m_Info.skip == 0 && (m_Info.remaining == 0 || m_Info.payloadConsumer == nullptr); }

    virtual void ResetKeepStream()
    {
        m_dwProcessed = 0;
        m_dwUnconsumed = 0;
        m_Parser.Reset();
        m_Consumer.Reset();
        m_Info.Clear();
    }
    // A new processor of the same types at its initial state (a plain one, also from an in-place processor).
    virtual ParserProcessorBase* CreateInstance() const { return new ParserProcessor<Parser, Consumer, Stream>(); }

    Parser& GetParser() { return m_Parser; }
    Consumer& GetConsumer() { return m_Consumer; }
    Stream& GetStream() { return m_Stream; }
    const SkipInfo& GetSkipInfo() const { return m_Info; }

protected:
    // The stream's OnEvent. A stream that knows its consumer's events apart by their address (OnConsumerEvent,
    // standing for the OnEvent of the class it names as ConsumerEventClass) is handed them with the consumer, so
    // that it need not test their type; not when the stream's class has an OnEvent of its own.
    void TakeEvent(BaseEvent* event)
    {
        if constexpr (requires { typename Stream::ConsumerEventClass; })
        {
            using Own = typename Stream::ConsumerEventClass;
            if constexpr (std::is_same_v<decltype(&Stream::OnEvent), bool (Own::*)(BaseEvent*, SkipInfo*)>)
            {
                m_Stream.OnConsumerEvent(m_Consumer, event, &m_Info);
                return;
            }
        }
        m_Stream.OnEvent(event, &m_Info);
    }

    Parser m_Parser;
    Consumer m_Consumer;
    Stream m_Stream;
    UINT32 m_dwProcessed = 0;
    UINT32 m_dwUnconsumed = 0;
    SkipInfo m_Info;
};

template <class Parser, class Consumer, class Stream>
bool ParserProcessor<Parser, Consumer, Stream>::Process(LONGLONG position, const BYTE* data, UINT32 size,
                                                        BYTE discontinuity, BYTE)
{
    // A payload announced before takes the front of the chunk first.
    if (m_Info.remaining != 0 && m_Info.payloadConsumer != nullptr)
        m_Info.payloadConsumer->OnPayload(position, data, size, &m_Info, discontinuity);

    const UINT32 start = m_Info.skip;
    if (start >= size)
    {
        m_dwUnconsumed = start - size;
        m_dwProcessed = size;
        m_Info.skip = 0;
        return true;
    }
    if (m_Info.payloadConsumer != nullptr && size - start < m_Info.remaining)
    {
        m_dwUnconsumed = 0;
        m_Info.skip = 0;
        m_dwProcessed = start;
        return true;
    }

    m_dwUnconsumed = 0;
    m_dwProcessed = start;
    const BYTE* chunk = data + start;
    const UINT32 chunkSize = size - start;
    m_Parser.SetData(chunk, chunkSize);
    bool eventSeen = false;
    bool stopped = false;
    while (const BYTE* unit = m_Parser.FindNext())
    {
        const UINT32 offset = static_cast<UINT32>(unit - chunk);
        m_dwProcessed = offset + start;
        m_Info.skip = 0;
        BaseEvent* event = m_Consumer.OnSyntaxUnit(position + m_dwProcessed, unit, m_Parser.GetUnitSize());
        if (event == nullptr)
        {
            // A unit whose header the chunk end cut off is presented again, whole, with the next chunk.
            if (m_Consumer.IsIncomplete())
            {
                stopped = true;
                break;
            }
            continue;
        }
        m_Parser.SetConsumer(&m_Consumer);
        eventSeen = true;
        if (discontinuity != 0)
        {
            event->Set(event->m_llPosition, event->m_pData, event->m_dwLength, 1);
            discontinuity = 0;
        }
        try
        {
            TakeEvent(event);
        }
        catch (...)
        {
            // A stream that fails on one unit does not stop the parse; the loop goes on with the skip it set.
        }
        if (m_Info.skip != 0)
        {
            const UINT32 unitSize = m_Parser.GetUnitSize();
            if (m_Info.skip > unitSize)
            {
                // The skip reaches past the chunk: the excess is the caller's to drop from its next input.
                m_dwUnconsumed = m_Info.skip - unitSize;
                m_dwProcessed = start + chunkSize;
                m_Parser.Skip(static_cast<INT32>(unitSize));
                stopped = true;
                break;
            }
            m_Parser.Skip(static_cast<INT32>(m_Info.skip));
            m_dwProcessed += m_Info.skip;
        }
    }
    if (!eventSeen && !stopped)
    {
        m_Stream.OnRawData(position, chunk, m_Parser.GetPosition());
        m_dwProcessed = m_Parser.GetPosition() + start;
    }
    m_Info.skip = 0;
    return true;
}
} // namespace SPL
