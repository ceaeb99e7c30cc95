#include "containers/ts/TSPESFeed.h"

#include <algorithm>
#include <cstring>

#include "containers/ps/PSProgramStream.h"
#include "streamlib/Logging.h"

namespace SPL_TS
{
using SPL_PS::PSPesPacket;

UINT32 TSPESFeed::PESHeaderBytesWanted(const BYTE* data, UINT32 size)
{
    if (size == 0)
        return 0;
    // The start code prefix as far as it is there, then a stream_id of a PES packet (ISO/IEC 13818-1 2.4.3.7).
    static const BYTE prefix[3] = {0x00, 0x00, 0x01};
    if (std::memcmp(data, prefix, std::min<UINT32>(size, 3)) != 0)
        return 0;
    if (size < 4)
        return 4;
    if (!PSPesPacket::IsPESStartCode(data))
        return 0;
    const UINT32 fixed = PSPesPacket::FIXED_HEADER_SIZE;
    if (size < fixed)
        return fixed;
    const BYTE stream_id = data[3];
    if (stream_id == PSPesPacket::STREAM_ID_PRIVATE_2 || stream_id == PSPesPacket::STREAM_ID_PADDING ||
        stream_id == PSPesPacket::STREAM_ID_PROGRAM_STREAM_MAP)
        return fixed;
    const BYTE PTS_DTS_flags = data[7] >> 6;
    const UINT32 stamps = PTS_DTS_flags == 2 ? 5 : PTS_DTS_flags == 3 ? 10 : 0;
    return fixed + std::max<UINT32>(data[8], stamps);
}

bool TSPESFeed::StartPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID)
{
    if (!m_PesHeader.Read(data, size, false))
        return true;
    if (m_PesHeader.IsShorterThanItsHeader() && m_bShortLengthLogged == 0)
    {
        // The carrier reads such a packet as unbounded; a PID that writes one usually writes them all.
        m_bShortLengthLogged = 1;
        SPL_LOG(Logging::CAT_TRACE, 1, L"%ls PID %d: PES_packet_length %d is shorter than its header, read as 0",
                m_pszWho, static_cast<int>(PID), static_cast<int>(m_PesHeader.PES_packet_length));
    }
    m_PesEvent.Set(position, data, size, discontinuity);
    m_PesEvent.m_bUnitStart = m_bUnitStart;
    // The container is handed each start and continuation directly; nothing of the record outlives the call.
    SPL::SkipInfo info;
    return m_pContainer->OnPSPesPacket(&m_PesEvent, &info);
}

bool TSPESFeed::OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID)
{
    // A header still held when the next PES packet starts lost its rest with the packets that carried it.
    m_bHeaderHeld = 0;
    const UINT32 wanted = PESHeaderBytesWanted(data, size);
    if (wanted == 0)
        return true;
    if (wanted <= size)
        return StartPacket(position, data, size, discontinuity, PID);
    std::memcpy(m_HeaderBuffer, data, size);
    m_dwHeaderBytes = size;
    m_llHeaderPosition = position;
    m_bHeaderDiscontinuity = discontinuity;
    m_bHeaderHeld = 1;
    return true;
}

TSPESFeed::TSPESFeed(SPL_PS::PSProgramStream* container, BYTE unitStart, const wchar_t* who, bool plainContainer)
    : m_pContainer(container), m_pPayload(container), m_bUnitStart(unitStart), m_bPlainContainer(plainContainer ? 1 : 0),
      m_pszWho(who)
{
}

bool TSPESFeed::OnPESDataHeld(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, WORD PID)
{
    // After a gap the bytes that follow are not the rest of the header.
    if (discontinuity != 0)
        m_bHeaderHeld = 0;
    else
    {
        UINT32 taken = 0;
        for (;;)
        {
            const UINT32 wanted = PESHeaderBytesWanted(m_HeaderBuffer, m_dwHeaderBytes);
            if (wanted == 0)
            {
                // No PES header after all: dropped as a start that does not read is, and these bytes
                // continue the stream as if none had been held.
                m_bHeaderHeld = 0;
                taken = 0;
                break;
            }
            if (wanted <= m_dwHeaderBytes)
            {
                m_bHeaderHeld = 0;
                // A start its stream refused leaves no packet for the rest of these bytes to continue.
                if (!StartPacket(m_llHeaderPosition, m_HeaderBuffer, m_dwHeaderBytes, m_bHeaderDiscontinuity, PID))
                    return true;
                break;
            }
            const UINT32 take = std::min(wanted - m_dwHeaderBytes, size - taken);
            if (take == 0)
                return true;
            std::memcpy(m_HeaderBuffer + m_dwHeaderBytes, data + taken, take);
            m_dwHeaderBytes += take;
            taken += take;
        }
        if (taken == size)
            return true;
        position += taken;
        data += taken;
        size -= taken;
    }
    return Continue(position, data, size, discontinuity);
}
} // namespace SPL_TS
