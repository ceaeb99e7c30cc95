/*
 * Routes VC-1 header events through Dispatch to one handler per header kind. Each handler passes
 * its own state value to OnTyped with a one-byte skip.
 */
#include "streamlib/formats/vc1/VC1Stream.h"

namespace SPL_VC1
{
bool VC1Stream::OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    // Calls through these pointers stay virtual, so overrides in derived streams are reached.
    return Dispatch(this, event, info, &VC1Stream::OnVC1HdrEntryPoint, &VC1Stream::OnVC1HdrPictureLayer,
                    &VC1Stream::OnVC1HdrSequenceLayer);
}

bool VC1Stream::OnVC1HdrEntryPoint(VC1EventEntryPoint* event, UINT32* skip)
{
    return OnTyped(VC1_STATE_ENTRY_POINT, event, skip, SKIP);
}

bool VC1Stream::OnVC1HdrPictureLayer(VC1EventPictureLayer* event, UINT32* skip)
{
    return OnTyped(VC1_STATE_PICTURE_LAYER, event, skip, SKIP);
}

bool VC1Stream::OnVC1HdrSequenceLayer(VC1EventSequenceLayer* event, UINT32* skip)
{
    return OnTyped(VC1_STATE_SEQUENCE_LAYER, event, skip, SKIP);
}
} // namespace SPL_VC1
