#pragma once

#include "streamlib/BufferBlocked.h"
#include "streamlib/ParserProcessor.h"

namespace SPL
{
// The bytes an in-place processor keeps for parsing: the unit in progress and the piece just appended.
inline constexpr UINT32 IN_PLACE_BUFFER_CAPACITY = 0x100000;

// A processor for data that arrives in pieces (elementary-stream payload inside a carrier): it parses a kept
// copy, so a unit cut by the end of one piece is found whole with the next, each with its source position.
//
// The copy is for parsing only. The events point into it, and so do the units the stream publishes; they are
// valid during the notification alone. No sample delivered downstream may point into it: the core cuts each
// sample from its own input buffers by the unit's position, so that samples keep referencing the input and
// nothing of the payload is copied on its way out.
template <class Parser, class Consumer, class Stream>
class ParserProcessorInPlace : public ParserProcessor<Parser, Consumer, Stream>
{
    using Base = ParserProcessor<Parser, Consumer, Stream>;

public:
    static constexpr UINT32 BUFFER_CAPACITY = IN_PLACE_BUFFER_CAPACITY;

    using Base::Base;

    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) override;

    void Reset() override
    {
        m_nCarriedSkip = 0;
        m_bKeptClean = 0;
        m_Buffer.Clear();
        Base::Reset();
    }
    void EndOfStream() override
    {
        // The kept tail is dropped, not parsed.
        m_bKeptClean = 0;
        m_Buffer.Clear();
        m_Buffer.Free();
        this->m_Stream.EndOfStream();
    }

    const BufferBlocked& GetBuffer() const { return m_Buffer; }
    // Kept units dropped because they outgrew the buffer while still incomplete.
    UINT32 GetDroppedUnits() const { return m_dwDroppedUnits; }

protected:
    // Where the parser tells that the kept bytes and the input hold no unit: keeps what the parse would leave
    // of them (the input's last bytes) and answers true, copying and parsing nothing else; else false.
    bool PassOver(LONGLONG position, const BYTE* data, UINT32 size);

    BufferBlocked m_Buffer;
    INT32 m_nCarriedSkip = 0;
    UINT32 m_dwDroppedUnits = 0;
    // The kept bytes were kept by PassOver, which found no unit start in them.
    BYTE m_bKeptClean = 0;
};

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::PassOver(LONGLONG position, const BYTE* data, UINT32 size)
{
    const UINT32 kept = m_Buffer.GetDataSize();
    // Only where the general way appends the whole input to what is kept; else it drops bytes first.
    if (size > m_Buffer.GetCapacity() - kept)
        return false;
    // Called on the parser's own type: inline, and 0 for a parser that cannot tell.
    const UINT32 passed =
        this->m_Parser.Parser::PassesOver(m_Buffer.GetReadPtr(), kept, data, size, m_bKeptClean != 0);
    if (passed == 0 || passed < kept)
        return false;
    // The parse would pass over everything but the input's last bytes, and keep those.
    const UINT32 keep = kept + size - passed;
    m_Buffer.Keep(position + (size - keep), data + (size - keep), keep);
    this->m_dwProcessed = 0;
    m_bKeptClean = 1;
    return true;
}

template <class Parser, class Consumer, class Stream>
bool ParserProcessorInPlace<Parser, Consumer, Stream>::Process(LONGLONG position, const BYTE* data, UINT32 size,
                                                               BYTE, BYTE)
{
    m_Buffer.Allocate(BUFFER_CAPACITY);
    if (size < 1)
        return true;
    if (m_nCarriedSkip > 0 && static_cast<UINT32>(m_nCarriedSkip) > size)
    {
        m_nCarriedSkip -= static_cast<INT32>(size);
        return true;
    }
    // Mostly a piece of a unit that spans many: nothing to find in it.
    if (m_nCarriedSkip == 0 && PassOver(position, data, size))
        return true;
    m_bKeptClean = 0;
    const UINT32 carried = static_cast<UINT32>(m_nCarriedSkip);
    const UINT32 count = size - carried;
    if (m_Buffer.GetDataSize() != 0 && count > m_Buffer.GetCapacity() - m_Buffer.GetDataSize())
    {
        // What is kept is a unit still incomplete with the buffer full: keeping it would refuse every later
        // byte, so it goes and parsing resynchronises on the new data.
        ++m_dwDroppedUnits;
        m_Buffer.Clear();
    }
    m_Buffer.Append(position + carried, data + carried, static_cast<INT32>(count));
    m_nCarriedSkip = 0;

    Parser& parser = this->m_Parser;
    const BYTE* read = m_Buffer.GetReadPtr();
    parser.SetData(read, m_Buffer.GetDataSize());
    this->m_dwProcessed = 0;
    while (const BYTE* unit = parser.FindNext())
    {
        this->m_dwProcessed = static_cast<UINT32>(unit - read);
        BaseEvent* event = this->m_Consumer.OnSyntaxUnit(
            m_Buffer.GetPosition(static_cast<INT32>(this->m_dwProcessed)), unit, parser.GetUnitSize());
        if (event == nullptr)
        {
            if (this->m_Consumer.IsIncomplete())
            {
                // Parsed again, whole, once more bytes are appended; nothing before it is delivered twice.
                m_Buffer.Consume(static_cast<INT32>(this->m_dwProcessed));
                return true;
            }
            continue;
        }
        this->m_Stream.OnEvent(event, &this->m_Info);
        if (this->m_Info.skip != 0)
        {
            const UINT32 unitSize = parser.GetUnitSize();
            if (this->m_Info.skip > unitSize)
            {
                // The unit continues past the kept bytes: skip the rest of it in the coming input.
                m_nCarriedSkip = static_cast<INT32>(this->m_Info.skip - unitSize);
                this->m_Info.skip = 0;
                m_Buffer.Clear();
                return true;
            }
            parser.Skip(static_cast<INT32>(this->m_Info.skip));
            this->m_dwProcessed += this->m_Info.skip;
            this->m_Info.skip = 0;
            if (parser.GetRemaining() <= parser.GetAdvance())
                break;
        }
    }
    m_Buffer.Consume(static_cast<INT32>(parser.GetPosition()));
    return true;
}
} // namespace SPL
