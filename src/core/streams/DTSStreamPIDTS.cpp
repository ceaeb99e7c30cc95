#include "core/streams/DTSStreamPIDTS.h"

#include <algorithm>
#include <cstring>

#include "containers/ts/TSPacketHdr.h"
#include "streamlib/Logging.h"

namespace DMX::STREAMS
{
namespace
{
// The byte that fills a packet's payload after its last section (ISO/IEC 13818-1 2.4.4.4).
constexpr BYTE kStuffing = 0xFF;
// table_id, the two indicators and section_length.
constexpr UINT32 kSectionHeader = 3;
} // namespace

DTSStreamPIDTS::DTSStreamPIDTS(WORD PID, WORD program_number, BYTE stream_type, IDataDispatcherCallback* sink, BYTE,
                               UINT32 content)
    : TSStreamPIDBase(PID, program_number, stream_type, 0), m_pSink(sink), m_dwContent(content)
{
}

void DTSStreamPIDTS::Deliver(LONGLONG position, const BYTE* data, UINT32 size, BYTE unitStart, REFERENCE_TIME time,
                             BYTE discontinuity)
{
    if (m_pSink == nullptr || size == 0)
        return;
    m_pSink->OnData(GetStreamKey(), position, data, size, unitStart, time, TIME_NOT_SET, discontinuity, TIME_NOT_SET);
}

bool DTSStreamPIDTS::OnTSPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                                WORD)
{
    if (m_dwContent != CONTENT_PACKETS)
        return true;
    Deliver(position, data, std::min(size, SPL_TS::TSPacketHdr::kPacketSize), unitStart, m_rtStart, discontinuity);
    m_rtStart = TIME_NOT_SET;
    return true;
}

void DTSStreamPIDTS::DropSection()
{
    if (IsSectionPending())
        ++m_qwDroppedSections;
    m_dwSectionRemaining = 0;
    m_dwHeaderHeld = 0;
}

UINT32 DTSStreamPIDTS::ContinueSection(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
{
    UINT32 header = 0;
    if (m_dwHeaderHeld != 0)
    {
        header = std::min(kSectionHeader - m_dwHeaderHeld, size);
        std::memcpy(m_SectionHeader + m_dwHeaderHeld, data, header);
        m_dwHeaderHeld += header;
        if (m_dwHeaderHeld < kSectionHeader)
        {
            Deliver(position, data, header, 0, TIME_NOT_SET, discontinuity);
            return header;
        }
        m_dwHeaderHeld = 0;
        m_Section.Parse(m_SectionHeader, static_cast<INT32>(kSectionHeader));
        m_dwSectionRemaining = m_Section.section_length;
    }
    const UINT32 n = header + std::min(m_dwSectionRemaining, size - header);
    m_dwSectionRemaining -= n - header;
    Deliver(position, data, n, 0, TIME_NOT_SET, discontinuity);
    return n;
}

UINT32 DTSStreamPIDTS::StartSection(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
{
    if (size < kSectionHeader)
    {
        std::memcpy(m_SectionHeader, data, size);
        m_dwHeaderHeld = size;
        m_dwSectionRemaining = 0;
        Deliver(position, data, size, 1, 0, discontinuity);
        return size;
    }
    m_Section.Parse(data, static_cast<INT32>(size));
    const UINT32 total = m_Section.section_length + kSectionHeader;
    const UINT32 k = std::min(total, size);
    m_dwSectionRemaining = total - k;
    Deliver(position, data, k, 1, 0, discontinuity);
    return k;
}

bool DTSStreamPIDTS::OnTSPayload(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                                 WORD)
{
    switch (m_dwContent)
    {
    case CONTENT_PAYLOAD:
        Deliver(position, data, size, unitStart, unitStart != 0 ? 0 : TIME_NOT_SET, discontinuity);
        break;
    case CONTENT_SECTIONS:
    {
        // The rest of a section is lost with the packets a gap took.
        if (discontinuity != 0)
            DropSection();
        if (unitStart == 0)
        {
            // A packet without payload_unit_start_indicator begins no section: after the end of the one in
            // progress there is only stuffing.
            if (IsSectionPending())
                ContinueSection(position, data, size, discontinuity);
            break;
        }
        if (size == 0)
            break;
        const UINT32 pointer = data[0];
        const UINT32 available = size - 1;
        const LONGLONG at = position + 1;
        const BYTE* body = data + 1;
        if (pointer > available)
        {
            // No section can begin outside the payload: what the packet holds may end the pending section, and
            // the section the pointer meant to start is not there to be delivered.
            ++m_qwPointerFaults;
            SPL_LOG(Logging::CAT_TRACE, 1,
                    L"DTSStreamPIDTS::OnTSPayload PID %d: pointer_field %d beyond the %d "
                    L"payload bytes",
                    static_cast<int>(m_wPID), static_cast<int>(pointer), static_cast<int>(available));
            if (IsSectionPending())
                ContinueSection(at, body, available, discontinuity);
            DropSection();
            break;
        }
        // ISO/IEC 13818-1 2.4.4.2: the pointer_field counts the bytes that end the section in progress.
        if (IsSectionPending())
            ContinueSection(at, body, pointer, discontinuity);
        // A section that should have ended there lost bytes on the way.
        DropSection();
        UINT32 offset = pointer;
        while (offset < available && body[offset] != kStuffing)
        {
            offset += StartSection(at + offset, body + offset, available - offset, discontinuity);
            if (IsSectionPending())
                break;
        }
        break;
    }
    default:
        break;
    }
    m_rtStart = TIME_NOT_SET;
    return true;
}

void DTSStreamPIDTS::Reset()
{
    m_dwSectionRemaining = 0;
    m_dwHeaderHeld = 0;
    m_rtStart = 0;
}
} // namespace DMX::STREAMS
