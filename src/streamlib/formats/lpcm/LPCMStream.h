// An LPCM stream inside PES packets: its own processor, one event per PES payload start, for the header that
// starts every payload (DVD or Blu-ray form, as configured). The samples are not looked at.
#pragma once

#include "streamlib/formats/PESPayloadStream.h"
#include "streamlib/formats/lpcm/LPCMHDMVHdr.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"

namespace SPL_LPCM
{
enum class E_LPCMStreamState : UINT32
{
    Header = 0,     // a DVD header was read
    HDMVHeader = 1, // a Blu-ray header was read
};

class LPCMStream : public SPL::PESPayloadStream<E_LPCMStreamState>
{
public:
    using PESPayloadStream::PESPayloadStream;

    // true: payloads start with the Blu-ray header; false: with the DVD header.
    void SetHDMV(bool hdmv) { m_bHDMV = hdmv ? 1 : 0; }
    bool IsHDMV() const { return m_bHDMV != 0; }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;
    virtual bool OnLPCMHdr(SPL::BaseEventParser<LPCMHdr>* event);
    virtual bool OnLPCMHDMVHdr(SPL::BaseEventParser<LPCMHDMVHdr>* event);

    // Only a chunk that starts a PES payload is read; the event carries the payload-start flag as its unit
    // start.
    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) override;

protected:
    BYTE m_bHDMV = 0;
    LPCMHdr m_Hdr;
    LPCMHDMVHdr m_HDMVHdr;
    SPL::BaseEventParser<LPCMHdr> m_Event{&m_Hdr};
    SPL::BaseEventParser<LPCMHDMVHdr> m_HDMVEvent{&m_HDMVHdr};
};
} // namespace SPL_LPCM
