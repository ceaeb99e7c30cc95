/*
 * Reads a whole file into memory, finds out which container it is and runs that container's
 * processor over it twice. The first pass only lets the container discover its streams; a recorder
 * then subscribes to their carriers, and the second pass, after a reset, fills the packet list
 * through its notifications. Everything recorded is copied, because the processor and the file's
 * bytes are gone when the result is returned.
 */
#include "support/PesPackets.h"

#include <algorithm>
#include <map>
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
// Both passes feed chunks of this size; payload pieces may be split where a chunk ends, so another
// value can change the pieces listed.
constexpr UINT32 kChunk = 65536;

LONGLONG PacketPTS(const SPL_PS::PSPesPacket& h)
{
    return h.IsPTSValid() ? static_cast<LONGLONG>(h.GetPTS()) : TIME_NOT_SET;
}
LONGLONG PacketPTS(const SPL_SS::SSHdrPacket& h)
{
    return h.m_bPTSPresent != 0 ? static_cast<LONGLONG>(h.PTS) : TIME_NOT_SET;
}

// Lists the packet events (state 0) of the carriers it watches, each with the payload events (state 1) that
// follow it, and the streams it watches with their descriptors.
template <class Carrier> class PacketRecorder : public SPL::BaseNotify
{
public:
    explicit PacketRecorder(PesFile& out) : m_Out(out) {}

    // Can only be called once the carriers exist, hence after the first pass. The descriptor is
    // cloned because the original belongs to a stream that dies with the processor.
    void Watch(const std::map<SPL::StreamKey, Carrier*>& streams)
    {
        for (const auto& entry : streams)
        {
            entry.second->Subscribe(this);
            const SPL::BaseStreamDescriptor* d = entry.second->GetDescriptor();
            m_Out.streams.push_back(PesStream{entry.second->GetKey(), std::shared_ptr<const SPL::BaseStreamDescriptor>(
                                                                          d != nullptr ? d->Clone() : nullptr)});
        }
    }

    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* carrier = dynamic_cast<Carrier*>(source);
        if (carrier == nullptr)
            return;
        SPL::BaseEvent* event = carrier->GetEvent();
        if (carrier->GetStateValue() == 0)
        {
            const auto& header = *static_cast<typename Carrier::PacketEvent*>(event)->GetHeader();
            // An index, not a pointer: the vector moves its elements as it grows. Each carrier has
            // its own entry, so packets of interleaved streams do not mix.
            m_Current[carrier] = m_Out.packets.size();
            m_Out.packets.push_back(PesPacket{carrier->GetKey(), event->m_llPosition, PacketPTS(header), {}});
            return;
        }
        auto current = m_Current.find(carrier);
        // Payload that arrives before its carrier has announced a packet belongs to none and is
        // dropped.
        if (carrier->GetStateValue() != 1 || current == m_Current.end() || event->m_dwLength == 0)
            return;
        m_Out.packets[current->second].pieces.push_back(
            PesPiece{event->m_llPosition, std::vector<BYTE>(event->m_pData, event->m_pData + event->m_dwLength)});
    }

private:
    PesFile& m_Out;
    // The packet each carrier's payload belongs to.
    std::map<const Carrier*, size_t> m_Current;
};

void FeedFile(SPL::ParserProcessorBase& processor, const Bytes& file)
{
    pes_test::Feed(processor, file, [] { return kChunk; });
}

PesFile ReadTransport(const Bytes& file, BYTE packetSize)
{
    using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                           SPL_TS::TSTransportStream>;
    auto processor = std::make_unique<Processor>();
    processor->GetConsumer().SetPacketSize(packetSize);
    SPL_TS::TSTransportStream& transport = processor->GetStream();
    FeedFile(*processor, file);
    // Called while the first pass's findings are still there, and before the streams are listed.
    transport.CompleteDetection();

    PesFile out;
    PacketRecorder<SPL_PS::PSPESStream> recorder(out);
    // In a transport stream the carriers sit one level down, in the program stream of each PID, so
    // every PID child is watched in turn.
    for (SPL::BaseRelation* child : transport.GetChildren())
        if (auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(child))
            recorder.Watch(pid->GetProgramStream().GetStreams());
    // Back to the start of the file; the subscriptions made above have to outlast this reset for
    // the second pass to be recorded.
    processor->Reset();
    FeedFile(*processor, file);
    processor->EndOfStream();
    return out;
}

// Program streams and MPEG-1 system streams share this path and the parser; the consumer and the
// container differ. Here the carriers hang directly on the container.
template <class Consumer, class Container> PesFile ReadPacketStream(const Bytes& file)
{
    auto processor = std::make_unique<SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, Consumer, Container>>();
    Container& container = processor->GetStream();
    FeedFile(*processor, file);
    container.CompleteDetection();

    PesFile out;
    PacketRecorder<typename Container::CarrierType> recorder(out);
    recorder.Watch(container.GetStreams());
    processor->Reset();
    FeedFile(*processor, file);
    processor->EndOfStream();
    return out;
}

// The first pack header tells an MPEG-1 system stream ('0010') from a program stream.
bool IsMPEG1SystemStream(const Bytes& file)
{
    // Too short for a four-byte start code and the byte after it; with fewer than four bytes, end
    // - 4 would also point before the data.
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

PesFile ReadPesFile(const std::string& path)
{
    const Bytes file = ReadFile(path);
    if (file.empty())
        return {};
    SPL_TS::TSStreamDescriptor probe;
    // The transport probe comes first and sees at most the first 256 KiB. A match also supplies
    // the packet size the consumer needs.
    if (probe.Detect(file.data(), static_cast<UINT32>(std::min(file.size(), kProbeBytes))))
        return ReadTransport(file, static_cast<BYTE>(probe.GetPacketSize()));
    if (IsMPEG1SystemStream(file))
        return ReadPacketStream<SPL_SS::SSParserConsumer, SPL_SS::SSSystemStream>(file);
    // The fallback, taken without a test of its own: data of no known kind ends up here too.
    return ReadPacketStream<SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSProgramStream>(file);
}

std::vector<PesPacket> ListPesPackets(const std::string& path)
{
    return ReadPesFile(path).packets;
}
} // namespace kolbrin_test
