// A carrier that runs an elementary-stream parser over its payload: every packet's payload goes to the carrier's
// own parser processor, so that the stream's access units come out of the parser of its format.
#pragma once

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/Types.h"
#include "streamlib/BaseStream.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/formats/aes3/AES3Hdr.h"
#include "streamlib/formats/aes3/AES3Stream.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"
#include "streamlib/formats/lpcm/LPCMStream.h"

namespace SPL
{
// How many bytes a payload start must bring to a processor that reads a header only there. The parsers that
// keep what they are given find a cut unit whole in the next chunk and need nothing.
template <class Processor>
struct PayloadStartBytes : std::integral_constant<UINT32, 0>
{
};
template <>
struct PayloadStartBytes<SPL_LPCM::LPCMStream> : std::integral_constant<UINT32, SPL_LPCM::LPCMHdr::HEADER_SIZE>
{
};
template <>
struct PayloadStartBytes<SPL_AES3::AES3Stream> : std::integral_constant<UINT32, SPL_AES3::AES3Hdr::HEADER_SIZE>
{
};

template <class Processor, class Carrier>
class BaseStreamTemplate : public Carrier
{
public:
    using PacketEvent = typename Carrier::PacketEvent;
    static constexpr UINT32 START_BYTES = PayloadStartBytes<Processor>::value;

    // skip: leading bytes of every packet's payload that are no elementary-stream data (a sub-stream header).
    BaseStreamTemplate(const StreamKey& key, const BaseStreamDescriptor* descriptor, UINT32 skip)
        : Carrier(key, descriptor), m_dwSkip(skip)
    {
        GetElementaryStream().SetKey(key);
    }

    BaseStream* GetESStream() override { return &GetElementaryStream(); }
    void EndOfStream() override { m_Processor.EndOfStream(); }

    bool OnPESPacket(PacketEvent* event, SkipInfo* info) override
    {
        FlushStart();
        if (!Carrier::OnPESPacket(event, info))
            return false;
        const BaseEvent& payload = this->GetPayloadEvent();
        // The skip is taken from the packet's own bytes: what the chunk did not bring of it is dropped from
        // the continuation, and a payload no longer than the skip hands nothing over.
        const UINT32 skipped = std::min(m_dwSkip, payload.m_dwLength);
        m_dwSkipLeft = m_dwSkip - skipped;
        m_bStartPending = 1;
        Deliver(payload.m_llPosition + skipped, payload.m_pData + skipped, payload.m_dwLength - skipped,
                payload.m_bDiscontinuity);
        if (this->GetRemaining() == 0)
            FlushStart();
        return true;
    }

    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SkipInfo* info, BYTE discontinuity) override
    {
        if (!Carrier::OnPayload(position, data, size, info, discontinuity))
            return false;
        const BaseEvent& payload = this->GetPayloadEvent();
        const UINT32 skipped = std::min(m_dwSkipLeft, payload.m_dwLength);
        m_dwSkipLeft -= skipped;
        Deliver(payload.m_llPosition + skipped, payload.m_pData + skipped, payload.m_dwLength - skipped,
                payload.m_bDiscontinuity);
        if (this->GetRemaining() == 0)
            FlushStart();
        return true;
    }

    void Reset() override
    {
        m_Processor.Reset();
        m_dwSkipLeft = 0;
        m_bStartPending = 0;
        m_dwStartHeld = 0;
        Carrier::Reset();
    }

    virtual ParserProcessorBase* GetProcessor() { return &m_Processor; }
    Processor& GetParserProcessor() { return m_Processor; }
    UINT32 GetSkipCount() const { return m_dwSkip; }

    // The stream the processor parses into: the processor's stream, or the processor itself for the formats
    // whose stream is its own processor.
    decltype(auto) GetElementaryStream()
    {
        if constexpr (std::is_base_of_v<BaseStream, Processor>)
            return static_cast<Processor&>(m_Processor);
        else
            return (m_Processor.GetStream());
    }

protected:
    // Payload bytes to the processor, the first of a packet with the payload-start flag.
    void Deliver(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
    {
        if (size == 0)
            return;
        if (m_bStartPending == 0)
        {
            m_Processor.Process(position, data, size, discontinuity, 0);
            return;
        }
        if (m_dwStartHeld == 0 && size >= START_BYTES)
        {
            m_bStartPending = 0;
            m_Processor.Process(position, data, size, discontinuity, 1);
            return;
        }
        // A header read only at the payload start must be there whole: the bytes the chunk cut it after are
        // held until the rest of it comes.
        if (m_dwStartHeld == 0)
        {
            m_llStartPosition = position;
            m_bStartDiscontinuity = discontinuity;
        }
        const UINT32 take = std::min(START_BYTES - m_dwStartHeld, size);
        std::memcpy(m_StartBytes + m_dwStartHeld, data, take);
        m_dwStartHeld += take;
        if (m_dwStartHeld < START_BYTES)
            return;
        FlushStart();
        if (size > take)
            m_Processor.Process(position + take, data + take, size - take, discontinuity, 0);
    }
    // Hands the held start of a payload over: when it is whole, or when its packet ended before it was.
    void FlushStart()
    {
        if (m_dwStartHeld == 0)
            return;
        const UINT32 held = m_dwStartHeld;
        m_dwStartHeld = 0;
        m_bStartPending = 0;
        m_Processor.Process(m_llStartPosition, m_StartBytes, held, m_bStartDiscontinuity, 1);
    }

    Processor m_Processor;
    UINT32 m_dwSkip;
    UINT32 m_dwSkipLeft = 0;
    BYTE m_bStartPending = 0;
    BYTE m_bStartDiscontinuity = 0;
    UINT32 m_dwStartHeld = 0;
    LONGLONG m_llStartPosition = 0;
    BYTE m_StartBytes[START_BYTES == 0 ? 1 : START_BYTES] = {};
};
} // namespace SPL
