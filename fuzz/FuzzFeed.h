// How the container fuzz targets feed a processor: as a caller with a window, for which what the processor did
// not process is presented again with the next chunk's bytes added, and an unconsumed skip is dropped from the
// following input.
#pragma once

#include "platform/Types.h"

namespace fuzz
{
// step(offset) runs after every chunk with the input position reached; the processor's EndOfStream ends it.
template <class P, class Step> void FeedWindow(P& processor, const BYTE* data, UINT32 size, UINT32 chunk, Step step)
{
    UINT32 offset = 0;
    UINT32 received = 0;
    for (;;)
    {
        received = received > offset ? received : offset;
        const UINT32 before = received;
        received = chunk < size - received ? received + chunk : size;
        const UINT32 length = received - offset;
        if (length == 0)
            break;
        processor.Process(offset, data + offset, length, 0, 0);
        const UINT64 moved = static_cast<UINT64>(processor.GetProcessed()) + processor.GetUnconsumed();
        offset = moved < size - offset ? offset + static_cast<UINT32>(moved) : size;
        if (received == size && before == size && moved == 0)
            break;
        step(offset);
    }
    processor.EndOfStream();
}
} // namespace fuzz
