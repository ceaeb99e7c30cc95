// The data in windows of seeded sizes, as the filter keeps its input window and the data parser processes it:
// each buffer (1 to 300 bytes, or up to largeBuffer) joins the tail not consumed, a window of 188 bytes or fewer
// waits (but the last), a skip beyond the window is dropped from the next one. setWindow(data, size) is told
// where the samples of a window must lie before it is processed; afterWindow(position) runs after each window
// with the position consumed up to and answers true when it flushed the parse (the pending skip is then gone).
#pragma once

#include <random>

#include "platform/Types.h"
#include "streamlib/ParserProcessorBase.h"

namespace fuzz
{
template <class SetWindow, class AfterWindow>
void FeedFilterWindows(SPL::ParserProcessorBase& p, const BYTE* data, UINT32 size, std::mt19937& rng,
                       UINT32 largeBuffer, SetWindow setWindow, AfterWindow afterWindow)
{
    UINT32 start = 0;
    UINT32 received = 0;
    UINT32 pending = 0;
    for (;;)
    {
        const bool arrived = received < size;
        if (arrived)
        {
            const UINT32 buffer = 1 + rng() % (rng() % 2 != 0 ? 300 : largeBuffer);
            received = size - received > buffer ? received + buffer : size;
        }
        const bool last = received == size;
        if (received - start <= 188 && !last)
            continue;
        if (received == start)
            break;
        const UINT32 length = received - start;
        const UINT32 skipped = pending < length ? pending : length;
        pending -= skipped;
        UINT32 consumed = length;
        if (skipped < length)
        {
            setWindow(data + start + skipped, length - skipped);
            p.Process(start + skipped, data + start + skipped, length - skipped, 0, 0);
            pending = p.GetUnconsumed();
            const UINT32 processed = p.GetProcessed();
            consumed = skipped + (processed < length - skipped ? processed : length - skipped);
        }
        start += consumed;
        if (afterWindow(start))
            pending = 0;
        // The last window goes in once: what is kept of it is the end of data's to handle.
        if (last)
            break;
    }
}
} // namespace fuzz
