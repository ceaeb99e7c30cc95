#include "support/PesPackets.h"

#include <algorithm>
#include <memory>

#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/ss/SSHdrPack.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/ss/SSSystemStream.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/StartCode.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using Bytes = std::vector<BYTE>;

// The bytes the demultiplexer hands its container probes.
constexpr size_t kProbeBytes = 256 * 1024;
constexpr UINT32 kChunk = 65536;

LONGLONG PacketPTS(const SPL_PS::PSPesPacket& h)
{
    return h.IsPTSValid() ? static_cast<LONGLONG>(h.GetPTS()) : TIME_NOT_SET;
}
LONGLONG PacketPTS(const SPL_SS::SSHdrPacket& h)
{
    return h.m_bPTSPresent != 0 ? static_cast<LONGLONG>(h.PTS) : TIME_NOT_SET;
}

// Lists the packet events (state 0) of the carriers it watches.
template <class Carrier> class PacketRecorder : public SPL::BaseNotify
{
public:
    explicit PacketRecorder(std::vector<PesPacket>& out) : m_Out(out) {}

    void Watch(const std::map<SPL::StreamKey, Carrier*>& streams)
    {
        for (const auto& entry : streams)
            entry.second->Subscribe(this);
    }

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* carrier = dynamic_cast<Carrier*>(source);
        if (carrier == nullptr || carrier->GetStateValue() != 0)
            return;
        SPL::BaseEvent* event = carrier->GetEvent();
        const auto& header = *static_cast<typename Carrier::PacketEvent*>(event)->GetHeader();
        m_Out.push_back(PesPacket{carrier->GetKey(), event->m_llPosition, PacketPTS(header)});
    }

private:
    std::vector<PesPacket>& m_Out;
};

void FeedFile(SPL::ParserProcessorBase& processor, const Bytes& file)
{
    pes_test::Feed(processor, file, [] { return kChunk; });
}

std::vector<PesPacket> ListTransport(const Bytes& file, BYTE packetSize)
{
    using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                           SPL_TS::TSTransportStream>;
    auto processor = std::make_unique<Processor>();
    processor->GetConsumer().SetPacketSize(packetSize);
    SPL_TS::TSTransportStream& transport = processor->GetStream();
    FeedFile(*processor, file);
    transport.CompleteDetection();

    std::vector<PesPacket> packets;
    PacketRecorder<SPL_PS::PSPESStream> recorder(packets);
    for (SPL::BaseRelation* child : transport.GetChildren())
        if (auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(child))
            recorder.Watch(pid->GetProgramStream().GetStreams());
    processor->Reset();
    FeedFile(*processor, file);
    processor->EndOfStream();
    return packets;
}

template <class Consumer, class Container> std::vector<PesPacket> ListPacketStream(const Bytes& file)
{
    auto processor = std::make_unique<SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, Consumer, Container>>();
    Container& container = processor->GetStream();
    FeedFile(*processor, file);
    container.CompleteDetection();

    std::vector<PesPacket> packets;
    PacketRecorder<typename Container::CarrierType> recorder(packets);
    recorder.Watch(container.GetStreams());
    processor->Reset();
    FeedFile(*processor, file);
    processor->EndOfStream();
    return packets;
}

// The first pack header tells an MPEG-1 system stream ('0010') from a program stream.
bool IsMPEG1SystemStream(const Bytes& file)
{
    if (file.size() < 5)
        return false;
    const BYTE* end = file.data() + file.size();
    const BYTE* limit = end - 4;
    for (const BYTE* p = SPL::FindStartCodePrefix(file.data(), limit, end); p != nullptr;
         p = SPL::FindStartCodePrefix(p + 1, limit, end))
        if (p[3] == 0xBA)
            return SPL_SS::SSHdrPack::IsPackHeader(p);
    return false;
}
} // namespace

std::vector<PesPacket> ListPesPackets(const std::string& path)
{
    const Bytes file = ReadFile(path);
    if (file.empty())
        return {};
    SPL_TS::TSStreamDescriptor probe;
    if (probe.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kProbeBytes))))
        return ListTransport(file, static_cast<BYTE>(probe.GetPacketSize()));
    if (IsMPEG1SystemStream(file))
        return ListPacketStream<SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>(file);
    return ListPacketStream<SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSProgramStream>(file);
}
} // namespace kolbrin_test
