// Input: a selector byte, then the data. The data is read as every MPEG-4 descriptor and as a descriptor list,
// and as an AVC configuration record; its first bytes (as many as the selector's low six bits say) as an
// SLConfigDescriptor, under which the rest is read as an SL packet header and as an ISO/IEC 14496 section; the
// whole as an SL packet header with every field switched on; then as transport packets fed to the table
// supervisor, which collects PSI, object descriptors and their SL sections. What reads is written back and read
// again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/mpeg4/MPEG4DescriptorOD.h"
#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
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
