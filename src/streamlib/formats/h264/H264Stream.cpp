/*
 * Turns each H.264 header event into a state change of the stream. OnEvent hands the event to the
 * handler for its header kind, and that handler passes OnTyped the matching state, the event and
 * the start code length to skip. The handlers differ only in the state they name.
 */
#include "streamlib/formats/h264/H264Stream.h"

namespace SPL_H264
{
namespace
{
// The event must not be null, but its header may be: that gives 0, as for a length-prefixed unit,
// so no start code is skipped.
template <class H>
UINT32 StartCodeOf(SPL::BaseEventParser<H>* event)
{
    return event->GetHeader() != nullptr ? event->GetHeader()->m_cbStartCode : 0;
}
} // namespace

bool H264Stream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    // The handlers are virtual, so calling through these member pointers reaches a derived
    // stream's override.
    return Dispatch(this, event, info, &H264Stream::OnH264HdrSeqParSet, &H264Stream::OnH264HdrPictParSet,
                    &H264Stream::OnH264HdrSEI, &H264Stream::OnH264HdrSlice, &H264Stream::OnH264HdrAccessUD,
                    &H264Stream::OnH264HdrFiller, &H264Stream::OnH264HdrSubSetSPS, &H264Stream::OnH264HdrSliceExt,
                    &H264Stream::OnH264HdrNalPrev);
}

bool H264Stream::OnH264HdrSeqParSet(H264EventSeqParSet* event, UINT32* skip)
{
    return OnTyped(H264_STATE_SPS, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrPictParSet(H264EventPictParSet* event, UINT32* skip)
{
    return OnTyped(H264_STATE_PPS, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrSEI(H264EventSEI* event, UINT32* skip)
{
    return OnTyped(H264_STATE_SEI, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrSlice(H264EventSlice* event, UINT32* skip)
{
    return OnTyped(H264_STATE_SLICE, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrAccessUD(H264EventAccessUD* event, UINT32* skip)
{
    return OnTyped(H264_STATE_ACCESS_UD, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrFiller(H264EventFiller* event, UINT32* skip)
{
    return OnTyped(H264_STATE_FILLER, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrSubSetSPS(H264EventSubSetSPS* event, UINT32* skip)
{
    return OnTyped(H264_STATE_SUBSET_SPS, event, skip, StartCodeOf(event));
}

// Extension slices have their own state, so listeners can tell them from H264_STATE_SLICE.
bool H264Stream::OnH264HdrSliceExt(H264EventSliceExt* event, UINT32* skip)
{
    return OnTyped(H264_STATE_SLICE_EXT, event, skip, StartCodeOf(event));
}

bool H264Stream::OnH264HdrNalPrev(H264EventNalPrev* event, UINT32* skip)
{
    return OnTyped(H264_STATE_NAL_PREV, event, skip, StartCodeOf(event));
}
} // namespace SPL_H264
