/*
 * Derives a running display time from the headers that the inner parser finds in MPEG video. The
 * inner stream passes header events to the template, which sums up picture durations; a time stamp
 * in the payload moves that sum into the calculated time and starts a new one. A picture header
 * must come before its coding extension, which only corrects what the header added.
 */
#include "core/streams/DStreamVES.h"

namespace DMX::STREAMS
{
// m_pNotify is null until the template's constructor sets it; the event is answered the same way
// without a listener.
bool DStreamVESHelper::OnVESSeqHdr(SPL_VES::VESEventSeqHdr* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnSeqHdr(event);
    *skip = SKIP;
    return true;
}

bool DStreamVESHelper::OnVESSeqExt(SPL_VES::VESEventSeqExt* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnSeqExt(event);
    *skip = SKIP;
    return true;
}

bool DStreamVESHelper::OnVESPictureHdr(SPL_VES::VESEventPictureHdr* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnPictureHdr(event);
    *skip = SKIP;
    return true;
}

bool DStreamVESHelper::OnVESPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnPictureCodingExt(event);
    *skip = SKIP;
    return true;
}

template <class Carrier> void DStreamVES<Carrier>::OnSeqHdr(SPL_VES::VESEventSeqHdr* event)
{
    // Kept in 32 bits.
    m_llFrameDuration = static_cast<LONGLONG>(static_cast<UINT32>(event->GetHeader()->m_llFrameDuration));
}

template <class Carrier> void DStreamVES<Carrier>::OnSeqExt(SPL_VES::VESEventSeqExt* event)
{
    m_bProgressiveSequence = event->GetHeader()->progressive_sequence != 0 ? 1 : 0;
}

template <class Carrier> void DStreamVES<Carrier>::OnPayloadTimeStamp()
{
    m_bPTSSeen = 1;
    // The sum covers the pictures before this time stamp, so it is added before it is cleared.
    this->SetCalculatedTime(this->CalculatedTime() + m_llAccumulated);
    m_llAccumulated = 0;
}

template <class Carrier> void DStreamVES<Carrier>::OnPictureHdr(SPL_VES::VESEventPictureHdr* event)
{
    const INT32 t = static_cast<INT32>(event->GetHeader()->temporal_reference);
    // Only the first picture after a time stamp sets the base. With t = 2 and a duration of 400000
    // the time moves on by 800000; B pictures 0 and 1 then lie below the base and add nothing,
    // since the shift covers them.
    if (m_bPTSSeen != 0)
    {
        m_bPTSSeen = 0;
        m_iBaseTemporalReference = t;
        // ISO/IEC 13818-2 6.3.9: a picture sent ahead of the one or two B pictures shown before it.
        if (t == 1 || t == 2)
            this->SetCalculatedTime(this->CalculatedTime() + t * m_llFrameDuration);
    }
    m_iTemporalReference = t;
    if (t >= m_iBaseTemporalReference)
        m_llAccumulated += m_llFrameDuration;
}

template <class Carrier> void DStreamVES<Carrier>::OnPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event)
{
    // A picture that OnPictureHdr did not count gets no correction either.
    if (m_iTemporalReference < m_iBaseTemporalReference)
        return;
    const SPL_VES::VESPictureCodingExt& ext = *event->GetHeader();
    const LONGLONG f = static_cast<INT32>(m_llFrameDuration);
    // ISO/IEC 13818-2 6.3.10: repeat_first_field shows a frame of a progressive sequence two or three times, a
    // progressive frame of an interlaced one for three fields.
    LONGLONG shown = f;
    if (ext.progressive_frame != 0 && ext.repeat_first_field != 0)
    {
        if (m_bProgressiveSequence != 0)
            shown = ext.top_field_first != 0 ? 3 * f : 2 * f;
        else
            shown = static_cast<LONGLONG>(static_cast<double>(f) * 1.5);
    }
    // One duration is already in the sum: with 400000, three showings add 800000 more, three
    // fields 200000.
    m_llAccumulated += shown - m_llFrameDuration;
}

template <class Carrier> void DStreamVES<Carrier>::ResetClock()
{
    m_bProgressiveSequence = 0;
    m_llFrameDuration = DEFAULT_FRAME_DURATION;
    m_bPTSSeen = 0;
    m_iTemporalReference = 0;
    m_iBaseTemporalReference = 0;
    m_llAccumulated = 0;
}

// The member templates are defined only here, so a further carrier needs its own instantiation.
template class DStreamVES<DPSPESStream>;
template class DStreamVES<DSSESStream>;
template class DStreamVES<DStreamEPVA>;
} // namespace DMX::STREAMS
