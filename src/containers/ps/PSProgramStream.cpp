#include "containers/ps/PSProgramStream.h"

#include <new>

#include "containers/ESType.h"
#include "containers/templates/StreamTemplates.h"

namespace SPL_PS
{
namespace
{
using SPL::StreamKey;

// LPCM and AES3 payloads under a stream-id key begin with the sub-stream id byte.
UINT32 SubStreamIdSkip(const StreamKey& key)
{
    return key.IsPIDKey() ? 0 : 1;
}

// The stream of the source's kind under its key, without a descriptor; null when the kind has no parser (a
// plain carrier follows). Throws std::bad_alloc when it cannot be made.
PSPESStream* CloneOf(const PSPESStream& source)
{
    using namespace SPL;
    const StreamKey& key = source.GetKey();
    const BaseStreamDescriptor* d = source.GetDescriptor();
    if (d == nullptr)
        return nullptr;
    if (dynamic_cast<const SPL_VES::VESStreamDetector*>(d) != nullptr)
        return new VESStreamTemplate<PSPESStream>(key, nullptr, 0);
    if (dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d) != nullptr)
        return new AESStreamTemplate<PSPESStream>(key, nullptr, 0);
    if (auto* aac = dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(d))
    {
        if (aac->IsLATM())
            return new LATMStreamTemplatePS(key, nullptr, 0);
        return new AACStreamTemplate<PSPESStream>(key, nullptr, 0);
    }
    if (dynamic_cast<const SPL_AC3::AC3StreamDescriptor*>(d) != nullptr)
    {
        // A DVD AC-3 sub-stream is parsed past its sub-stream header, as detection built it; otherwise the
        // header bytes of every packet would reach the AC-3 data.
        const bool subStream = !key.IsPIDKey() && key.IsPrivateStream1() && IsAC3SubStreamId(key.m_bSubStreamId);
        return new AC3StreamTemplate<PSPESStream>(key, nullptr, subStream ? PSProgramStream::AC3_SUB_STREAM_HEADER : 0);
    }
    if (auto* h264 = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(d))
    {
        auto* stream = new H264StreamTemplate<PSPESStream>(key, nullptr, 0);
        stream->GetParserProcessor().GetConsumer().SetParameterSets(*h264);
        return stream;
    }
    if (auto* hevc = dynamic_cast<const SPL_HEVC::HEVCDescriptor*>(d))
    {
        auto* stream = new HEVCStreamTemplate<PSPESStream>(key, nullptr, 0);
        stream->GetParserProcessor().GetConsumer().SetParameterSets(*hevc);
        return stream;
    }
    if (dynamic_cast<const SPL_MPEG4::MPEG4StreamDescriptor*>(d) != nullptr)
        return new MPEG4StreamTemplate<PSPESStream>(key, nullptr, 0);
    if (dynamic_cast<const SPL_VC1::VC1StreamDescriptor*>(d) != nullptr)
        return new VC1StreamTemplate<PSPESStream>(key, nullptr, 0);
    if (dynamic_cast<const SPL_LPCM::LPCMStreamDescriptor*>(d) != nullptr)
    {
        auto* stream = new LPCMStreamTemplate<PSPESStream>(key, nullptr, SubStreamIdSkip(key));
        // Under a PID key LPCM is the Blu-ray kind, under a stream-id key the DVD kind, as detection decides.
        stream->GetParserProcessor().SetHDMV(key.IsPIDKey());
        return stream;
    }
    if (dynamic_cast<const SPL_AES3::AES3StreamDescriptor*>(d) != nullptr)
        return new AES3StreamTemplate<PSPESStream>(key, nullptr, SubStreamIdSkip(key));
    return nullptr;
}
} // namespace

bool PSProgramStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    if (auto* pack = dynamic_cast<SPL::BaseEventParser<PSPackHeader>*>(event))
        return OnPSPackHeader(pack, info);
    if (auto* packet = dynamic_cast<SPL::BaseEventParser<PSPesPacket>*>(event))
        return OnPSPesPacket(packet, info);
    if (auto* system = dynamic_cast<SPL::BaseEventParser<PSHdrSysPack>*>(event))
        return OnPSHdrSysPack(system, info);
    return false;
}

bool PSProgramStream::OnPSPackHeader(SPL::BaseEventParser<PSPackHeader>* event, SPL::SkipInfo* info)
{
    return PublishHeader(E_ProgramStreamState::PackHeader, event, info);
}

bool PSProgramStream::OnPSHdrSysPack(SPL::BaseEventParser<PSHdrSysPack>* event, SPL::SkipInfo* info)
{
    return PublishHeader(E_ProgramStreamState::SystemHeader, event, info);
}

bool PSProgramStream::OnPSPesPacket(SPL::BaseEventParser<PSPesPacket>* event, SPL::SkipInfo* info)
{
    Publish(E_ProgramStreamState::PESPacket, event);
    const PSPesPacket& h = *event->GetHeader();
    StreamKey key(0, h.stream_id, h.sub_stream_id, 0, 0);
    NormalizeKey(key);
    return RoutePacket(event, info, key, h.GetPacketSize());
}

void PSProgramStream::AfterFind(PSPESStream* stream, const StreamKey& key)
{
    if (stream == nullptr || !stream->GetKey().IsPIDKey() || stream->GetKey().m_dwProgram != PROGRAM_PENDING)
        return;
    StreamKey own = stream->GetKey();
    own.m_dwProgram = key.m_dwProgram;
    stream->SetKey(own);
}

PSPESStream* PSProgramStream::MakePlainStream(const StreamKey& key)
{
    // Padding is recognised and nothing is built for it: its packets are dropped.
    if (key.IsPadding())
        return nullptr;
    PSPESStream* stream = nullptr;
    try
    {
        stream = new PSPESStream(key, nullptr);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    OnStreamDetected(stream);
    return stream;
}

void PSProgramStream::NormalizeKey(StreamKey& key) const
{
    key.m_dwProgram = 0;
    key.m_dwPID = 0;
    key.m_bPIDFlag = 0;
    // The sub-streams of private_stream_1 are streams of their own.
    if (key.IsPrivateStream1())
        return;
    key = FollowSubStream(key);
}

PSProgramStream::Detector* PSProgramStream::CreateStream(const StreamKey& key)
{
    const UINT32 hint = SPL::StreamIdESType(key.m_bStreamId, false);
    if (hint == SPL::ES_TYPE_PADDING)
        return nullptr;
    Detector* detector = CreateDetector(key, hint);
    if (detector != nullptr)
        AddChild(detector);
    return detector;
}

PSProgramStream::Detector* PSProgramStream::CreateDetector(const StreamKey& key, UINT32 hint)
{
    return NewDetector(key, hint);
}

void PSProgramStream::AddDetector(const StreamKey& key, UINT32 hint)
{
    Detector* detector = CreateDetector(key, hint);
    if (detector == nullptr)
        return;
    AddChild(detector);
    RegisterDetector(detector);
    m_pCurrent = detector;
}

void PSProgramStream::CloneStreams(PSProgramStream* target)
{
    if (target == nullptr)
        return;
    for (const auto& entry : m_mapStreams)
    {
        PSPESStream* clone = nullptr;
        try
        {
            clone = CloneOf(*entry.second);
            if (clone == nullptr)
                clone = new PSPESStream(entry.first, nullptr);
        }
        catch (const std::bad_alloc&)
        {
            // A stream that cannot be made ends the cloning there.
            return;
        }
        target->OnStreamDetected(clone);
    }
}
} // namespace SPL_PS
