// The stand-in for a stream that a container meets for the first time: a carrier whose payload goes to the type
// detection, and which, once detection is completed, builds the carrier-bound stream of the decided type and
// reports it to its container, which then replaces the detector by it.
#pragma once

#include <new>
#include <optional>

#include "containers/detect/DetectPrivatePS.h"
#include "containers/detect/DetectStreams.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/pva/PVAHdr.h"
#include "containers/ss/SSHdrPacket.h"
#include "containers/templates/CarrierStreamFactory.h"
#include "containers/templates/StreamTemplates.h"

namespace SPL
{
// The PTS of a packet header in 100-ns units, or unset.
inline LONGLONG PacketTime(const SPL_PS::PSPesPacket& h)
{
    return h.IsPTSValid() ? PTSToReferenceTime(static_cast<LONGLONG>(h.GetPTS())) : DetectStreams::TIME_UNSET;
}
inline LONGLONG PacketTime(const SPL_SS::SSHdrPacket& h)
{
    return h.m_bPTSPresent != 0 ? PTSToReferenceTime(static_cast<LONGLONG>(h.PTS)) : DetectStreams::TIME_UNSET;
}
inline LONGLONG PacketTime(const SPL_PVA::PVAHdr& h)
{
    return h.PTS_flag != 0 ? PTSToReferenceTime(static_cast<LONGLONG>(h.PTS)) : DetectStreams::TIME_UNSET;
}

// Container: the owner, told of every stream built through OnStreamDetected (Carrier*).
template <class Container, class Carrier> class CommonStreamDetector : public Carrier, public DetectStreams
{
public:
    using PacketEvent = typename Carrier::PacketEvent;

    CommonStreamDetector(const StreamKey& key, Container* owner, UINT32 hint)
        : Carrier(key, nullptr), DetectStreams(key, hint), m_pOwner(owner)
    {
    }

    // The packet goes through the carrier, then its payload, timed, to the detection.
    bool OnPESPacket(PacketEvent* event, SkipInfo* info) override
    {
        if (!Carrier::OnPESPacket(event, info))
            return false;
        const BaseEvent& payload = this->GetPayloadEvent();
        Feed(payload.m_pData, payload.m_dwLength, 1, PacketTime(*event->GetHeader()));
        return true;
    }
    bool OnPayload(LONGLONG position, const BYTE* data, UINT32 size, SkipInfo* info, BYTE discontinuity) override
    {
        return FeedDetector(position, data, size, info, discontinuity, TIME_UNSET);
    }
    // A continuation chunk through the carrier, and what it delivered to the detection.
    virtual bool FeedDetector(LONGLONG position, const BYTE* data, UINT32 size, SkipInfo* info, BYTE discontinuity,
                              LONGLONG time)
    {
        if (!Carrier::OnPayload(position, data, size, info, discontinuity))
            return false;
        const BaseEvent& payload = this->GetPayloadEvent();
        Feed(payload.m_pData, payload.m_dwLength, 0, time);
        return true;
    }

    // Completes detection and reports the streams of the decided type to the container; false, with nothing
    // reported, when a stream cannot be made.
    virtual bool CreateStream();

    Container* GetOwner() const { return m_pOwner; }

    // The stream detection builds for a decided type under the detector's own key, with the descriptor of that
    // format (none, for a plain carrier) and no skip.
    StreamRecipe DecidedRecipe(UINT32 type) const;
    // The stream of a private_stream_1 sub-stream: AC-3 past its 4-byte sub-stream header, DVD LPCM past the
    // sub-stream id, sub-pictures and DTS in plain carriers with their descriptors; none for any other kind.
    static std::optional<StreamRecipe> SubStreamRecipe(const DetectPrivatePS& sub);

protected:
    // private_stream_1: one stream per sub-stream met, each reported at once; whether one took the own key.
    bool MakeSubStreams();

    Container* m_pOwner;
};

template <class Container, class Carrier>
StreamRecipe CommonStreamDetector<Container, Carrier>::DecidedRecipe(UINT32 type) const
{
    StreamRecipe r;
    r.key = GetStreamKey();
    switch (type)
    {
    case ES_TYPE_MPEG_VIDEO:
        r.kind = StreamKind::MPEGVideo;
        r.descriptor = &m_VES;
        break;
    case ES_TYPE_MPEG_AUDIO:
        r.kind = StreamKind::MPEGAudio;
        r.descriptor = &m_AES;
        break;
    case ES_TYPE_AAC_ADTS:
        r.kind = StreamKind::AAC;
        r.descriptor = &m_AAC;
        break;
    case ES_TYPE_AC3:
        r.kind = StreamKind::AC3;
        r.descriptor = &m_AC3;
        break;
    case ES_TYPE_H264:
        r.kind = StreamKind::H264;
        r.descriptor = r.parameterSets = &m_H264;
        break;
    case ES_TYPE_MPEG4_VISUAL:
        r.kind = StreamKind::MPEG4Visual;
        r.descriptor = &m_MPEG4;
        break;
    case ES_TYPE_VC1:
        r.kind = StreamKind::VC1;
        r.descriptor = &m_VC1;
        break;
    case ES_TYPE_HEVC:
        // A stream that sends its parameter sets once keeps those that detection read.
        r.kind = StreamKind::HEVC;
        r.descriptor = r.parameterSets = &m_HEVC;
        break;
    case ES_TYPE_LPCM_HDMV:
    case ES_TYPE_LPCM_DVD:
        r.kind = StreamKind::LPCM;
        r.descriptor = &m_LPCM;
        r.lpcm = type == ES_TYPE_LPCM_HDMV ? LPCMKind::HDMV : LPCMKind::DVD;
        break;
    case ES_TYPE_AES3:
        r.kind = StreamKind::AES3;
        r.descriptor = &m_AES3;
        break;
    case ES_TYPE_DTS:
    case ES_TYPE_DTS_86:
        r.kind = StreamKind::DTS;
        r.descriptor = &m_DTS;
        break;
    default:
        // LATM and the private streams among them: a plain carrier without a descriptor.
        break;
    }
    return r;
}

template <class Container, class Carrier>
std::optional<StreamRecipe> CommonStreamDetector<Container, Carrier>::SubStreamRecipe(const DetectPrivatePS& sub)
{
    StreamRecipe r;
    r.key = sub.GetKey();
    switch (sub.GetKind())
    {
    case DetectPrivatePS::KIND_AC3:
        r.kind = StreamKind::AC3;
        r.descriptor = &sub.m_AC3;
        r.skip = DetectPrivatePS::AUDIO_HEADER_LENGTH;
        break;
    case DetectPrivatePS::KIND_LPCM:
        // The sub-stream id byte; the LPCM stream reads the DVD header behind it.
        r.kind = StreamKind::LPCM;
        r.descriptor = &sub.m_LPCM;
        r.skip = 1;
        r.lpcm = LPCMKind::DVD;
        break;
    case DetectPrivatePS::KIND_SUBPICTURE:
        r.descriptor = &sub.m_SUBP;
        break;
    case DetectPrivatePS::KIND_DTS:
        r.descriptor = &sub.m_DTS;
        break;
    default:
        return std::nullopt;
    }
    return r;
}

template <class Container, class Carrier> bool CommonStreamDetector<Container, Carrier>::MakeSubStreams()
{
    bool ownKeyTaken = false;
    for (const auto& entry : GetSubStreams())
    {
        const DetectPrivatePS& sub = *entry.second;
        const std::optional<StreamRecipe> recipe = SubStreamRecipe(sub);
        Carrier* stream = recipe ? MakeCarrierStream<Carrier>(*recipe) : nullptr;
        if (stream == nullptr)
            continue;
        ownKeyTaken = ownKeyTaken || recipe->key == GetStreamKey();
        m_pOwner->OnStreamDetected(stream);
    }
    return ownKeyTaken;
}

template <class Container, class Carrier> bool CommonStreamDetector<Container, Carrier>::CreateStream()
{
    try
    {
        Detect(true);
        // Padding is recognised and nothing is built for it: its packets are dropped.
        if (GetRequestedType() == ES_TYPE_PADDING)
            return true;
        const StreamRecipe recipe = DecidedRecipe(GetDecidedType());
        Carrier* stream = recipe.kind != StreamKind::Plain ? MakeCarrierStream<Carrier>(recipe) : nullptr;
        if (stream == nullptr)
        {
            // A plain carrier under the own key would replace the sub-stream carrier that has it.
            if (GetDecidedType() == ES_TYPE_PRIVATE_1 && MakeSubStreams())
                return true;
            stream = new Carrier(GetStreamKey(), nullptr);
        }
        m_pOwner->OnStreamDetected(stream);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
} // namespace SPL
