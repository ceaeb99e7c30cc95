// The MPEG-4 Part 2 visual elementary stream: one state per header kind, published to its listeners.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"

namespace SPL_MPEG4
{
enum E_MPEG4StreamState : UINT32
{
    MPEG4_STATE_UD = 0,
    MPEG4_STATE_GOV = 1,
    MPEG4_STATE_VID_OBJ = 2,
    MPEG4_STATE_VID_OBJ_LAYER = 3,
    MPEG4_STATE_VID_OBJ_PLANE = 4,
    MPEG4_STATE_VIS_OBJ_START = 5,
    MPEG4_STATE_VIS_OBJ_SEQ_START = 6,
};

class MPEG4Stream : public SPL::BaseESStream<E_MPEG4StreamState>
{
public:
    // The scan resumes one byte after the unit's start.
    static constexpr UINT32 SKIP = 1;

    MPEG4Stream() = default;
    MPEG4Stream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor)
    {
    }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Each sets its state with the event as current event, tells the listeners, skips one byte and answers
    // true; the demultiplexer's streams override them.
    virtual bool OnMPEG4HdrUD(MPEG4EventUD* event, UINT32* skip);
    virtual bool OnMPEG4HdrGOV(MPEG4EventGOV* event, UINT32* skip);
    virtual bool OnMPEG4HdrVidObj(MPEG4EventVidObj* event, UINT32* skip);
    virtual bool OnMPEG4HdrVidObjLayer(MPEG4EventVidObjLayer* event, UINT32* skip);
    virtual bool OnMPEG4HdrVidObjPlane(MPEG4EventVidObjPlane* event, UINT32* skip);
    virtual bool OnMPEG4HdrVisObjStart(MPEG4EventVisObjStart* event, UINT32* skip);
    virtual bool OnMPEG4HdrVisObjSeqStart(MPEG4EventVisObjSeqStart* event, UINT32* skip);
};
} // namespace SPL_MPEG4
