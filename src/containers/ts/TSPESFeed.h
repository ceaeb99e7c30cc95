// How the PES packets of one transport PID reach a program-stream container: a packet's payload that starts a
// PES packet is read as its header (leniently, ISO/IEC 13818-1 2.4.3.6) and handed to the container as a packet
// event, the payload of the packets that follow as its continuation. A header that the end of a packet cuts is
// held in a bounded buffer and completed from the next packets of the PID, so no PES packet is lost because a
// packet boundary fell inside its header; only those header bytes are copied.
#pragma once

#include "containers/ps/PSPesPacket.h"
#include "containers/ps/PSProgramStream.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/SkipInfo.h"

namespace SPL_TS
{
class TSPESFeed
{
public:
    // The longest PES header: the fixed part up to PES_header_data_length, and 255 bytes after it.
    static constexpr UINT32 MAX_PES_HEADER = SPL_PS::PSPesPacket::FIXED_HEADER_SIZE + 255;

    // container: what the packets go to, not owned. unitStart: the unit-start flag of every packet event.
    // who: the name the log gives the PID stream. plainContainer: the container takes continuations as the
    // program-stream container itself does (to its current stream), so the feed hands them over without the
    // virtual call.
    TSPESFeed(SPL_PS::PSProgramStream* container, BYTE unitStart, const wchar_t* who, bool plainContainer = false);
    TSPESFeed(const TSPESFeed&) = delete;
    TSPESFeed& operator=(const TSPESFeed&) = delete;

    // A payload that begins a PES packet; bytes that are no PES header are dropped (true). The PID names the
    // stream in the log.
    bool OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID);
    // A payload that continues the PES packet; while a cut header is held, its rest is taken first.
    bool OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID)
    {
        if (m_bHeaderHeld != 0)
            return OnPESDataHeld(position, data, size, discontinuity, PID);
        return Continue(position, data, size, discontinuity);
    }
    // A held header is forgotten.
    void Reset() { m_bHeaderHeld = 0; }

    // Bytes of a cut PES header waiting for the rest of it; 0 when none is.
    UINT32 GetHeldHeaderBytes() const { return m_bHeaderHeld != 0 ? m_dwHeaderBytes : 0; }
    const SPL_PS::PSPesPacket& GetHeader() const { return m_PesHeader; }

    // 0 when the bytes cannot start a PES header; otherwise how many bytes the header needs to be read: its
    // fixed part, its PES_header_data_length bytes and any time stamps its flags announce (more than size when
    // the bytes end inside it).
    static UINT32 PESHeaderBytesWanted(const BYTE* data, UINT32 size);

private:
    bool OnPESDataHeld(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID);
    // The bytes as the continuation of the container's PES packet.
    bool Continue(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
    {
        SPL::SkipInfo info;
        if (m_bPlainContainer != 0)
            return m_pContainer->SPL_PS::PSProgramStreamBase::OnPayload(position, data, size, &info, discontinuity);
        return m_pPayload->OnPayload(position, data, size, &info, discontinuity);
    }
    // The header in the bytes, as a packet event of the container.
    bool StartPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID);

    SPL_PS::PSProgramStream* m_pContainer;
    // The container as what takes the continuations.
    SPL::BaseEventConsumer* m_pPayload;
    BYTE m_bUnitStart;
    BYTE m_bPlainContainer;
    const wchar_t* m_pszWho;
    SPL_PS::PSPesPacket m_PesHeader;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> m_PesEvent{&m_PesHeader};
    // A PES header cut by the end of a packet's payload, completed from the next ones.
    BYTE m_bHeaderHeld = 0;
    BYTE m_bHeaderDiscontinuity = 0;
    UINT32 m_dwHeaderBytes = 0;
    LONGLONG m_llHeaderPosition = 0;
    BYTE m_HeaderBuffer[MAX_PES_HEADER] = {};
    // A PES_packet_length too short for its header was logged for this PID.
    BYTE m_bShortLengthLogged = 0;
};
} // namespace SPL_TS
