// The stand-in for a stream that a container meets for the first time: a carrier whose payload goes to the type
// detection, and which, once detection is completed, builds the carrier-bound stream of the decided type and
// reports it to its container, which then replaces the detector by it.
#pragma once

#include <new>

#include "containers/detect/DetectPrivatePS.h"
#include "containers/detect/DetectStreams.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/pva/PVAHdr.h"
#include "containers/ss/SSHdrPacket.h"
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
template <class Container, class Carrier>
class CommonStreamDetector : public Carrier, public DetectStreams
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

protected:
    // The carrier-bound stream of the decided type under the detector's own key, or null for a plain carrier.
    Carrier* MakeTypedStream();
    // private_stream_1: one stream per sub-stream met, each reported at once; whether one took the own key.
    bool MakeSubStreams();

    Container* m_pOwner;
};

template <class Container, class Carrier>
Carrier* CommonStreamDetector<Container, Carrier>::MakeTypedStream()
{
    const StreamKey& key = GetStreamKey();
    switch (GetDecidedType())
    {
    case ES_TYPE_MPEG_VIDEO:
        return new VESStreamTemplate<Carrier>(key, &m_VES, 0);
    case ES_TYPE_MPEG_AUDIO:
        return new AESStreamTemplate<Carrier>(key, &m_AES, 0);
    case ES_TYPE_AAC_ADTS:
        return new AACStreamTemplate<Carrier>(key, &m_AAC, 0);
    case ES_TYPE_AC3:
        return new AC3StreamTemplate<Carrier>(key, &m_AC3, 0);
    case ES_TYPE_H264:
    {
        auto* stream = new H264StreamTemplate<Carrier>(key, &m_H264, 0);
        stream->GetParserProcessor().GetConsumer().SetParameterSets(m_H264);
        return stream;
    }
    case ES_TYPE_MPEG4_VISUAL:
        return new MPEG4StreamTemplate<Carrier>(key, &m_MPEG4, 0);
    case ES_TYPE_VC1:
        return new VC1StreamTemplate<Carrier>(key, &m_VC1, 0);
    case ES_TYPE_HEVC:
    {
        // A stream that sends its parameter sets once keeps those that detection read.
        auto* stream = new HEVCStreamTemplate<Carrier>(key, &m_HEVC, 0);
        stream->GetParserProcessor().GetConsumer().SetParameterSets(m_HEVC);
        return stream;
    }
    case ES_TYPE_LPCM_HDMV:
    case ES_TYPE_LPCM_DVD:
    {
        auto* stream = new LPCMStreamTemplate<Carrier>(key, &m_LPCM, 0);
        stream->GetParserProcessor().SetHDMV(GetDecidedType() == ES_TYPE_LPCM_HDMV);
        return stream;
    }
    case ES_TYPE_AES3:
        return new AES3StreamTemplate<Carrier>(key, &m_AES3, 0);
    case ES_TYPE_DTS:
    case ES_TYPE_DTS_86:
    {
        // The carrier's copy carries the mark; the elementary stream's own copy does not.
        auto* stream = new DTSStreamTemplate<Carrier>(key, &m_DTS, 0);
        auto* own = new SPL_DTS::DTSStreamDescriptor(m_DTS);
        own->SetDTSHD(false);
        stream->GetElementaryStream().SetDescriptor(own);
        return stream;
    }
    default:
        return nullptr;
    }
}

template <class Container, class Carrier>
bool CommonStreamDetector<Container, Carrier>::MakeSubStreams()
{
    bool ownKeyTaken = false;
    for (const auto& entry : GetSubStreams())
    {
        const DetectPrivatePS& sub = *entry.second;
        const StreamKey& key = sub.GetKey();
        Carrier* stream = nullptr;
        switch (sub.GetKind())
        {
        case DetectPrivatePS::KIND_AC3:
            stream = new AC3StreamTemplate<Carrier>(key, &sub.m_AC3, DetectPrivatePS::AUDIO_HEADER_LENGTH);
            break;
        case DetectPrivatePS::KIND_LPCM:
        {
            // The sub-stream id byte; the LPCM stream reads the DVD header behind it.
            auto* lpcm = new LPCMStreamTemplate<Carrier>(key, &sub.m_LPCM, 1);
            lpcm->GetParserProcessor().SetHDMV(false);
            stream = lpcm;
            break;
        }
        case DetectPrivatePS::KIND_SUBPICTURE:
            stream = new Carrier(key, &sub.m_SUBP);
            break;
        case DetectPrivatePS::KIND_DTS:
            stream = new Carrier(key, &sub.m_DTS);
            break;
        default:
            break;
        }
        if (stream == nullptr)
            continue;
        ownKeyTaken = ownKeyTaken || key == GetStreamKey();
        m_pOwner->OnStreamDetected(stream);
    }
    return ownKeyTaken;
}

template <class Container, class Carrier>
bool CommonStreamDetector<Container, Carrier>::CreateStream()
{
    try
    {
        Detect(true);
        // Padding is recognised and nothing is built for it: its packets are dropped.
        if (GetRequestedType() == ES_TYPE_PADDING)
            return true;
        Carrier* stream = MakeTypedStream();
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
