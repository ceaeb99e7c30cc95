// Input: one byte choosing the chunk size, then the bytes of an H.264 or HEVC stream, which both parsers take as
// a start-code stream, and H.264 also as length-prefixed NAL units. Detection looks for a stream in them; the
// plain and in-place start-code processors run over them in chunks, the plain one from a copy of the in-place
// consumer, or with the detected parameter sets; the length-prefixed processor takes them as PES payloads, with a
// payload start, a continuation or a discontinuity by chunk. The HEVC slices go through the picture state.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264ParserProcessorNALU.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"
#include "streamlib/formats/hevc/HEVCStateSlices.h"
#include "streamlib/formats/hevc/HEVCStream.h"

using namespace SPL_H264;

namespace
{
// The in-place processors are kept open: ending them would free the buffer that is to serve the next input.
template <class Processor> void FeedOnce(Processor& processor, const BYTE* data, UINT32 n, UINT32 chunk)
{
    SPL::FeedEachByteOnce(processor, data, n, SPL::FixedChunks{chunk}, chunk, SPL::FeedEnd::KeepOpen);
}

// As the core feeds it: the bytes not processed come again in front of the next chunk.
template <class Processor> void FeedWindowed(Processor& processor, const BYTE* data, UINT32 n, UINT32 chunk)
{
    SPL::FeedWindowed(processor, data, n, SPL::FixedChunks{chunk}, SPL::FeedEnd::EndOfStream);
}

class HEVCPictures : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<SPL_HEVC::HEVCStream*>(source);
        if (stream->GetState() != SPL_HEVC::HEVC_STATE_SLICE)
            return;
        m_State.AddSlice(*static_cast<SPL_HEVC::HEVCEventSlice*>(stream->GetEvent())->GetHeader());
        m_State.IsNewPicture();
    }

private:
    SPL_HEVC::HEVCStateSlices m_State;
};

void RunH264(const BYTE* data, UINT32 n, UINT32 chunk, BYTE flags)
{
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

    // One in-place processor for every input, reset before each with its parameter sets dropped: its 1 MiB
    // buffer is allocated once.
    static SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream> inPlace;
    inPlace.Reset();
    inPlace.GetConsumer() = H264ParserConsumer();
    FeedOnce(inPlace, data, n, chunk);

    SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream> plain;
    plain.GetConsumer() = H264ParserConsumer(inPlace.GetConsumer());
    if (descriptor.IsDetected() && (flags & 1) != 0)
        plain.GetConsumer().SetParameterSets(descriptor);
    FeedWindowed(plain, data, n, chunk);

    H264ParserProcessorNALU nalu;
    for (UINT32 at = 0, i = 0; at < n; at += chunk, ++i)
    {
        const BYTE f = data[at];
        nalu.Process(at, data + at, std::min(chunk, n - at), i % 11 == 10 && (f & 1), at == 0 || (f & 6) == 6);
        const INT32 pending = nalu.GetPendingSkip();
        if (pending < 0 || pending > static_cast<INT32>(H264ParserProcessorNALU::MAX_UNIT_SIZE))
            __builtin_trap();
    }
    nalu.EndOfStream();
}

void RunHEVC(const BYTE* data, UINT32 n, UINT32 chunk, BYTE flags)
{
    using namespace SPL_HEVC;
    HEVCDescriptor descriptor;
    if (descriptor.Detect(data, n))
    {
        if (descriptor.IsDetected() && (descriptor.GetDataSize() == 0 || descriptor.GetDataSize() > n))
            __builtin_trap();
        HEVCDescriptor copy(descriptor);
        if (copy.GetDataSize() != descriptor.GetDataSize())
            __builtin_trap();
    }

    HEVCPictures pictures;
    static SPL::ParserProcessorInPlace<H264Parser, HEVCParserConsumer, HEVCStream> inPlace;
    inPlace.Reset();
    inPlace.GetConsumer() = HEVCParserConsumer();
    inPlace.GetStream().Subscribe(&pictures);
    FeedOnce(inPlace, data, n, chunk);
    inPlace.GetStream().Unsubscribe(&pictures);

    SPL::ParserProcessor<H264Parser, HEVCParserConsumer, HEVCStream> plain;
    plain.GetConsumer() = HEVCParserConsumer(inPlace.GetConsumer());
    if (descriptor.IsDetected() && (flags & 1) != 0)
        plain.GetConsumer().SetParameterSets(descriptor);
    plain.GetStream().Subscribe(&pictures);
    FeedWindowed(plain, data, n, chunk);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const UINT32 chunk = 1 + input[0] % 64 * 37;
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);
    RunH264(data, n, chunk, input[0]);
    RunHEVC(data, n, chunk, input[0]);
    return 0;
}
