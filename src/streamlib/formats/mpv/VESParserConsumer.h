// Turns each start-code unit of MPEG-1/2 video into the event of the header it reads as.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/mpv/VESGop.h"
#include "streamlib/formats/mpv/VESHdrSeqDisplayExt.h"
#include "streamlib/formats/mpv/VESHdrUserData.h"
#include "streamlib/formats/mpv/VESPictureCodingExt.h"
#include "streamlib/formats/mpv/VESPictureHdr.h"
#include "streamlib/formats/mpv/VESSeqExt.h"
#include "streamlib/formats/mpv/VESSeqHdr.h"

namespace SPL_VES
{
using VESEventSeqHdr = SPL::BaseEventParser<VESSeqHdr>;
using VESEventSeqExt = SPL::BaseEventParser<VESSeqExt>;
using VESEventSeqDisplayExt = SPL::BaseEventParser<VESHdrSeqDisplayExt>;
using VESEventGop = SPL::BaseEventParser<VESGop>;
using VESEventPictureHdr = SPL::BaseEventParser<VESPictureHdr>;
using VESEventPictureCodingExt = SPL::BaseEventParser<VESPictureCodingExt>;
using VESEventUserData = SPL::BaseEventParser<VESHdrUserData>;

class VESParserConsumer : public SPL::BaseParserConsumer
{
public:
    VESParserConsumer() = default;
    // The events point at this object's own records.
    VESParserConsumer(const VESParserConsumer&) = delete;
    VESParserConsumer& operator=(const VESParserConsumer&) = delete;

    // Tries picture header, picture coding extension, sequence header, sequence extension, GOP and sequence
    // display extension (the last four strict), then user data; the first that reads gives the event. Every
    // failed try leaves its record invalid. A unit whose header reaches past size is left for more data.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;

    // The bytes from the unit start that the read of its header looks at, as far as size lets it be told;
    // 0 for a unit of no kind read here.
    static UINT32 HeaderSize(const BYTE* data, UINT32 size);

    VESSeqHdr m_SeqHdr;
    VESSeqExt m_SeqExt;
    VESHdrSeqDisplayExt m_SeqDisplayExt;
    VESGop m_Gop;
    VESPictureHdr m_PictureHdr;
    VESPictureCodingExt m_PictureCodingExt;
    VESHdrUserData m_UserData;

    VESEventSeqHdr m_evSeqHdr{&m_SeqHdr};
    VESEventSeqExt m_evSeqExt{&m_SeqExt};
    VESEventSeqDisplayExt m_evSeqDisplayExt{&m_SeqDisplayExt};
    VESEventGop m_evGop{&m_Gop};
    VESEventPictureHdr m_evPictureHdr{&m_PictureHdr};
    VESEventPictureCodingExt m_evPictureCodingExt{&m_PictureCodingExt};
    VESEventUserData m_evUserData{&m_UserData};
};
} // namespace SPL_VES
