// The HEVC elementary stream: one state per header kind, published to its listeners.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/formats/hevc/HEVCParserConsumer.h"

namespace SPL_HEVC
{
enum EHEVCStreamState : UINT32
{
    HEVC_STATE_SPS = 0,
    HEVC_STATE_VPS = 1,
    HEVC_STATE_PPS = 2,
    HEVC_STATE_SLICE = 3,
    HEVC_STATE_ACCESS_UD = 4,
    HEVC_STATE_SEI = 5,
};

class HEVCStream : public SPL::BaseESStream<EHEVCStreamState>
{
public:
    HEVCStream() = default;
    HEVCStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor)
    {
    }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Each sets its state with the event as current event, tells the listeners, skips the unit's start code
    // and answers true; the demultiplexer's streams override them.
    virtual bool OnHEVCHdrVPS(HEVCEventVPS* event, UINT32* skip);
    virtual bool OnHEVCHdrSPS(HEVCEventSPS* event, UINT32* skip);
    virtual bool OnHEVCHdrPPS(HEVCEventPPS* event, UINT32* skip);
    virtual bool OnHEVCHdrSlice(HEVCEventSlice* event, UINT32* skip);
    virtual bool OnHEVCHdrAccessUD(HEVCEventAccessUD* event, UINT32* skip);
    virtual bool OnHEVCHdrSEI(HEVCEventSEI* event, UINT32* skip);
};
} // namespace SPL_HEVC
