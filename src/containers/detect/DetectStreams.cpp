/*
 * Finds out what one stream carries and reports it through the On callbacks. Feed settles some
 * requested types from the first chunk or from a payload header; for the rest it gathers bytes in
 * m_Buffer, which Decide hands to the format detectors when the buffer fills or when Detect is
 * called. A private_stream_1 is also split by sub-stream id into DetectPrivatePS objects, which
 * write m_dwDecidedType back here. Once that field is set, Decide does nothing and Feed serves
 * only sub-streams.
 */
#include "containers/detect/DetectStreams.h"

#include <cstdint>
#include <cstring>

#include "containers/detect/DetectPrivatePS.h"
#include "streamlib/formats/lpcm/LPCMHDMVHdr.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"

namespace SPL
{
// These are the types that Feed settles on the first non-empty chunk without reading it.
// ES_TYPE_STREAM_TYPE_90 needs no payload either, but it is settled in Decide and so is not
// listed.
bool IsFixedESType(UINT32 type)
{
    return type == ES_TYPE_SUBTITLING || type == ES_TYPE_TELETEXT || type == ES_TYPE_SPLICE_INFO;
}

DetectStreams::DetectStreams(const StreamKey& key, UINT32 requestedType)
    : m_StreamKey(key), m_Buffer(BUFFER_CAPACITY), m_dwRequestedType(requestedType)
{
}

// Destroying m_mapPrivate deletes DetectPrivatePS objects, which needs their full type, included
// above.
DetectStreams::~DetectStreams() = default;

void DetectStreams::Feed(const BYTE* data, UINT32 size, BYTE payloadStart, LONGLONG time)
{
    if (size == 0)
        return;
    // Once decided nothing more is collected, except that private_stream_1 goes on meeting sub-streams.
    if (m_dwDecidedType != ES_TYPE_NONE)
    {
        if (m_dwDecidedType == ES_TYPE_PRIVATE_1)
            FeedSubStream(data, size, payloadStart);
        return;
    }

    switch (m_dwRequestedType)
    {
    case ES_TYPE_SUBTITLING:
        return Decided(ES_TYPE_SUBTITLING, [&] { OnSubtitle(); });
    case ES_TYPE_TELETEXT:
        return Decided(ES_TYPE_TELETEXT, [&] { OnTeletext(); });
    case ES_TYPE_SPLICE_INFO:
        return Decided(ES_TYPE_SPLICE_INFO, [&] { OnSpliceInfo(); });
    case ES_TYPE_AAC_LATM:
        // LATM is looked for in each chunk as it arrives. Decide has no case for this request, so
        // a miss here can only be made good by a later chunk.
        if (m_AAC.DetectLATM(data, size, payloadStart != 0))
            return Decided(ES_TYPE_AAC_LATM, [&] { OnAAC(m_AAC); });
        break;
    default:
        break;
    }

    // These kinds show in the header that starts every payload, so only a payload start that is timed counts.
    if (payloadStart != 0 && time != TIME_UNSET)
    {
        if (m_dwRequestedType == ES_TYPE_AES3)
        {
            m_AES3.Detect(data, size, false);
            if (m_AES3.IsConfirmed())
                return Decided(ES_TYPE_AES3, [&] { OnAES3(m_AES3); });
        }
        else if (m_dwRequestedType == ES_TYPE_LPCM_HDMV && m_LPCM.m_HDMVHdr.Read(data, size))
        {
            m_LPCM.SetDetected(true);
            return Decided(ES_TYPE_LPCM_HDMV, [&] { OnLPCMHeader(m_LPCM, SPL_LPCM::LPCMHDMVHdr::HEADER_SIZE); });
        }
        else if (m_dwRequestedType == ES_TYPE_LPCM_DVD && m_LPCM.m_Hdr.Read(data, size))
        {
            m_LPCM.SetDetected(true);
            return Decided(ES_TYPE_LPCM_DVD, [&] { OnLPCMHeader(m_LPCM, SPL_LPCM::LPCMHdr::HEADER_SIZE); });
        }
    }

    if (m_Buffer.GetFreeSize() <= size)
    {
        m_Buffer.Compact();
        if (m_Buffer.GetFreeSize() <= size)
        {
            // Compacting did not make enough room, so the detectors get a try at the full buffer
            // first. After that it doubles, keeping its bytes, until the doubled size would pass
            // BUFFER_LIMIT; then the gathered bytes are dropped and collection starts again.
            Decide(false);
            const UINT32 doubled = m_Buffer.GetCapacity() * 2;
            if (doubled > BUFFER_LIMIT)
                m_Buffer.Reset();
            else
                m_Buffer.Grow(doubled);
        }
    }
    // A chunk that still does not fit is left out whole, so the copy cannot run past the buffer.
    if (m_Buffer.GetFreeSize() <= size)
        return;
    std::memcpy(m_Buffer.GetWritePtr(), data, size);
    m_Buffer.Commit(size);

    if (m_dwRequestedType == ES_TYPE_PRIVATE_1)
        FeedSubStream(data, size, payloadStart);
}

void DetectStreams::FeedSubStream(const BYTE* data, UINT32 size, BYTE payloadStart)
{
    if (m_dwDecidedType == ES_TYPE_PRIVATE_1_UNKNOWN)
        return;
    // Only a payload start carries the id byte. It is remembered because the continuation chunks
    // that follow have to reach the same sub-stream.
    if (payloadStart != 0)
        m_bSubStreamId = data[0];
    if (m_bSubStreamId == SUB_STREAM_NONE)
        return;
    auto found = m_mapPrivate.find(m_bSubStreamId);
    if (found != m_mapPrivate.end())
    {
        found->second->Feed(data, size, payloadStart);
        return;
    }
    // A sub-stream is met at its payload start only: a continuation of one not met has no header to begin with.
    if (payloadStart == 0)
        return;
    const BYTE id = m_bSubStreamId;
    UINT32 kind = 0;
    if (IsAC3SubStreamId(id))
        kind = DetectPrivatePS::KIND_AC3;
    else if (IsDTSSubStreamId(id))
        kind = DetectPrivatePS::KIND_DTS;
    else if (IsLPCMSubStreamId(id))
        kind = DetectPrivatePS::KIND_LPCM;
    else if (IsSubpictureSubStreamId(id))
        kind = DetectPrivatePS::KIND_SUBPICTURE;
    if (kind != 0)
    {
        StreamKey key = m_StreamKey;
        key.m_bSubStreamId = id;
        auto sub = std::make_unique<DetectPrivatePS>(this, key, kind);
        // Taken before the move leaves sub empty; the map owns the object from then on.
        DetectPrivatePS* fed = sub.get();
        m_mapPrivate.emplace(id, std::move(sub));
        fed->Feed(data, size, payloadStart);
        return;
    }
    if (IsKnownSubStreamId(id))
        return;
    // An id of no known kind gives up only that sub-stream while others were met; alone, it gives up the
    // stream, whose payload then has no sub-stream headers that can be read.
    if (m_mapPrivate.empty())
        m_dwDecidedType = ES_TYPE_PRIVATE_1_UNKNOWN;
}

// Discards the buffered bytes in front of a detector's position, limited to what is buffered. With
// reading at 1000 and writing at 1500, position 1200 skips 200 bytes and 1600 skips 500, while 900
// or null skips nothing. The addresses are compared as integers because the position may lie
// outside the buffer, where comparing pointers has no defined order.
void DetectStreams::DropBefore(const BYTE* position)
{
    const auto at = reinterpret_cast<std::uintptr_t>(position);
    const auto read = reinterpret_cast<std::uintptr_t>(m_Buffer.GetReadPtr());
    const auto write = reinterpret_cast<std::uintptr_t>(m_Buffer.GetWritePtr());
    if (position == nullptr || at < read)
        return;
    m_Buffer.Skip(static_cast<INT32>((at < write ? at : write) - read));
}

// Tries the formats in a fixed order, and the first detector to accept the bytes wins. Nothing is
// dropped after a miss, so on the next call every detector sees the bytes from the same start
// again. Only the H.264 detector is given force.
bool DetectStreams::DecideVideo(bool force)
{
    const BYTE* bytes = m_Buffer.GetReadPtr();
    const UINT32 size = m_Buffer.GetDataSize();
    if (m_MPEG4.Detect(bytes, size, true))
        Decided(ES_TYPE_MPEG4_VISUAL, [&] { OnMPEG4(m_MPEG4); });
    else if (m_VES.Detect(bytes, size))
        Decided(ES_TYPE_MPEG_VIDEO, [&] { OnVideo(m_VES); });
    else if (m_H264.Detect(bytes, size, force, true))
        Decided(ES_TYPE_H264, [&] { OnH264(m_H264); });
    else if (m_HEVC.Detect(bytes, size))
        Decided(ES_TYPE_HEVC, [&] { OnHEVC(m_HEVC); });
    return m_dwDecidedType != ES_TYPE_NONE;
}

void DetectStreams::Decide(bool force)
{
    if (m_dwDecidedType != ES_TYPE_NONE)
        return;
    const UINT32 requested = m_dwRequestedType;
    switch (requested)
    {
    case ES_TYPE_SUBTITLING:
        return Decided(requested, [&] { OnSubtitle(); });
    case ES_TYPE_TELETEXT:
        return Decided(requested, [&] { OnTeletext(); });
    case ES_TYPE_SPLICE_INFO:
        return Decided(requested, [&] { OnSpliceInfo(); });
    case ES_TYPE_STREAM_TYPE_90:
        return Decided(requested, [&] { OnPGS(); });
    default:
        break;
    }
    // The types above are settled even with nothing buffered; padding and private_stream_2 below
    // need at least one byte to show that the stream is really there.
    if (m_Buffer.GetDataSize() == 0)
        return;
    if (requested == ES_TYPE_PADDING)
        return Decided(requested, [] {});
    if (requested == ES_TYPE_PRIVATE_2)
        return Decided(requested, [&] { OnPrivateStream2(); });

    const BYTE* bytes = m_Buffer.GetReadPtr();
    const UINT32 size = m_Buffer.GetDataSize();
    if (requested == ES_TYPE_MPEG_AUDIO)
    {
        if (m_AES.Detect(bytes, size, false))
            Decided(ES_TYPE_MPEG_AUDIO, [&] { OnAudio(m_AES); });
        // Only a first frame inside the bytes moves the buffer on.
        const BYTE* first = m_AES.GetFirstFrame();
        // The upper bound matters because DropBefore limits a position past the end to the write
        // position and would empty the buffer. With 400 bytes buffered, a frame at offset 120
        // leaves 280, and one at offset 400 leaves all 400.
        if (first != nullptr && first >= bytes && first < bytes + size)
            DropBefore(first);
        return;
    }

    // Program, system and PVA streams: the stream_id alone chose the hint.
    if (!m_StreamKey.IsPIDKey())
    {
        if (requested == ES_TYPE_AUDIO_DETECT)
        {
            if (m_AES.Detect(bytes, size, false))
                return Decided(ES_TYPE_MPEG_AUDIO, [&] { OnAudio(m_AES); });
            if (m_AAC.Detect(bytes, size, true))
                return Decided(ES_TYPE_AAC_ADTS, [&] { OnAAC(m_AAC); });
            return;
        }
        if (requested == ES_TYPE_PRIVATE_1)
        {
            // Frames right at the payload start, with no sub-stream header before them. Once a payload began
            // with a sub-stream id the bytes are sub-stream packets: a run of AC-3 frames inside one of them
            // is that sub-stream's, not the whole stream's.
            if (!m_mapPrivate.empty())
                return;
            if (m_AC3.Detect(bytes, size, true))
                return Decided(ES_TYPE_AC3, [&] { OnTrueHD(m_AC3); });
            if (m_DTS.Detect(bytes, size, true))
                return Decided(ES_TYPE_DTS, [&] { OnDTSOwnKey(m_DTS); });
            return;
        }
    }

    switch (requested)
    {
    case ES_TYPE_AAC_ADTS:
        if (m_AAC.Detect(bytes, size, true))
            Decided(ES_TYPE_AAC_ADTS, [&] { OnAAC(m_AAC); });
        // Runs after a miss as well: bytes before the detector's position are given up, so the
        // next try starts there with more data behind it. A null position keeps everything.
        DropBefore(m_AAC.GetFirstFrame());
        break;
    case ES_TYPE_AC3:
    case ES_TYPE_AC3_VARIANT:
        if (m_AC3.Detect(bytes, size, false))
        {
            // The kind is set before the callback receives the descriptor. Both requests are
            // recorded as ES_TYPE_AC3, so only this kind still tells them apart.
            m_AC3.SetStreamKind(requested == ES_TYPE_AC3_VARIANT ? SPL_AC3::AC3StreamDescriptor::kKindTrueHD
                                                                 : SPL_AC3::AC3StreamDescriptor::kKindAC3);
            Decided(ES_TYPE_AC3, [&] { OnTrueHD(m_AC3); });
        }
        break;
    case ES_TYPE_DTS:
        if (m_DTS.Detect(bytes, size, true))
            Decided(ES_TYPE_DTS, [&] { OnDTSOwnKey(m_DTS); });
        break;
    case ES_TYPE_DTS_86:
        if (m_DTS.Detect(bytes, size, false))
        {
            m_DTS.SetDTSHD(true);
            Decided(ES_TYPE_DTS_86, [&] { OnDTSOwnKey(m_DTS); });
        }
        break;
    case ES_TYPE_VIDEO_DETECT:
        if (m_StreamKey.IsPIDKey() || IsMPEGVideoStreamId(m_StreamKey.m_bStreamId))
            DecideVideo(force);
        break;
    case ES_TYPE_MPEG_VIDEO:
        if (m_VES.Detect(bytes, size))
            Decided(ES_TYPE_MPEG_VIDEO, [&] { OnVideo(m_VES); });
        DropBefore(m_VES.GetPosition());
        break;
    case ES_TYPE_H264:
        if (m_H264.Detect(bytes, size, force, true))
            Decided(ES_TYPE_H264, [&] { OnH264(m_H264); });
        DropBefore(m_H264.GetConfigPosition());
        break;
    case ES_TYPE_MPEG4_VISUAL:
        if (m_MPEG4.Detect(bytes, size, true))
            Decided(ES_TYPE_MPEG4_VISUAL, [&] { OnMPEG4(m_MPEG4); });
        DropBefore(m_MPEG4.GetPosition());
        break;
    case ES_TYPE_VC1:
        if (m_VC1.Detect(bytes, size))
            Decided(ES_TYPE_VC1, [&] { OnVC1(m_VC1); });
        DropBefore(m_VC1.GetPosition());
        break;
    case ES_TYPE_HEVC:
        if (m_HEVC.Detect(bytes, size))
            Decided(ES_TYPE_HEVC, [&] { OnHEVC(m_HEVC); });
        break;
    default:
        break;
    }
}

bool DetectStreams::Detect(bool force)
{
    if (m_dwDecidedType == ES_TYPE_NONE)
        Decide(force);
    if (m_dwRequestedType == ES_TYPE_PRIVATE_1)
    {
        bool all = true;
        // Every sub-stream gets its try, even after one has failed. A single undecided one makes
        // the answer false, although another may already have set m_dwDecidedType to
        // ES_TYPE_PRIVATE_1. With no sub-streams all stays true and the type alone answers, so a
        // stream given up as ES_TYPE_PRIVATE_1_UNKNOWN counts as detected.
        for (auto& entry : m_mapPrivate)
        {
            entry.second->Decide();
            all = all && entry.second->IsDecided();
        }
        if (!all)
            return false;
    }
    return m_dwDecidedType != ES_TYPE_NONE;
}
} // namespace SPL
