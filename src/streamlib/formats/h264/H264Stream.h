// The H.264 elementary stream: one state per header kind, published to its listeners.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"

namespace SPL_H264
{
enum E_H264StreamState : UINT32
{
    H264_STATE_SPS = 0,
    H264_STATE_PPS = 1,
    H264_STATE_SEI = 2,
    H264_STATE_SLICE = 3,
    H264_STATE_ACCESS_UD = 4,
    H264_STATE_FILLER = 5,
    H264_STATE_SUBSET_SPS = 6,
    H264_STATE_SLICE_EXT = 7,
    H264_STATE_NAL_PREV = 8,
};

class H264Stream : public SPL::BaseESStream<E_H264StreamState>
{
public:
    H264Stream() = default;
    H264Stream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor)
    {
    }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Each sets its state with the event as current event, tells the listeners, skips the unit's start code
    // (none for a length-prefixed unit) and answers true; the demultiplexer's streams override them.
    virtual bool OnH264HdrSeqParSet(H264EventSeqParSet* event, UINT32* skip);
    virtual bool OnH264HdrPictParSet(H264EventPictParSet* event, UINT32* skip);
    virtual bool OnH264HdrSEI(H264EventSEI* event, UINT32* skip);
    virtual bool OnH264HdrSlice(H264EventSlice* event, UINT32* skip);
    virtual bool OnH264HdrAccessUD(H264EventAccessUD* event, UINT32* skip);
    virtual bool OnH264HdrFiller(H264EventFiller* event, UINT32* skip);
    virtual bool OnH264HdrSubSetSPS(H264EventSubSetSPS* event, UINT32* skip);
    virtual bool OnH264HdrSliceExt(H264EventSliceExt* event, UINT32* skip);
    virtual bool OnH264HdrNalPrev(H264EventNalPrev* event, UINT32* skip);
};
} // namespace SPL_H264
