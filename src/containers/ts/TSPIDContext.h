// What the packet path of a transport stream knows of one PID, kept together so that a packet looks its PID up
// once: where its packets go, whether it carries sections, its continuity counter.
#pragma once

#include "platform/Types.h"

namespace SPL_TS
{
class TSPESFeed;
class TSStreamPIDBase;

struct TSPIDContext
{
    // A PID whose counter has not been seen since the last reset.
    static constexpr BYTE CONTINUITY_NOT_SEEN = 0xFF;
    // Beside the last counter: a repetition of that packet was dropped.
    static constexpr BYTE CONTINUITY_REPEAT_DROPPED = 0x10;

    // The one PID stream of the PID that is not set aside; null when it has none or several (then several is
    // set and the transport stream's map has them).
    TSStreamPIDBase* only = nullptr;
    BYTE several = 0;
    // The only stream takes the whole packet and its payload as the base stream does (it does nothing with the
    // first and notes the payload), so the packet path does that for it.
    BYTE plain = 0;
    // The only stream is plain and the PID is neither the PAT's, the null packets', nor one of those the
    // supervisor takes as a table PID by its number: while the supervisor collects nothing on it, a plain
    // payload packet in step goes straight to the stream's PES layer.
    BYTE direct = 0;
    // Where the only stream hands the PES starts and continuations it gets, unchanged, when the packet path may
    // hand them there itself; null otherwise.
    TSPESFeed* feed = nullptr;
    // The last continuity_counter, with CONTINUITY_REPEAT_DROPPED, or CONTINUITY_NOT_SEEN.
    BYTE continuity = CONTINUITY_NOT_SEEN;
    // What the table supervisor collects on the PID: 0 for none.
    BYTE tableKind = 0;
};
} // namespace SPL_TS
