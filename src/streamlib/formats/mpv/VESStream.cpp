/*
 * Routes each video header event to the handler for its kind. OnEvent gives Dispatch the seven
 * handlers, and each one differs only in the event type it takes and the state value it hands to
 * OnTyped, along with a skip of one byte.
 */
#include "streamlib/formats/mpv/VESStream.h"

namespace SPL_VES
{
bool VESStream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    // These pointers name virtual methods, so a call through them reaches a derived class's
    // override. A new header kind needs its handler in this list too.
    return Dispatch(this, event, info, &VESStream::OnVESSeqHdr, &VESStream::OnVESSeqExt, &VESStream::OnVESGop,
                    &VESStream::OnVESPictureHdr, &VESStream::OnVESPictureCodingExt, &VESStream::OnVESHdrSeqDisplayExt,
                    &VESStream::OnVESHdrUserData);
}

bool VESStream::OnVESSeqHdr(VESEventSeqHdr* event, UINT32* skip)
{
    return OnTyped(VES_STATE_SEQ_HDR, event, skip, SKIP);
}

bool VESStream::OnVESSeqExt(VESEventSeqExt* event, UINT32* skip)
{
    return OnTyped(VES_STATE_SEQ_EXT, event, skip, SKIP);
}

bool VESStream::OnVESGop(VESEventGop* event, UINT32* skip)
{
    return OnTyped(VES_STATE_GOP, event, skip, SKIP);
}

bool VESStream::OnVESPictureHdr(VESEventPictureHdr* event, UINT32* skip)
{
    return OnTyped(VES_STATE_PICTURE_HDR, event, skip, SKIP);
}

bool VESStream::OnVESPictureCodingExt(VESEventPictureCodingExt* event, UINT32* skip)
{
    return OnTyped(VES_STATE_PICTURE_CODING_EXT, event, skip, SKIP);
}

bool VESStream::OnVESHdrSeqDisplayExt(VESEventSeqDisplayExt* event, UINT32* skip)
{
    return OnTyped(VES_STATE_SEQ_DISPLAY_EXT, event, skip, SKIP);
}

bool VESStream::OnVESHdrUserData(VESEventUserData* event, UINT32* skip)
{
    return OnTyped(VES_STATE_USER_DATA, event, skip, SKIP);
}
} // namespace SPL_VES
