// Turns each start-code unit of an MPEG-4 Part 2 visual stream into the event of the header it reads as; the
// current VOL is kept, and every VOP is read with it.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4HdrGOV.h"
#include "streamlib/formats/mpeg4/MPEG4HdrUD.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVidObj.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVidObjLayer.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVidObjPlane.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVisObjSeqStart.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVisObjStart.h"

namespace SPL_MPEG4
{
class MPEG4StreamDescriptor;

using MPEG4EventUD = SPL::BaseEventParser<MPEG4HdrUD>;
using MPEG4EventGOV = SPL::BaseEventParser<MPEG4HdrGOV>;
using MPEG4EventVidObj = SPL::BaseEventParser<MPEG4HdrVidObj>;
using MPEG4EventVidObjLayer = SPL::BaseEventParser<MPEG4HdrVidObjLayer>;
using MPEG4EventVidObjPlane = SPL::BaseEventParser<MPEG4HdrVidObjPlane>;
using MPEG4EventVisObjStart = SPL::BaseEventParser<MPEG4HdrVisObjStart>;
using MPEG4EventVisObjSeqStart = SPL::BaseEventParser<MPEG4HdrVisObjSeqStart>;

class MPEG4ParserConsumer : public SPL::BaseParserConsumer
{
public:
    MPEG4ParserConsumer() = default;
    // The events point at this object's own records.
    MPEG4ParserConsumer(const MPEG4ParserConsumer&) = delete;
    MPEG4ParserConsumer& operator=(const MPEG4ParserConsumer&) = delete;

    // Tries user data, GOV, video object, VOL, VOP (with a valid current VOL only), visual object and visual
    // object sequence start; the first that reads gives the event. A VOL replaces the current one only when it
    // reads. A header that reaches past size is left for more data.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;
    // Takes the descriptor's VOL as the current one, so that VOPs read before a VOL comes in the stream.
    virtual void SetVidObjLayer(const MPEG4StreamDescriptor& descriptor);

    MPEG4HdrVidObjLayer m_VOL;
    MPEG4HdrUD m_UD;
    MPEG4HdrGOV m_GOV;
    MPEG4HdrVidObj m_VidObj;
    MPEG4HdrVidObjPlane m_VOP;
    MPEG4HdrVisObjStart m_VisObjStart;
    MPEG4HdrVisObjSeqStart m_VisObjSeqStart;

    MPEG4EventUD m_evUD{&m_UD};
    MPEG4EventGOV m_evGOV{&m_GOV};
    MPEG4EventVidObj m_evVidObj{&m_VidObj};
    MPEG4EventVidObjLayer m_evVidObjLayer{&m_VOL};
    MPEG4EventVidObjPlane m_evVidObjPlane{&m_VOP};
    MPEG4EventVisObjStart m_evVisObjStart{&m_VisObjStart};
    MPEG4EventVisObjSeqStart m_evVisObjSeqStart{&m_VisObjSeqStart};

private:
    // Where a VOL is read before it may replace the current one; it starts from the current one, whose values
    // stand for the elements a layer leaves out.
    MPEG4HdrVidObjLayer m_Scratch;
};
} // namespace SPL_MPEG4
