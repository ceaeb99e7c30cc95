// Input: one byte choosing the chunk size, then H.264 bytes, as a start-code stream and as length-prefixed NAL
// units. Detection looks for a stream in them; the plain and in-place start-code processors run over them in
// chunks, the plain one from a copy of the in-place consumer, or with the detected parameter sets; the length-prefixed
// processor takes them as PES payloads, with a payload start, a continuation or a discontinuity by chunk.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264ParserProcessorNALU.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

using namespace SPL_H264;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const UINT32 chunk = 1 + input[0] % 64 * 37;
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);

    H264StreamDescriptor descriptor;
    for (bool strict : {false, true})
    {
        if (!descriptor.Detect(data, n, !strict, strict))
            continue;
        const BYTE* at = descriptor.GetConfigPosition();
        if (at < data || at >= data + n || descriptor.GetDataSize() > n)
            __builtin_trap();
        descriptor.m_SPS.GetPictureRect();
        H264StreamDescriptor copy(descriptor);
        if (copy.GetConfigPosition() != nullptr || copy.GetDataSize() != descriptor.GetDataSize())
            __builtin_trap();
    }

    // One in-place processor for every input, reset before each: its 1 MiB buffer is allocated once.
    static SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream> inPlace;
    inPlace.Reset();
    for (UINT32 at = 0; at < n; at += chunk)
        inPlace.Process(at, data + at, std::min(chunk, n - at), 0, 0);

    // As the core feeds it: the bytes not processed come again in front of the next chunk.
    SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream> plain;
    plain.GetConsumer() = H264ParserConsumer(inPlace.GetConsumer());
    if (descriptor.IsDetected() && (input[0] & 1) != 0)
        plain.GetConsumer().SetParameterSets(descriptor);
    UINT32 offset = 0, received = 0;
    while (received < n)
    {
        received = std::min(n, received + chunk);
        plain.Process(offset, data + offset, received - offset, 0, 0);
        offset = std::min(received, offset + plain.GetProcessed() + plain.GetUnconsumed());
    }

    H264ParserProcessorNALU nalu;
    for (UINT32 at = 0, i = 0; at < n; at += chunk, ++i)
    {
        const BYTE flags = data[at];
        nalu.Process(at, data + at, std::min(chunk, n - at), i % 11 == 10 && (flags & 1), at == 0 || (flags & 6) == 6);
        const INT32 pending = nalu.GetPendingSkip();
        if (pending < 0 || pending > static_cast<INT32>(H264ParserProcessorNALU::MAX_UNIT_SIZE))
            __builtin_trap();
    }
    nalu.EndOfStream();
    return 0;
}
