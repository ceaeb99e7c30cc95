// An AES3 (SMPTE 302M) stream inside PES packets: its own processor, one event per PES payload start for the
// data header that starts it.
#pragma once

#include "streamlib/formats/PESPayloadStream.h"
#include "streamlib/formats/aes3/AES3Hdr.h"

namespace SPL_AES3
{
enum class E_AES3StreamState : UINT32
{
    Header = 0, // a payload's data header was read
};

class AES3Stream : public SPL::PESPayloadStream<E_AES3StreamState>
{
public:
    using PESPayloadStream::PESPayloadStream;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    virtual bool OnAES3Hdr(SPL::BaseEventParser<AES3Hdr>* event);

    // Only a chunk that starts a PES payload is read; answers whether its header read.
    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) override;

protected:
    AES3Hdr m_Hdr;
    SPL::BaseEventParser<AES3Hdr> m_Event{&m_Hdr};
};
} // namespace SPL_AES3
