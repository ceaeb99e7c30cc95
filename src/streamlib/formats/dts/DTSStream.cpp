/*
 * Dispatch hands a DTS header event to OnDTSHdr, which gives OnTyped the header state and a
 * four-byte skip.
 */
#include "streamlib/formats/dts/DTSStream.h"

namespace SPL_DTS
{
bool DTSStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    return Dispatch(this, event, info, &DTSStream::OnDTSHdr);
}

bool DTSStream::OnDTSHdr(SPL::BaseEventParser<DTSHdr>* event, UINT32* skip)
{
    return OnTyped(DTS_STATE_HEADER, event, skip, kSkip);
}
} // namespace SPL_DTS
