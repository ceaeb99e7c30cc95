// Decides what one elementary stream inside a container is, from the container's hint and the payload. The
// container feeds it every PES payload of the stream and asks it after each packet whether it has decided; a
// decision calls one typed hook with the filled descriptor, which the demultiplexer's own detector overrides to
// build the stream.
#pragma once

#include <map>
#include <memory>

#include "containers/ESType.h"
#include "containers/templates/SUBPStreamDescriptor.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "platform/Types.h"
#include "streamlib/BufferSequential.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace SPL
{
class DetectPrivatePS;

// The types a transport PID stream registers its detector for before any payload: they need none.
bool IsFixedESType(UINT32 type);

class DetectStreams
{
public:
    static constexpr UINT32 BUFFER_CAPACITY = 0x1FFFF;
    // The buffer doubles up to this capacity; beyond it, it is emptied instead.
    static constexpr UINT32 BUFFER_LIMIT = 0x1FFFF0;
    static constexpr LONGLONG TIME_UNSET = 0x7FFFFFFFFFFFFFFF;
    static constexpr BYTE SUB_STREAM_NONE = 0xFF;

    DetectStreams(const StreamKey& key, UINT32 requestedType);
    virtual ~DetectStreams();
    DetectStreams(const DetectStreams&) = delete;
    DetectStreams& operator=(const DetectStreams&) = delete;

    // One chunk of payload; payloadStart is set when it begins a PES packet's payload, and only such a chunk
    // carries the packet's PTS (100-ns units, TIME_UNSET when the packet has none).
    void Feed(const BYTE* data, UINT32 size, BYTE payloadStart, LONGLONG time);
    // Tries to decide and answers whether a type is decided; private_stream_1 answers true only once every
    // sub-stream met has decided too. force is the at-end argument of the H.264 detection.
    virtual bool Detect(bool force);

    UINT32 GetDecidedType() const { return m_dwDecidedType; }
    UINT32 GetRequestedType() const { return m_dwRequestedType; }
    const StreamKey& GetStreamKey() const { return m_StreamKey; }
    const BufferSequential& GetDetectBuffer() const { return m_Buffer; }
    // private_stream_1: the sub-streams met, by sub-stream id.
    const std::map<BYTE, std::unique_ptr<DetectPrivatePS>>& GetSubStreams() const { return m_mapPrivate; }
    void SetPMTDescriptors(const SPL_TS::TSTablePMTDescriptors& descriptors) { m_PMTDescriptors = descriptors; }
    const SPL_TS::TSTablePMTDescriptors& GetPMTDescriptors() const { return m_PMTDescriptors; }

    // The hooks of the decided kinds; empty here.
    virtual void OnVideo(SPL_VES::VESStreamDetector&) {}
    virtual void OnAudio(SPL_AES::AESStreamDescriptor&) {}
    virtual void OnAAC(SPL_AAC::AACStreamDescriptor&) {}
    virtual void OnAES3(SPL_AES3::AES3StreamDescriptor&) {}
    // An AC-3 sub-stream of private_stream_1, with the sub-stream's key.
    virtual void OnAC3(SPL_AC3::AC3StreamDescriptor&, const StreamKey&) {}
    // AC-3 under the stream's own key (TrueHD when the descriptor's stream kind says so).
    virtual void OnTrueHD(SPL_AC3::AC3StreamDescriptor&) {}
    virtual void OnDTS(SPL_DTS::DTSStreamDescriptor&, const StreamKey&) {}
    virtual void OnDTSOwnKey(SPL_DTS::DTSStreamDescriptor&) {}
    virtual void OnLPCM(SPL_LPCM::LPCMStreamDescriptor&, const StreamKey&) {}
    // LPCM under the stream's own key, with the length of the header that starts each payload.
    virtual void OnLPCMHeader(SPL_LPCM::LPCMStreamDescriptor&, UINT32) {}
    virtual void OnH264(SPL_H264::H264StreamDescriptor&) {}
    virtual void OnMPEG4(SPL_MPEG4::MPEG4StreamDescriptor&) {}
    virtual void OnVC1(SPL_VC1::VC1StreamDescriptor&) {}
    virtual void OnSubpicture(SPL_SUBP::SUBPStreamDescriptor&, const StreamKey&) {}
    virtual void OnHEVC(SPL_HEVC::HEVCDescriptor&) {}
    virtual void OnSubtitle() {}
    virtual void OnTeletext() {}
    // No requested type leads here.
    virtual void OnPrivate() {}
    virtual void OnSpliceInfo() {}
    virtual void OnPGS() {}
    virtual void OnPrivateStream2() {}

    SPL_VES::VESStreamDetector m_VES;
    SPL_AES::AESStreamDescriptor m_AES;
    SPL_AAC::AACStreamDescriptor m_AAC;
    SPL_AC3::AC3StreamDescriptor m_AC3;
    SPL_DTS::DTSStreamDescriptor m_DTS;
    SPL_H264::H264StreamDescriptor m_H264;
    SPL_MPEG4::MPEG4StreamDescriptor m_MPEG4;
    SPL_SUBP::SUBPStreamDescriptor m_SUBP;
    SPL_AES3::AES3StreamDescriptor m_AES3;
    SPL_VC1::VC1StreamDescriptor m_VC1;
    SPL_LPCM::LPCMStreamDescriptor m_LPCM;
    SPL_HEVC::HEVCDescriptor m_HEVC;

protected:
    // One decision attempt over the buffered bytes, for the requested type; only while undecided.
    void Decide(bool force);

private:
    friend class DetectPrivatePS;

    // Decides the stream as type, then calls its hook.
    template <class Hook>
    void Decided(UINT32 type, Hook hook)
    {
        m_dwDecidedType = type;
        hook();
    }
    // The read pointer moves to a position a descriptor recorded in the buffered bytes, never past the data.
    void DropBefore(const BYTE* position);
    bool DecideVideo(bool force);
    // private_stream_1: the chunk to the detector of its sub-stream, which is made at a payload start.
    void FeedSubStream(const BYTE* data, UINT32 size, BYTE payloadStart);

    StreamKey m_StreamKey;
    BufferSequential m_Buffer;
    UINT32 m_dwDecidedType = ES_TYPE_NONE;
    UINT32 m_dwRequestedType;
    BYTE m_bSubStreamId = SUB_STREAM_NONE;
    std::map<BYTE, std::unique_ptr<DetectPrivatePS>> m_mapPrivate;
    SPL_TS::TSTablePMTDescriptors m_PMTDescriptors;
};
} // namespace SPL
