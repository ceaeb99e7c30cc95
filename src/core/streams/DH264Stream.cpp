/*
 * Passes H.264 units on and gives pictures a time counted in frame durations, not read from the
 * stream. The SPS, from Init's descriptor or from the stream itself, sets the duration, and each
 * slice that opens a new picture moves the clock in OnH264HdrSlice.
 */
#include "core/streams/DH264Stream.h"

#include <algorithm>

namespace DMX::STREAMS
{
HRESULT DH264Stream::Init(IDataDispatcher* factory, const SPL_H264::H264StreamDescriptor* descriptor)
{
    if (descriptor != nullptr)
    {
        m_SPS = descriptor->m_SPS;
        m_PPS = descriptor->m_PPS;
        SetFrameDuration(m_SPS);
    }
    return CreateOutput(factory, NAME, descriptor, E_VIDEO);
}

void DH264Stream::Reset()
{
    DBareStream::Reset();
    // The parameter sets and the frame duration are kept, so the clock can run again from 0
    // without a new SPS.
    m_llClockBase = 0;
    m_llClockOffset = 0;
    m_bBSlicesSeen = 0;
    m_State.Reset();
}

void DH264Stream::SetFrameDuration(const SPL_H264::H264HdrSeqParSet& sps)
{
    // Clamped before the cast so that a negative or oversized value cannot wrap.
    m_dwFrameDuration = static_cast<UINT32>(std::clamp<LONGLONG>(sps.GetTimePerFrame(), 0, 0xFFFFFFFF));
}

bool DH264Stream::OnH264HdrSeqParSet(SPL_H264::H264EventSeqParSet* event, UINT32*)
{
    m_SPS = *event->GetHeader();
    SetFrameDuration(m_SPS);
    return DeliverUnit(event);
}

bool DH264Stream::OnH264HdrPictParSet(SPL_H264::H264EventPictParSet* event, UINT32*)
{
    m_PPS = *event->GetHeader();
    return DeliverUnit(event);
}

bool DH264Stream::OnH264HdrSEI(SPL_H264::H264EventSEI* event, UINT32*)
{
    return DeliverUnit(event);
}

bool DH264Stream::OnH264HdrAccessUD(SPL_H264::H264EventAccessUD* event, UINT32*)
{
    return DeliverUnit(event);
}

bool DH264Stream::OnH264HdrFiller(SPL_H264::H264EventFiller* event, UINT32*)
{
    return DeliverUnit(event);
}

bool DH264Stream::OnH264HdrSlice(SPL_H264::H264EventSlice* event, UINT32*)
{
    const SPL_H264::H264HdrSlice& slice = *event->GetHeader();
    m_State.AddSlice(slice);
    if (m_State.IsNewFrame())
    {
        if (slice.IsBSlice())
            m_bBSlicesSeen = 1;
        m_llClockOffset += m_dwFrameDuration;
        m_bHasTime = 0;
        m_rtPending = m_llClockBase + m_llClockOffset;
        // Before the first B picture the pictures come in display order; after it only an I or SI picture is
        // known to be shown after every picture sent before it.
        if (slice.IsISlice() || m_bBSlicesSeen == 0)
        {
            m_bHasTime = 1;
            m_llClockBase += m_llClockOffset;
            m_llClockOffset = 0;
            m_rtPending = m_llClockBase;
        }
    }
    return DeliverUnit(event);
}
} // namespace DMX::STREAMS
