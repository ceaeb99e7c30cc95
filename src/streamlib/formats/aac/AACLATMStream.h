// A LATM/LOAS stream: one published state per LOAS frame. Run by a parser processor it gets frame events; driven
// directly it is its own processor over PES payload chunks, which follows frames across chunks by counting the
// bytes still to pass and regains the sync only at a payload start.
#pragma once

#include "streamlib/formats/PESPayloadStream.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"
#include "streamlib/formats/aac/AACLatmHdr.h"

namespace SPL_AAC
{
enum class E_AACLATMStreamState : UINT32
{
    Frame = 0, // a LOAS frame header was read
};

class AACLATMStream : public SPL::PESPayloadStream<E_AACLATMStreamState>
{
public:
    using PESPayloadStream::PESPayloadStream;

    // Frame events: the frame is skipped whole.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) override;

    bool IsSyncLost() const { return m_bSyncLost != 0; }
    UINT32 GetBytesToPass() const { return m_dwBytesToPass; }
    const AACLATMStreamMuxConfig& GetConfig() const { return m_Config; }

protected:
    BYTE m_bSyncLost = 1;
    UINT32 m_dwBytesToPass = 0;
    AACLATMStreamMuxConfig m_Config;
    AACLatmHdr m_Hdr;
    SPL::BaseEventParser<AACLatmHdr> m_Event{&m_Hdr};
};
} // namespace SPL_AAC
