/*
 * Routes each parsed HEVC event to the handler for its header kind. OnEvent gives Dispatch the six
 * handlers, and each one calls OnTyped with its own state, the event, the caller's skip counter
 * and the start-code length from the event's header.
 */
#include "streamlib/formats/hevc/HEVCStream.h"

#include "streamlib/Logging.h"

namespace SPL_HEVC
{
namespace
{
// An event without a header counts as having a start code of length 0.
template <class H> UINT32 StartCodeOf(SPL::BaseEventParser<H>* event)
{
    return event->GetHeader() != nullptr ? event->GetHeader()->m_cbStartCode : 0;
}
} // namespace

bool HEVCStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    // The handlers are virtual, so a call through these member pointers reaches the override of
    // the object's actual class.
    return Dispatch(this, event, info, &HEVCStream::OnHEVCHdrSPS, &HEVCStream::OnHEVCHdrVPS, &HEVCStream::OnHEVCHdrPPS,
                    &HEVCStream::OnHEVCHdrSlice, &HEVCStream::OnHEVCHdrAccessUD, &HEVCStream::OnHEVCHdrSEI);
}

bool HEVCStream::OnHEVCHdrVPS(HEVCEventVPS* event, UINT32* skip)
{
    return OnTyped(HEVC_STATE_VPS, event, skip, StartCodeOf(event));
}

bool HEVCStream::OnHEVCHdrSPS(HEVCEventSPS* event, UINT32* skip)
{
    return OnTyped(HEVC_STATE_SPS, event, skip, StartCodeOf(event));
}

bool HEVCStream::OnHEVCHdrPPS(HEVCEventPPS* event, UINT32* skip)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"HEVCStream::OnHEVCHdrPPS in");
    // The answer is held so that the closing trace is written after OnTyped has returned.
    const bool answer = OnTyped(HEVC_STATE_PPS, event, skip, StartCodeOf(event));
    SPL_LOG(Logging::CAT_TRACE, 1, L"HEVCStream::OnHEVCHdrPPS out");
    return answer;
}

bool HEVCStream::OnHEVCHdrSlice(HEVCEventSlice* event, UINT32* skip)
{
    return OnTyped(HEVC_STATE_SLICE, event, skip, StartCodeOf(event));
}

bool HEVCStream::OnHEVCHdrAccessUD(HEVCEventAccessUD* event, UINT32* skip)
{
    return OnTyped(HEVC_STATE_ACCESS_UD, event, skip, StartCodeOf(event));
}

bool HEVCStream::OnHEVCHdrSEI(HEVCEventSEI* event, UINT32* skip)
{
    return OnTyped(HEVC_STATE_SEI, event, skip, StartCodeOf(event));
}
} // namespace SPL_HEVC
