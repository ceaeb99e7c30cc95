// Input: a selector byte (which of the core's stream objects or carriers runs), a seed byte (window sizes, resets
// and the SL configuration), then the data. A bare stream object runs over the data with the descriptor its
// format detects in it (an undetected one when none); a carrier runs inside its container (the SL carrier under a
// transport PID key, its packets cut as transport packets would cut them), given for the stream_ids the data may
// use before the first packet. The data comes in windows of seeded sizes, the parse being reset now and then as a
// flush does; every sample leaves through the real dispatcher to an output that checks it lies inside the window
// being processed (or is the stored sequence header).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CoreHarness.h"
#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/pva/PVAParser.h"
#include "containers/pva/PVAParserConsumer.h"
#include "containers/pva/PVAStream.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/ss/SSSystemStream.h"
#include "core/streams/BareStreamProcessors.h"
#include "core/streams/DPSPESStream.h"
#include "core/streams/DPSPESStreamSL.h"
#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace
{
using namespace DMX::STREAMS;

using fuzz::Core;
using fuzz::FeedWindows;

// The processor P over the data with the descriptor D detects in it; configure gives the consumer what the
// descriptor holds.
template <class P, class D, class Detect, class Configure>
std::unique_ptr<SPL::ParserProcessorBase> Bare(Core& core, Detect detect, Configure configure)
{
    D d;
    detect(d);
    auto p = std::make_unique<P>();
    configure(*p, d);
    p->GetStream().Init(&core.dispatcher, &d);
    p->Reset();
    return p;
}
template <class P, class D, class Detect> std::unique_ptr<SPL::ParserProcessorBase> Bare(Core& core, Detect detect)
{
    return Bare<P, D>(core, detect, [](P&, const D&) {});
}

// Carriers for the stream_ids and sub-streams a program stream may carry, with the sub-stream headers the
// detectors state for them.
template <class Processor, class Carrier>
std::unique_ptr<SPL::ParserProcessorBase> Carriers(Core& core,
                                                   std::initializer_list<std::pair<SPL::StreamKey, UINT32>> keys)
{
    auto p = std::make_unique<Processor>();
    for (const auto& [key, offset] : keys)
        p->GetStream().OnStreamDetected(new Carrier(key, nullptr, core.Sink(key, DMX::E_VIDEO), offset));
    return p;
}

using PSProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSProgramStream>;
using SSProcessor =
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>;
using PVAProcessor = SPL::ParserProcessor<SPL_PVA::PVAParser, SPL_PVA::PVAParserConsumer, SPL_PVA::PVAStream>;

SPL::StreamKey Id(BYTE streamId, BYTE sub = 0)
{
    return SPL::StreamKey(0, streamId, sub, 0, 0);
}

std::unique_ptr<SPL::ParserProcessorBase> Build(Core& core, BYTE which, const BYTE* data, UINT32 size)
{
    const UINT32 detect = size < 0x40000 ? size : 0x40000;
    switch (which)
    {
    case 0:
        return Bare<ProcessorDVES, SPL_VES::VESStreamDetector>(core, [&](auto& d) { d.Detect(data, detect); });
    case 1:
        return Bare<ProcessorDH264, SPL_H264::H264StreamDescriptor>(
            core, [&](auto& d) { d.Detect(data, detect, true, false); },
            [](auto& p, const auto& d) { p.GetConsumer().SetParameterSets(d); });
    case 2:
        return Bare<ProcessorDMPEG4, SPL_MPEG4::MPEG4StreamDescriptor>(
            core, [&](auto& d) { d.Detect(data, detect, false); },
            [](auto& p, const auto& d) { p.GetConsumer().SetVidObjLayer(d); });
    case 3:
        return Bare<ProcessorDVC1, SPL_VC1::VC1StreamDescriptor>(core, [&](auto& d) { d.Detect(data, detect); });
    case 4:
        return Bare<ProcessorDH263, SPL_H263::H263StreamDescriptor>(core, [&](auto& d) { d.Detect(data, detect); });
    case 5:
        return Bare<ProcessorDHEVC, SPL_HEVC::HEVCDescriptor>(
            core, [&](auto& d) { d.Detect(data, detect); },
            [](auto& p, const auto& d) { p.GetConsumer().SetParameterSets(d); });
    case 6:
        return Bare<ProcessorDAESOnly, SPL_AES::AESStreamDescriptor>(core,
                                                                     [&](auto& d) { d.Detect(data, detect, false); });
    case 7:
        return Bare<ProcessorDAC3Only, SPL_AC3::AC3StreamDescriptor>(core,
                                                                     [&](auto& d) { d.Detect(data, detect, false); });
    case 8:
        return Bare<ProcessorDAACOnly, SPL_AAC::AACStreamDescriptor>(core,
                                                                     [&](auto& d) { d.Detect(data, detect, false); });
    case 9:
        return Carriers<PSProcessor, DPSPESStream>(core, {{Id(0xE0), 0},
                                                          {Id(0xC0), 0},
                                                          {Id(0xBD, 0x80), 4},
                                                          {Id(0xBD, 0x88), 4},
                                                          {Id(0xBD, 0xA0), 7},
                                                          {Id(0xBD, 0x20), 1},
                                                          {Id(0xBF), 0}});
    case 10:
        return Carriers<SSProcessor, DSSESStream>(core, {{Id(0xE0), 0}, {Id(0xC0), 0}});
    default:
        return Carriers<PVAProcessor, DStreamEPVA>(core, {{Id(1), 0}, {Id(2), 0}});
    }
}

// SL configurations: time stamps of several widths and rates, sequence numbers, the flags.
SPL_MPEG4::MPEG4DescriptorSLConfig SLConfig(std::mt19937& rng)
{
    SPL_MPEG4::MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = rng() & 1;
    sl.useAccessUnitEndFlag = rng() & 1;
    sl.useRandomAccessPointFlag = rng() & 1;
    sl.usePaddingFlag = rng() & 1;
    sl.useTimeStampsFlag = rng() & 1;
    sl.useIdleFlag = rng() & 1;
    const UINT32 rates[] = {0, 1000, 90000, 27000000, 0xFFFFFFFF};
    sl.timeStampResolution = rates[rng() % 5];
    sl.timeStampLength = static_cast<BYTE>(rng() % 66);
    sl.OCRLength = static_cast<BYTE>(rng() % 3 == 0 ? rng() % 65 : 0);
    sl.AU_Length = static_cast<BYTE>(rng() % 33);
    sl.AU_seqNumLength = static_cast<BYTE>(rng() % 17);
    sl.degradationPriorityLength = static_cast<BYTE>(rng() % 16);
    return sl;
}

// The data as the payloads of one transport PID: pieces of at most 184 bytes that end before a PES start code,
// each that begins with a PES header a packet start, every other one a continuation (after a gap now and then).
void FeedSL(Core& core, const BYTE* data, UINT32 size, std::mt19937& rng)
{
    const SPL::StreamKey key(1, 0xE0, 0, 0x102, 1);
    DPSPESStreamSL carrier(key, nullptr, core.Sink(key, DMX::E_VIDEO), 0, SLConfig(rng));
    SPL_PS::PSPesPacket header;
    SPL::BaseEventParser<SPL_PS::PSPesPacket> event(&header);
    SPL::SkipInfo info;
    for (UINT32 at = 0; at < size;)
    {
        const UINT32 piece = 1 + rng() % 184;
        UINT32 n = size - at < piece ? size - at : piece;
        // A PES start begins a transport packet's payload.
        for (UINT32 i = 1; i + 4 <= n; ++i)
            if (SPL_PS::PSPesPacket::IsPESStartCode(data + at + i))
            {
                n = i;
                break;
            }
        core.filter.SetWindow(data + at, n);
        if (n >= 4 && SPL_PS::PSPesPacket::IsPESStartCode(data + at) && header.Read(data + at, n, false))
        {
            event.Set(at, data + at, n, 0);
            event.m_bUnitStart = 1;
            carrier.OnEvent(&event, &info);
        }
        else
            carrier.OnPayload(at, data + at, n, &info, rng() % 32 == 0 ? 1 : 0);
        if (rng() % 64 == 0)
        {
            carrier.Reset();
            core.dispatcher.ResetTime();
        }
        at += n;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x100000)
        return 0;
    const BYTE which = static_cast<BYTE>(data[0] % 13);
    std::mt19937 rng(data[1]);
    const BYTE* bytes = data + 2;
    const UINT32 n = static_cast<UINT32>(size - 2);
    Core core;
    if (which == 12)
    {
        FeedSL(core, bytes, n, rng);
        return 0;
    }
    std::unique_ptr<SPL::ParserProcessorBase> processor = Build(core, which, bytes, n);
    FeedWindows(*processor, core, bytes, n, rng);
    return 0;
}
