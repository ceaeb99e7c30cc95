#include "containers/ps/PSProgramStream.h"

#include <new>

#include "containers/ESType.h"
#include "containers/templates/CarrierStreamFactory.h"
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

// The LPCM kind of a stream: the one its parser reads, else the one whose header detection read.
SPL::LPCMKind LPCMKindOf(PSPESStream& stream, const SPL_LPCM::LPCMStreamDescriptor& descriptor)
{
    if (const auto* lpcm = dynamic_cast<const SPL_LPCM::LPCMStream*>(stream.GetESStream()))
        return lpcm->IsHDMV() ? SPL::LPCMKind::HDMV : SPL::LPCMKind::DVD;
    return descriptor.m_HDMVHdr.IsValid() ? SPL::LPCMKind::HDMV : SPL::LPCMKind::DVD;
}

// The stream of the source's kind under its key, without a descriptor: a plain carrier for a kind without a
// parser here (DTS among them) or a source without a descriptor.
SPL::StreamRecipe CloneRecipe(PSPESStream& source)
{
    using namespace SPL;
    StreamRecipe r;
    r.key = source.GetKey();
    const StreamKey& key = r.key;
    const BaseStreamDescriptor* d = source.GetDescriptor();
    if (d == nullptr)
        return r;
    if (dynamic_cast<const SPL_VES::VESStreamDetector*>(d) != nullptr)
        r.kind = StreamKind::MPEGVideo;
    else if (dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d) != nullptr)
        r.kind = StreamKind::MPEGAudio;
    else if (auto* aac = dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(d))
        r.kind = aac->IsLATM() ? StreamKind::LATM : StreamKind::AAC;
    else if (dynamic_cast<const SPL_AC3::AC3StreamDescriptor*>(d) != nullptr)
    {
        // A DVD AC-3 sub-stream is parsed past its sub-stream header, as detection built it; otherwise the
        // header bytes of every packet would reach the AC-3 data.
        r.kind = StreamKind::AC3;
        if (!key.IsPIDKey() && key.IsPrivateStream1() && IsAC3SubStreamId(key.m_bSubStreamId))
            r.skip = PSProgramStream::AC3_SUB_STREAM_HEADER;
    }
    else if (dynamic_cast<const SPL_H264::H264StreamDescriptor*>(d) != nullptr)
    {
        r.kind = StreamKind::H264;
        r.parameterSets = d;
    }
    else if (dynamic_cast<const SPL_HEVC::HEVCDescriptor*>(d) != nullptr)
    {
        r.kind = StreamKind::HEVC;
        r.parameterSets = d;
    }
    else if (dynamic_cast<const SPL_MPEG4::MPEG4StreamDescriptor*>(d) != nullptr)
        r.kind = StreamKind::MPEG4Visual;
    else if (dynamic_cast<const SPL_VC1::VC1StreamDescriptor*>(d) != nullptr)
        r.kind = StreamKind::VC1;
    else if (auto* lpcm = dynamic_cast<const SPL_LPCM::LPCMStreamDescriptor*>(d))
    {
        // The clone reads the header its source reads: a DVD LPCM stream of a transport PID stays DVD LPCM.
        r.kind = StreamKind::LPCM;
        r.skip = SubStreamIdSkip(key);
        r.lpcm = LPCMKindOf(source, *lpcm);
    }
    else if (dynamic_cast<const SPL_AES3::AES3StreamDescriptor*>(d) != nullptr)
    {
        r.kind = StreamKind::AES3;
        r.skip = SubStreamIdSkip(key);
    }
    return r;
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
            clone = SPL::MakeCarrierStream<PSPESStream>(CloneRecipe(*entry.second));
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
