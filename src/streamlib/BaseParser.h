// Sync scanners: find the next unit start in a chunk.
#pragma once

#include "platform/Types.h"

namespace SPL
{
class BaseParserConsumer;

class BaseParser
{
public:
    virtual ~BaseParser() = default;
    virtual void SetData(const BYTE* data, UINT32 length) = 0;
    virtual void Reset() = 0;
    // The next unit start, or null.
    virtual const BYTE* FindNext() = 0;
    // Bytes from the unit start found last to the end of the chunk (the remaining length at position 0).
    virtual UINT32 GetUnitSize() const = 0;
    virtual UINT32 GetUnitLength() const = 0;
    virtual UINT32 GetPosition() const = 0;
    virtual void Skip(INT32 n) = 0;
    // Only the transport-stream parser takes something from its consumer (the packet size).
    virtual void SetConsumer(BaseParserConsumer*) {}
    // n > 0 when FindNext over the head's bytes followed by the rest's, from their start, finds no unit, and
    // leaves the position at n, and no unit begins in the rest's last bytes either (so that a head cut from
    // them next time is known to hold none: headClean); 0 when it may find one. Lets a caller that would join
    // two pieces only for the parse to pass over them skip the join and the parse.
    virtual UINT32 PassesOver(const BYTE*, UINT32, const BYTE*, UINT32, bool /*headClean*/) const { return 0; }
};

// A chunk, a scan position, and two constants: the advance past a hit, and the minimum tail that a scan never
// tests (the bytes a sync test reads beyond the unit start).
class BaseParserSimple : public BaseParser
{
public:
    BaseParserSimple(UINT32 advance, UINT32 minimumTail) : m_dwMinimumTail(minimumTail), m_dwAdvance(advance) {}

    void SetData(const BYTE* data, UINT32 length) override
    {
        m_pData = data;
        m_dwLength = length;
        m_dwPosition = 0;
    }
    void Reset() override
    {
        m_pData = nullptr;
        m_dwLength = 0;
        m_dwPosition = 0;
    }
    // Tests every position from which more than the minimum tail remains, in order; a hit leaves the position
    // advance bytes past the unit start, a miss consumes everything but the last minimum-tail bytes.
    const BYTE* FindNext() override;
    UINT32 GetUnitSize() const override { return m_dwPosition == 0 ? GetRemaining() : GetRemaining() + m_dwAdvance; }
    UINT32 GetUnitLength() const override { return GetUnitSize(); }
    UINT32 GetPosition() const override { return m_dwPosition; }
    // n bytes counted from the unit start found last (from the chunk start at position 0), limited to the chunk.
    void Skip(INT32 n) override
    {
        // Limited to the bytes from the unit start to the chunk end. Limited to what remains after the advance
        // instead, a parser whose advance is longer than its minimum tail (MPEG-4 visual: 4 and 3) would be left
        // on the unit it just found, and the next search would find it again, for ever.
        const UINT32 limit = GetUnitSize();
        const UINT32 limited = n <= 0 ? 0 : (static_cast<UINT32>(n) < limit ? static_cast<UINT32>(n) : limit);
        if (m_dwPosition == 0)
            m_dwPosition = limited;
        else
            m_dwPosition = m_dwPosition - m_dwAdvance + limited;
    }

    virtual bool IsSync(const BYTE* p) const = 0;
    virtual UINT32 GetAdvance() const { return m_dwAdvance; }
    virtual UINT32 GetRemaining() const { return m_dwLength - m_dwPosition; }

    UINT32 GetMinimumTail() const { return m_dwMinimumTail; }

protected:
    // For parsers whose sync is a 00 00 01 prefix plus a test of the bytes after it: the same hits and the same
    // positions as the byte-by-byte scan, found by the zero-pair search of StartCode.h. `accept` gets each prefix
    // found.
    template <class Accept>
    const BYTE* FindNextStartCode(Accept accept);
    // PassesOver for those parsers, whose every unit holds a 00 00 01 prefix and whose miss consumes all but the
    // minimum tail: no prefix in the head (unless it is known clean), across the join or anywhere in the rest.
    UINT32 PassesOverStartCodes(const BYTE* head, UINT32 headSize, const BYTE* rest, UINT32 restSize,
                                bool headClean) const;
    // For parsers whose sync word begins with one fixed byte (MPEG audio 0xFF, DTS 0x7F, ADTS 0xFF, LOAS 0x56):
    // memchr finds each candidate and `accept` confirms it; the byte scan's hits and positions.
    template <class Accept>
    const BYTE* FindNextLeadByte(BYTE lead, Accept accept);
    const BYTE* Hit(const BYTE* p)
    {
        m_dwPosition = static_cast<UINT32>(p - m_pData) + m_dwAdvance;
        return p;
    }
    const BYTE* Miss()
    {
        if (m_dwLength - m_dwPosition > m_dwMinimumTail)
            m_dwPosition = m_dwLength - m_dwMinimumTail;
        return nullptr;
    }

    const BYTE* m_pData = nullptr;
    UINT32 m_dwLength = 0;
    UINT32 m_dwPosition = 0;
    const UINT32 m_dwMinimumTail;
    const UINT32 m_dwAdvance;
};
} // namespace SPL

#include "streamlib/LeadByteScan.h"
#include "streamlib/StartCode.h"

namespace SPL
{
template <class Accept>
const BYTE* BaseParserSimple::FindNextStartCode(Accept accept)
{
    if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
        return Miss();
    // Candidates are the positions from which more than the minimum tail remains.
    const BYTE* from = m_pData + m_dwPosition;
    const BYTE* limit = m_pData + (m_dwLength - m_dwMinimumTail);
    const BYTE* end = m_pData + m_dwLength;
    while (from < limit)
    {
        const BYTE* p = FindStartCodePrefix(from, limit, end);
        if (p == nullptr)
            break;
        if (accept(p))
            return Hit(p);
        from = p + 1;
    }
    return Miss();
}

inline UINT32 BaseParserSimple::PassesOverStartCodes(const BYTE* head, UINT32 headSize, const BYTE* rest,
                                                     UINT32 restSize, bool headClean) const
{
    // FindNext tests the prefixes at 0 to length - tail: here those of the head (unless it is known to hold
    // none), the two that begin in its last two bytes, then every one of the rest, the untested last ones too.
    // Only the case where the tested ones reach the rest is answered.
    const UINT32 length = headSize + restSize;
    if (length <= m_dwMinimumTail || length - m_dwMinimumTail < headSize)
        return 0;
    // A prefix needs a zero pair, which payload seldom holds: the exact search only where one is.
    using StartCodeScan::HasZeroPair;
    if (!headClean && HasZeroPair(head, head + headSize) &&
        FindStartCodePrefix(head, head + headSize, head + headSize) != nullptr)
        return 0;
    if (headSize >= 2 && restSize >= 2)
    {
        // The two prefixes across the join, from the four bytes around it: h0 h1 | r0 r1.
        const UINT32 h0 = head[headSize - 2];
        const UINT32 h1 = head[headSize - 1];
        const UINT32 r0 = rest[0];
        const UINT32 r1 = rest[1];
        if (((h0 | h1 | (r0 ^ 1)) == 0) | ((h1 | r0 | (r1 ^ 1)) == 0))
            return 0;
    }
    else
    {
        auto at = [&](UINT32 i) { return i < headSize ? head[i] : rest[i - headSize]; };
        for (UINT32 q = headSize < 2 ? 0 : headSize - 2; q < headSize && q + 3 <= length; ++q)
            if (at(q) == 0 && at(q + 1) == 0 && at(q + 2) == 1)
                return 0;
    }
    const BYTE* end = rest + restSize;
    if (HasZeroPair(rest, end) && FindStartCodePrefix(rest, end, end) != nullptr)
        return 0;
    return length - m_dwMinimumTail;
}

template <class Accept>
const BYTE* BaseParserSimple::FindNextLeadByte(BYTE lead, Accept accept)
{
    if (m_dwLength - m_dwPosition <= m_dwMinimumTail)
        return Miss();
    const BYTE* p =
        FindLeadByte(m_pData + m_dwPosition, m_pData + (m_dwLength - m_dwMinimumTail), lead, accept);
    return p != nullptr ? Hit(p) : Miss();
}
} // namespace SPL
