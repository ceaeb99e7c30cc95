// The carrier of a transport PID whose PES payloads are MPEG-4 SL packets (ISO/IEC 13818-1 2.11.3, stream_type
// 0x12): every payload starts with an SL packet header, built as the stream's SLConfigDescriptor says, which the
// carrier reads for the composition time and cuts off before it publishes the packet.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "containers/ps/PSPESStream.h"

namespace SPL_PS
{
class PSPESStreamSL : public PSPESStream
{
public:
    using PSPESStream::PSPESStream;

    // SetSkip, then the SL packet header read from the payload: when it reads, state 0 with the packet event and
    // state 1 with the SL payload; when it does not, nothing of the packet is published and its payload event
    // is empty. false for a packet without payload bytes in the chunk.
    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    // A chunk that continues an SL packet whose header was read; the bytes of any other packet are taken and
    // dropped (false).
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info,
                   BYTE discontinuity) override;
    void Reset() override
    {
        m_bPacketRead = 0;
        PSPESStream::Reset();
    }

    void SetSLConfig(const SPL_MPEG4::MPEG4DescriptorSLConfig& sl) { m_SLConfig = sl; }
    const SPL_MPEG4::MPEG4DescriptorSLConfig& GetSLConfig() const { return m_SLConfig; }
    // The last packet's composition time in 100-ns units; TIME_NOT_SET when its SL header carried none.
    LONGLONG GetCompositionTime() const { return m_rtCompositionTime; }

protected:
    // Predefined 2 until the object descriptor's configuration is set.
    SPL_MPEG4::MPEG4DescriptorSLConfig m_SLConfig;
    LONGLONG m_rtCompositionTime = TIME_NOT_SET;
    // The SL header of the packet in progress was read, so its continuations are SL payload.
    BYTE m_bPacketRead = 0;
};
} // namespace SPL_PS
