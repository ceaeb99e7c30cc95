/*
 * Keeps a frame clock beside the library's video parser, which takes each event first. Sequence
 * headers, GOPs and pictures are then handed to DeliverUnit, while the two extensions only change
 * state that later pictures use. A picture header adds the duration of the picture before it,
 * because a picture's own duration is known only once its coding extension has followed.
 */
#include "core/streams/DVESStream.h"

#include <algorithm>

namespace DMX::STREAMS
{
namespace
{
// A frame duration of the header record, held in 32 bits as the stream keeps it.
UINT32 FrameDurationOf(const SPL_VES::VESSeqHdr& header)
{
    return static_cast<UINT32>(std::clamp<LONGLONG>(header.m_llFrameDuration, 0, 0xFFFFFFFF));
}
} // namespace

HRESULT DVESStream::Init(IDataDispatcher* factory, const SPL_VES::VESStreamDetector* descriptor)
{
    if (descriptor != nullptr)
        m_dwFrameDuration = FrameDurationOf(descriptor->m_SeqHdr);
    return CreateOutput(factory, NAME, descriptor, E_VIDEO);
}

void DVESStream::Reset()
{
    DBareStream::Reset();
    m_llClockBase = 0;
    m_llClockOffset = 0;
    m_bProgressiveSequence = 0;
    m_dwPictureDuration = m_dwFrameDuration;
}

bool DVESStream::OnVESSeqHdr(SPL_VES::VESEventSeqHdr* event, UINT32* skip)
{
    VESStream::OnVESSeqHdr(event, skip);
    // m_dwPictureDuration is left alone, so the picture before this header is still counted with
    // its old duration.
    m_dwFrameDuration = FrameDurationOf(*event->GetHeader());
    return DeliverUnit(event);
}

bool DVESStream::OnVESSeqExt(SPL_VES::VESEventSeqExt* event, UINT32* skip)
{
    VESStream::OnVESSeqExt(event, skip);
    m_bProgressiveSequence = event->GetHeader()->progressive_sequence;
    return true;
}

bool DVESStream::OnVESGop(SPL_VES::VESEventGop* event, UINT32* skip)
{
    VESStream::OnVESGop(event, skip);
    return DeliverUnit(event);
}

bool DVESStream::OnVESPictureHdr(SPL_VES::VESEventPictureHdr* event, UINT32* skip)
{
    VESStream::OnVESPictureHdr(event, skip);
    const SPL_VES::VESPictureHdr& picture = *event->GetHeader();
    m_llClockOffset += m_dwPictureDuration;
    m_bHasTime = 0;
    m_rtPending = m_llClockBase + m_llClockOffset;
    if (picture.picture_coding_type == SPL_VES::VESPictureHdr::PICTURE_I)
    {
        // ISO/IEC 13818-2 6.3.9: an I picture sent ahead of the one or two B pictures that precede it in display
        // order is shown that many frames later.
        const LONGLONG t = picture.temporal_reference;
        const bool ahead = t == 1 || t == 2;
        if (ahead)
            m_llClockOffset += t * m_dwFrameDuration;
        m_llClockBase += m_llClockOffset;
        m_llClockOffset = ahead ? -t * static_cast<LONGLONG>(m_dwFrameDuration) : 0;
        m_rtPending = m_llClockBase;
        m_bHasTime = 1;
    }
    m_dwPictureDuration = m_dwFrameDuration;
    return DeliverUnit(event);
}

bool DVESStream::OnVESPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event, UINT32* skip)
{
    VESStream::OnVESPictureCodingExt(event, skip);
    const SPL_VES::VESPictureCodingExt& ext = *event->GetHeader();
    m_dwPictureDuration = m_dwFrameDuration;
    // ISO/IEC 13818-2 6.3.10: the display durations that repeat_first_field gives a picture.
    if (ext.repeat_first_field != 0 && ext.progressive_frame != 0)
    {
        const UINT64 fd = m_dwFrameDuration;
        // For a frame duration of 40 this gives 60 in an interlaced sequence, and 120 or 80 in a
        // progressive one. The 64-bit type keeps 3 * fd from overflowing before the cap.
        const UINT64 duration = m_bProgressiveSequence == 0 ? fd * 3 / 2 : (ext.top_field_first != 0 ? 3 * fd : 2 * fd);
        m_dwPictureDuration = static_cast<UINT32>(std::min<UINT64>(duration, 0xFFFFFFFF));
    }
    return true;
}
} // namespace DMX::STREAMS
