/*
 * Dispatch passes picture events to the virtual OnH263HdrPicture, so a derived stream can change
 * their handling without overriding OnEvent.
 */
#include "streamlib/formats/h263/H263Stream.h"

namespace SPL_H263
{
bool H263Stream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    return Dispatch(this, event, info, &H263Stream::OnH263HdrPicture);
}

bool H263Stream::OnH263HdrPicture(H263EventPicture* event, UINT32* skip)
{
    return OnTyped(H263_STATE_PICTURE, event, skip, SKIP);
}
} // namespace SPL_H263
