// The carrier of a transport PID whose PES payloads are MPEG-4 SL packets (ISO/IEC 13818-1 2.11.3, stream_type
// 0x12): every payload starts with an SL packet header, built as the stream's SLConfigDescriptor says, which the
// carrier reads for the composition time and cuts off before it publishes the packet.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
#include "containers/ps/PSPESStream.h"

namespace SPL_PS
{
class PSPESStreamSL : public PSPESStream
{
public:
    using PSPESStream::PSPESStream;

    // SetSkip, then the SL packet header read from the first payload bytes: when it reads, state 0 with the
    // packet event and state 1 with the SL payload; when it does not, nothing of the packet is published and
    // its payload event is empty. Under a PID key the first payload bytes may come with the chunks that follow
    // (a PES header that ends a transport packet, an SL header that a packet boundary cuts): the header is read
    // there, and both states are published then. Otherwise false for a packet without payload bytes in the
    // chunk.
    bool OnPESPacket(PacketEvent* event, SPL::SkipInfo* info) override;
    // A chunk that continues an SL packet: its SL payload, or the rest of the SL header awaited; the bytes of
    // a packet whose SL header did not read are taken and dropped (false).
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SPL::SkipInfo* info, BYTE discontinuity) override;
    void Reset() override
    {
        m_bPacketRead = 0;
        ForgetAwaitedHeader();
        PSPESStream::Reset();
    }

    void SetSLConfig(const SPL_MPEG4::MPEG4DescriptorSLConfig& sl) { m_SLConfig = sl; }
    const SPL_MPEG4::MPEG4DescriptorSLConfig& GetSLConfig() const { return m_SLConfig; }
    // The last packet's composition time in 100-ns units; TIME_NOT_SET when its SL header carried none.
    LONGLONG GetCompositionTime() const { return m_rtCompositionTime; }
    // Whether the packet in progress waits for (the rest of) its SL header.
    bool IsAwaitingHeader() const { return m_pAwaitedPacket != nullptr; }

protected:
    // The SL header at the front of the payload event, behind the bytes of it held before: when it reads, the
    // payload event moves past it and the packet is published (true). When the bytes end inside it and the
    // packet goes on, they are held and the header awaited; otherwise the packet is given up.
    bool ReadHeader(PacketEvent* packet);
    void ForgetAwaitedHeader()
    {
        m_pAwaitedPacket = nullptr;
        m_dwHeaderHeld = 0;
    }

    // Predefined 2 until the object descriptor's configuration is set.
    SPL_MPEG4::MPEG4DescriptorSLConfig m_SLConfig;
    LONGLONG m_rtCompositionTime = TIME_NOT_SET;
    // The SL header of the packet in progress was read, so its continuations are SL payload.
    BYTE m_bPacketRead = 0;
    // The packet whose SL header is still to come (its event is the PID stream's, which outlives the packet),
    // and the first bytes of that header when a chunk end cut it.
    PacketEvent* m_pAwaitedPacket = nullptr;
    UINT32 m_dwHeaderHeld = 0;
    BYTE m_HeaderBytes[SPL_MPEG4::MPEG4HdrSyncLayer::MAX_HEADER_SIZE] = {};
};
} // namespace SPL_PS
