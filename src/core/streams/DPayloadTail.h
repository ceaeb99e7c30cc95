// Runs a parser processor over a stream's payload chunks, which come as the PES packets and the input windows
// cut them, so that a header is seen wherever the cuts fall. A processor leaves the end of a chunk unprocessed
// (its minimum tail, a header the chunk end cut): those bytes are kept, and parsed again joined with the start
// of the next chunk; the rest of every chunk is parsed where it lies. Only the kept bytes and the few bytes of
// the next chunk that complete them are copied, into a buffer of fixed size: a unit longer than it is not seen.
#pragma once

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
    bool PassOver(const SPL::BaseParser& scan, LONGLONG position, const BYTE* data, UINT32 size);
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
