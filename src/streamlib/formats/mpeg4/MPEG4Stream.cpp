/*
 * Routes each parsed header event to the handler for its type, and each handler passes it to
 * OnTyped with its own state. All of them use the same one-byte skip, so a unit starting at offset
 * 100 lets the scan go on at 101.
 */
#include "streamlib/formats/mpeg4/MPEG4Stream.h"

namespace SPL_MPEG4
{
bool MPEG4Stream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    // These pointers name virtual methods, so a derived stream's override is the one that runs.
    return Dispatch(this, event, info, &MPEG4Stream::OnMPEG4HdrUD, &MPEG4Stream::OnMPEG4HdrGOV,
                    &MPEG4Stream::OnMPEG4HdrVidObj, &MPEG4Stream::OnMPEG4HdrVidObjLayer,
                    &MPEG4Stream::OnMPEG4HdrVidObjPlane, &MPEG4Stream::OnMPEG4HdrVisObjStart,
                    &MPEG4Stream::OnMPEG4HdrVisObjSeqStart);
}

bool MPEG4Stream::OnMPEG4HdrUD(MPEG4EventUD* event, UINT32* skip)
{
    return OnTyped(MPEG4_STATE_UD, event, skip, SKIP);
}

bool MPEG4Stream::OnMPEG4HdrGOV(MPEG4EventGOV* event, UINT32* skip)
{
    return OnTyped(MPEG4_STATE_GOV, event, skip, SKIP);
}

bool MPEG4Stream::OnMPEG4HdrVidObj(MPEG4EventVidObj* event, UINT32* skip)
{
    return OnTyped(MPEG4_STATE_VID_OBJ, event, skip, SKIP);
}

bool MPEG4Stream::OnMPEG4HdrVidObjLayer(MPEG4EventVidObjLayer* event, UINT32* skip)
{
    // The event points at the consumer's current layer, which the next VOL that reads overwrites.
    return OnTyped(MPEG4_STATE_VID_OBJ_LAYER, event, skip, SKIP);
}

bool MPEG4Stream::OnMPEG4HdrVidObjPlane(MPEG4EventVidObjPlane* event, UINT32* skip)
{
    // The consumer makes this event for coded VOPs only.
    return OnTyped(MPEG4_STATE_VID_OBJ_PLANE, event, skip, SKIP);
}

bool MPEG4Stream::OnMPEG4HdrVisObjStart(MPEG4EventVisObjStart* event, UINT32* skip)
{
    return OnTyped(MPEG4_STATE_VIS_OBJ_START, event, skip, SKIP);
}

bool MPEG4Stream::OnMPEG4HdrVisObjSeqStart(MPEG4EventVisObjSeqStart* event, UINT32* skip)
{
    return OnTyped(MPEG4_STATE_VIS_OBJ_SEQ_START, event, skip, SKIP);
}
} // namespace SPL_MPEG4
