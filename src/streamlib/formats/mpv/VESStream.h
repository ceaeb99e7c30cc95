// The MPEG-1/2 video elementary stream: one state per header kind, published to its listeners.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseESStream.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"

namespace SPL_VES
{
enum E_VESStreamState : UINT32
{
    VES_STATE_SEQ_HDR = 0,
    VES_STATE_SEQ_EXT = 1,
    VES_STATE_GOP = 2,
    VES_STATE_PICTURE_HDR = 3,
    VES_STATE_PICTURE_CODING_EXT = 4,
    VES_STATE_SEQ_DISPLAY_EXT = 5,
    VES_STATE_USER_DATA = 6,
};

class VESStream : public SPL::BaseESStream<E_VESStreamState>
{
public:
    // The parser moves one byte on after a unit start.
    static constexpr UINT32 SKIP = 1;

    VESStream() = default;
    VESStream(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor) : BaseESStream(key, descriptor) {}

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Each sets its state with the event as current event, tells the listeners, skips one byte and answers
    // true; the demultiplexer's streams override them.
    virtual bool OnVESSeqHdr(VESEventSeqHdr* event, UINT32* skip);
    virtual bool OnVESSeqExt(VESEventSeqExt* event, UINT32* skip);
    virtual bool OnVESGop(VESEventGop* event, UINT32* skip);
    virtual bool OnVESPictureHdr(VESEventPictureHdr* event, UINT32* skip);
    virtual bool OnVESPictureCodingExt(VESEventPictureCodingExt* event, UINT32* skip);
    virtual bool OnVESHdrSeqDisplayExt(VESEventSeqDisplayExt* event, UINT32* skip);
    virtual bool OnVESHdrUserData(VESEventUserData* event, UINT32* skip);
};
} // namespace SPL_VES
