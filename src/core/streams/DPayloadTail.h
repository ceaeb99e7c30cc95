// Runs a parser processor over a stream's payload chunks, which come as the PES packets and the input windows
// cut them, so that a header is seen wherever the cuts fall. A processor leaves the end of a chunk unprocessed
// (its minimum tail, a header the chunk end cut): those bytes are kept, and parsed again joined with the start
// of the next chunk; the rest of every chunk is parsed where it lies. Only the kept bytes and the few bytes of
// the next chunk that complete them are copied, into a buffer of fixed size: a unit longer than it is not seen.
#pragma once

#include <cstring>

#include "platform/Types.h"
#include "streamlib/BaseParser.h"
#include "streamlib/ParserProcessorBase.h"

namespace DMX::STREAMS
{
class DPayloadTail
{
public:
    // The most bytes kept at a chunk end; the next chunk's bytes joined to them never make more than twice this.
    static constexpr UINT32 MAX_KEPT = 256;

    // One chunk of the payload to the processor; first: the chunk begins a packet's payload. scan: when not null,
    // the processor's next Process over any bytes runs this parser over them and, when it finds no unit there,
    // does nothing else: kept bytes and a chunk that scan passes over are not parsed.
    void Parse(SPL::ParserProcessorBase& processor, LONGLONG position, const BYTE* data, UINT32 size, BYTE first,
               const SPL::BaseParser* scan = nullptr);
    // Parse, with the pass-over test of the inner parser's own type called directly, inline: the path of almost
    // every chunk of a stream whose units span many of them.
    template <class Scan>
    void Parse(SPL::ParserProcessorBase& processor, LONGLONG position, const BYTE* data, UINT32 size, BYTE first,
               const Scan* scan)
    {
        if (scan != nullptr && m_dwSkip == 0 && size != 0)
        {
            if (PassOver(*scan, position, data, size))
                return;
            scan = nullptr; // tried once: Parse goes the general way at once
        }
        Parse(processor, position, data, size, first, static_cast<const SPL::BaseParser*>(scan));
    }
    // The kept bytes and a pending skip are forgotten.
    void Reset()
    {
        m_dwKept = 0;
        m_dwSkip = 0;
        m_bKeptClean = 0;
    }

    UINT32 GetKept() const { return m_dwKept; }

private:
    // Parses the kept bytes joined with the chunk's head; answers the chunk's bytes it handled (beyond size: a
    // skip into what follows the chunk), or 0 when the kept bytes are given up and the chunk is parsed whole.
    UINT64 ParseJoined(SPL::ParserProcessorBase& processor, const BYTE* data, UINT32 size);
    // Where scan tells that the kept bytes and the chunk hold no unit, keeps what the parse would leave of them
    // and answers true; else false, nothing changed.
    template <class Scan> bool PassOver(const Scan& scan, LONGLONG position, const BYTE* data, UINT32 size)
    {
        // Mostly the kept bytes and the chunk hold no unit: the joined parse and the parse of the rest would only
        // pass over them, leaving the chunk's last bytes (the parser's minimum tail) to be kept, as here.
        const UINT32 passed = scan.Scan::PassesOver(m_Join, m_dwKept, data, size, m_bKeptClean != 0);
        if (passed == 0 || passed < m_dwKept)
            return false;
        const UINT32 keep = m_dwKept + size - passed;
        // Mostly the H.264 parser's tail: a copy of known length.
        if (keep == 32)
            std::memcpy(m_Join, data + (size - 32), 32);
        else
            std::memcpy(m_Join, data + (size - keep), keep);
        m_dwKept = keep;
        m_llKeptPosition = position + (size - keep);
        // The scan found no prefix in these bytes: the next one need not look again.
        m_bKeptClean = 1;
        return true;
    }
    // After the processor ran over a chunk part of size bytes at data: keeps what it left of it, or the skip it
    // asked for beyond it.
    void KeepRest(const SPL::ParserProcessorBase& processor, LONGLONG position, const BYTE* data, UINT32 size);

    BYTE m_Join[2 * MAX_KEPT] = {};
    UINT32 m_dwKept = 0;
    LONGLONG m_llKeptPosition = 0;
    // Bytes at the front of the next chunk that the processor asked to skip.
    UINT32 m_dwSkip = 0;
    // The kept bytes hold no 00 00 01 prefix (they passed the scan where they lay).
    BYTE m_bKeptClean = 0;
};
} // namespace DMX::STREAMS
