/*
 * Passes the packets of a splice information PID to a sink without parsing them. The sink is
 * either set from outside or obtained by CompleteDetection; until there is one, packets are
 * dropped.
 */
#include "core/streams/DTSStreamPIDSplice.h"

#include <algorithm>

#include "containers/ESType.h"
#include "containers/ts/TSPacketHdr.h"
#include "core/IStreamInfo.h"
#include "core/StreamCreateInfo.h"
#include "platform/Format.h"
#include "streamlib/StreamDescriptorSimple.h"

namespace DMX::STREAMS
{
namespace
{
// The fixed part of the header only; an adaptation field counts as data.
constexpr UINT32 kPacketHeader = 4;
} // namespace

DTSStreamPIDSplice::DTSStreamPIDSplice(IDataDispatcher* ownFactory, WORD PID, WORD program_number, BYTE stream_type)
    : DTSStreamPID(ownFactory, PID, program_number, stream_type, SPL::ES_TYPE_SPLICE_INFO)
{
}

bool DTSStreamPIDSplice::OnTSPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity,
                                    BYTE unitStart, WORD)
{
    // A 192-byte packet is cut to 188 and delivers 184 bytes from position + 4. The size test
    // below also keeps the unsigned subtraction from wrapping.
    size = std::min(size, SPL_TS::TSPacketHdr::kPacketSize);
    if (m_pSink == nullptr || size <= kPacketHeader)
        return false;
    m_pSink->OnData(SPL::StreamKey(0, 0, 0, m_wPID, 1), position + kPacketHeader, data + kPacketHeader,
                    size - kPacketHeader, unitStart, TIME_NOT_SET, TIME_NOT_SET, discontinuity, TIME_NOT_SET);
    return false;
}

void DTSStreamPIDSplice::CompleteDetection()
{
    // A sink from SetSink also prevents the offer.
    if (m_pSink != nullptr || m_pOwnFactory == nullptr)
        return;
    wchar_t name[260] = {};
    kolbrin::FormatW(name, sizeof(name) / sizeof(name[0]), L"~Splice info (PID %d @ Prog# %d)",
                     static_cast<int>(m_wPID), static_cast<int>(m_wProgramNumber));
    const SPL::StreamDescriptorSimple descriptor(1);
    StreamCreateInfo info;
    info.m_dwPayloadOffset = 0;
    info.m_bNoSync = 1;
    info.m_bDetected = 1;
    info.m_dwMediaKind = E_OTHER;
    // The key must match the one OnTSPacket delivers under.
    m_pSink = m_pOwnFactory->CreateStream(name, SPL::StreamKey(0, 0, 0, m_wPID, 1), &descriptor, info);
}
} // namespace DMX::STREAMS
