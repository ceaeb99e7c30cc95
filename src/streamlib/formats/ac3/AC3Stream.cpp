/*
 * Passes header events through Dispatch to OnAC3Hdr, which gives OnTyped the frame size read from
 * that header.
 */
#include "streamlib/formats/ac3/AC3Stream.h"

namespace SPL_AC3
{
bool AC3Stream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    return Dispatch(this, event, info, &AC3Stream::OnAC3Hdr);
}

bool AC3Stream::OnAC3Hdr(SPL::BaseEventParser<AC3Hdr>* event, UINT32* skip)
{
    return OnTyped(AC3_STATE_HEADER, event, skip, event->GetHeader()->GetFrameSize());
}
} // namespace SPL_AC3
