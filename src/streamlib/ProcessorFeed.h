// The two ways a caller hands a processor the bytes of a whole input, for the tools, the fuzz targets, the tests
// and the benchmarks that run a processor over a file or a buffer:
//   windowed: as a caller that keeps a window of the input does (the demultiplexer's input pin does so): what the
//     processor did not process is presented again, in front of the next chunk's bytes, and the bytes of a skip
//     that reached past the window are dropped from the front of the next input;
//   each byte once: every byte is handed over exactly once, as a carrier hands over PES payload (the in-place
//     processor keeps what it still needs itself).
// Both present the input in chunks of the sizes nextChunk() answers (at least 1 byte). The windowed feed presents
// the last window again until the processor moves no further, so that a unit it held back for more bytes is
// parsed from what there is; then, as both do, it ends the stream with EndOfStream unless told to keep it open
// (a first pass over the input whose streams are fed again).
#pragma once

#include "platform/Types.h"

namespace SPL
{
enum class FeedEnd
{
    EndOfStream, // the processor's EndOfStream once the input is fed
    KeepOpen,    // no EndOfStream: the same processor takes the input again
};

// Chunks of one size.
struct FixedChunks
{
    UINT32 size;
    UINT32 operator()() const { return size; }
};

// Runs after every chunk with the input position up to which the processor is done; answering false ends the
// feed there, without EndOfStream.
struct EveryChunk
{
    bool operator()(UINT64) const { return true; }
};

// Answers false when afterChunk ended the feed early.
template <class Processor, class NextChunk, class AfterChunk = EveryChunk>
bool FeedWindowed(Processor& processor, const BYTE* data, UINT64 size, NextChunk&& nextChunk, FeedEnd end,
                  AfterChunk&& afterChunk = {})
{
    UINT64 offset = 0;   // the first byte the processor is not done with
    UINT64 received = 0; // the end of what the caller holds
    for (;;)
    {
        // A skip that reached past the window leaves the bytes up to offset unread.
        received = received > offset ? received : offset;
        const UINT64 before = received;
        if (received < size)
        {
            const UINT64 chunk = nextChunk();
            // A window is at most 4 GiB - 1 bytes long, however little the processor takes.
            const UINT64 limit = offset + 0xFFFFFFFFu < size ? offset + 0xFFFFFFFFu : size;
            received = chunk < limit - received ? received + (chunk != 0 ? chunk : 1) : limit;
        }
        const bool arrived = received != before;
        if (offset >= received)
            break;
        processor.Process(static_cast<LONGLONG>(offset), data + offset, static_cast<UINT32>(received - offset), 0, 0);
        const UINT64 moved = static_cast<UINT64>(processor.GetProcessed()) + processor.GetUnconsumed();
        offset = moved < size - offset ? offset + moved : size;
        if (!afterChunk(offset))
            return false;
        // Nothing new came and nothing moved: the processor waits for bytes there are none of.
        if (!arrived && moved == 0)
            break;
    }
    if (end == FeedEnd::EndOfStream)
        processor.EndOfStream();
    return true;
}

// Chunks of at most maxChunk bytes. Answers false when afterChunk ended the feed early.
template <class Processor, class NextChunk, class AfterChunk = EveryChunk>
bool FeedEachByteOnce(Processor& processor, const BYTE* data, UINT64 size, NextChunk&& nextChunk, UINT32 maxChunk,
                      FeedEnd end, AfterChunk&& afterChunk = {})
{
    for (UINT64 offset = 0; offset < size;)
    {
        UINT64 n = nextChunk();
        n = n < maxChunk ? n : maxChunk;
        n = n < size - offset ? n : size - offset;
        processor.Process(static_cast<LONGLONG>(offset), data + offset, static_cast<UINT32>(n), 0, 0);
        offset += n;
        if (!afterChunk(offset))
            return false;
    }
    if (end == FeedEnd::EndOfStream)
        processor.EndOfStream();
    return true;
}
} // namespace SPL
