// Input: a selector byte, then the data. The data is read as every MPEG-4 descriptor and as a descriptor list,
// and as an AVC configuration record; its first bytes (as many as the selector's low six bits say) as an
// SLConfigDescriptor, under which the rest is read as an SL packet header and as an ISO/IEC 14496 section; the
// whole as an SL packet header with every field switched on; then as transport packets fed to the table
// supervisor, which collects PSI, object descriptors and their SL sections; and, under the SLConfigDescriptor
// read from its first bytes, the rest goes to the SL carriers of an H.264 and an AAC stream, once wrapped in a
// PES packet and once as transport payloads whose PES starts it holds itself. What reads is written back and
// read again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/mpeg4/MPEG4DescriptorOD.h"
#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
#include "containers/templates/SLStreamTemplates.h"
#include "containers/ts/TSSection14496.h"
#include "containers/ts/TSTableSupervisor.h"

namespace
{
using namespace SPL_MPEG4;

class Walk : public MPEG4DescriptorParser
{
};

template <class D> void ReadAndRewrite(const BYTE* data, INT32 size)
{
    D d;
    UINT32 consumed = 0;
    if (!d.Read(data, size, &consumed))
        return;
    if (consumed > static_cast<UINT32>(size))
        __builtin_trap();
    std::vector<BYTE> out(1 << 16);
    SPL::BitstreamWriter bw;
    bw.Init(out.data(), static_cast<UINT32>(out.size()));
    if (d.Write(bw))
    {
        D again;
        again.Read(out.data(), static_cast<INT32>(bw.GetSize()), &consumed);
    }
}

MPEG4DescriptorSLConfig Everything()
{
    MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = sl.useAccessUnitEndFlag = sl.useRandomAccessPointFlag = 1;
    sl.usePaddingFlag = sl.useTimeStampsFlag = sl.useIdleFlag = 1;
    sl.timeStampLength = sl.OCRLength = 64;
    sl.AU_Length = sl.instantBitrateLength = 32;
    sl.degradationPriorityLength = 15;
    sl.AU_seqNumLength = sl.packetSeqNumLength = 16;
    return sl;
}

void ReadSL(const BYTE* data, UINT32 size, const MPEG4DescriptorSLConfig& sl)
{
    MPEG4HdrSyncLayer h;
    if (h.Read(data, size, sl) && h.GetHeaderSize() > size)
        __builtin_trap();
    h.GetCompositionTime(sl);
}

// Transport payloads of one SL PID, 184 bytes each (the last may be shorter): a chunk that opens with a PES
// header that reads starts a packet, any other continues one.
template <class Stream>
void FeedSLStream(const MPEG4DescriptorSLConfig& sl, const BYTE* data, UINT32 size)
{
    Stream stream(SPL::StreamKey(1, 0xE0, 0, 0x102, 1), nullptr, 0);
    stream.SetSLConfig(sl);
    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
    SPL::SkipInfo info;
    for (UINT32 at = 0; at < size; at += 184)
    {
        const UINT32 n = size - at < 184 ? size - at : 184;
        if (header.Read(data + at, n, false))
        {
            event.Set(at, data + at, n, 0);
            stream.OnEvent(&event, &info);
            const SPL::BaseEvent& payload = stream.GetPayloadEvent();
            if (payload.m_dwLength != 0 &&
                (payload.m_pData < data + at || payload.m_pData + payload.m_dwLength > data + at + n))
                __builtin_trap();
        }
        else
            stream.OnPayload(at, data + at, n, &info, 0);
    }
    stream.EndOfStream();
}

void FeedSL(const MPEG4DescriptorSLConfig& sl, const BYTE* data, UINT32 size)
{
    FeedSLStream<SPL::H264SLStreamTemplate>(sl, data, size);
    FeedSLStream<SPL::AACSLStreamTemplate>(sl, data, size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const BYTE selector = input[0];
    const BYTE* data = input + 1;
    const INT32 n = static_cast<INT32>(size - 1);

    Walk walk;
    walk.Parse(data, n);
    ReadAndRewrite<MPEG4DescriptorIOD>(data, n);
    ReadAndRewrite<MPEG4DescriptorOD>(data, n);
    ReadAndRewrite<MPEG4DescriptorES>(data, n);
    ReadAndRewrite<MPEG4DescriptorSLConfig>(data, n);
    ReadAndRewrite<MPEG4DescriptorDecoderConfig>(data, n);
    MPEG4ConfigAVCSpecific avc;
    avc.ReadConfig(data, static_cast<UINT32>(n));

    // The selector's low bits say how many leading bytes are an SLConfigDescriptor for the rest.
    const INT32 split = (selector & 0x3F) < n ? (selector & 0x3F) : n;
    MPEG4DescriptorSLConfig own;
    UINT32 consumed = 0;
    own.Read(data, split, &consumed);
    ReadSL(data + split, static_cast<UINT32>(n - split), own);
    ReadSL(data, static_cast<UINT32>(n), Everything());
    SPL_TS::TSSection14496 section;
    section.ParseSL(data + split, n - split, (selector & 0x40) != 0 ? Everything() : own);

    // The rest as the payload of one SL-packetised PES packet (stream_id 0xFA), then as it stands.
    const UINT32 rest = static_cast<UINT32>(n - split);
    std::vector<BYTE> pes = {0x00, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x84, 0x00, 0x00};
    if (rest + 3 <= 0xFFFF)
    {
        pes[4] = static_cast<BYTE>((rest + 3) >> 8);
        pes[5] = static_cast<BYTE>(rest + 3);
    }
    pes.insert(pes.end(), data + split, data + n);
    FeedSL(own, pes.data(), static_cast<UINT32>(pes.size()));
    FeedSL(own, data + split, rest);

    // Transport packets from the first sync byte on; the selector's top bit drops the first packet.
    SPL_TS::TSTableSupervisor supervisor;
    for (INT32 at = (selector & 0x80) != 0 ? 188 : 0; at + 4 <= n; at += 188)
    {
        SPL_TS::TSPacketHdr hdr;
        SPL_TS::TSAdaptationField af;
        const UINT32 left = static_cast<UINT32>(n - at);
        if (!hdr.ReadWithAdaptationField(data + at, left, &af))
            continue;
        SPL::BaseEventParser<SPL_TS::TSPacketHdr> event(&hdr);
        event.Set(at, data + at, left < 188 ? left : 188, 0);
        const BYTE* s = nullptr;
        INT32 length = 0;
        supervisor.ProcessPacket(event, &s, &length);
        if (s != nullptr && (s < data + at || s + length > data + at + 188))
            __builtin_trap();
    }
    return 0;
}
