/*
 * Routes header events to OnAESHdr, which publishes each one and passes its frame size as the
 * distance to skip.
 */
#include "streamlib/formats/mpa/AESStream.h"

namespace SPL_AES
{
bool AESStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    return Dispatch(this, event, info, &AESStream::OnAESHdr);
}

bool AESStream::OnAESHdr(SPL::BaseEventParser<AESHdr>* event, UINT32* skip)
{
    return OnTyped(AES_STATE_HEADER, event, skip, event->GetHeader()->GetFrameSize());
}
} // namespace SPL_AES
