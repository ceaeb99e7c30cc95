// What the streams that are their own processor over PES payload chunks share (LPCM, AES3, LATM): each chunk is
// taken as it comes, with its payload-start flag, and none of it is kept, so nothing is ever presented again.
#pragma once

#include "streamlib/BaseESStream.h"
#include "streamlib/ParserProcessorBase.h"

namespace SPL
{
template <class E> class PESPayloadStream : public BaseESStream<E>, public ParserProcessorBase
{
public:
    // The Blu-ray LPCM and the AES3 payload headers are 4 bytes; a shorter payload start holds no header.
    static constexpr UINT32 MIN_PAYLOAD_START = 4;

    PESPayloadStream() = default;
    PESPayloadStream(const StreamKey& key, const BaseStreamDescriptor* descriptor) : BaseESStream<E>(key, descriptor) {}

    void Reset() override {}
    void EndOfStream() override {}
    UINT32 GetProcessed() const override { return 0; }
    UINT32 GetUnconsumed() const override { return 0; }

protected:
    // The header that starts a PES payload, read into the event's header record at the start of the chunk; the
    // event gets the chunk's position, data and size, its discontinuity flag and the given unit-start flag. Null
    // for a continuation, a chunk shorter than MIN_PAYLOAD_START, or a header that does not read.
    template <class Hdr>
    static BaseEventParser<Hdr>* ReadPayloadStart(BaseEventParser<Hdr>& event, LONGLONG position, const BYTE* data,
                                                  UINT32 size, BYTE discontinuity, BYTE payloadStart, BYTE unitStart)
    {
        if (size < MIN_PAYLOAD_START || payloadStart == 0 || !event.GetHeader()->Read(data, size))
            return nullptr;
        event.Set(position, data, size, discontinuity);
        event.m_bUnitStart = unitStart;
        return &event;
    }
};
} // namespace SPL
