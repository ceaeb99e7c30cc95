// MPEG-1/2 video inside a container: the carrier, with the stream's pictures counted for the calculated time.
// The time that goes with a PTS is the display duration of the pictures counted before its packet since the
// last reset, plus, for the first picture after the PTS, one or two frame durations when its temporal_reference
// is 1 or 2 (an I picture sent ahead of its B pictures). Pictures whose temporal_reference lies below that of
// the first picture after the last PTS are not counted.
#pragma once

#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamTemplate.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"

namespace DMX::STREAMS
{
// The inner stream: the sequence header and extension, picture header and picture coding extension go to the
// template; nothing listens to its state.
class DStreamVESHelper : public SPL_VES::VESStream
{
public:
    class DStreamVESHelperNotify
    {
    public:
        virtual void OnSeqHdr(SPL_VES::VESEventSeqHdr* event) = 0;
        virtual void OnSeqExt(SPL_VES::VESEventSeqExt* event) = 0;
        virtual void OnPictureHdr(SPL_VES::VESEventPictureHdr* event) = 0;
        virtual void OnPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event) = 0;

    protected:
        ~DStreamVESHelperNotify() = default;
    };

    bool OnVESSeqHdr(SPL_VES::VESEventSeqHdr* event, UINT32* skip) override;
    bool OnVESSeqExt(SPL_VES::VESEventSeqExt* event, UINT32* skip) override;
    bool OnVESPictureHdr(SPL_VES::VESEventPictureHdr* event, UINT32* skip) override;
    bool OnVESPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event, UINT32* skip) override;

    DStreamVESHelperNotify* m_pNotify = nullptr;
};

using DStreamVESProcessor = SPL::ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, DStreamVESHelper>;

template <class Carrier>
class DStreamVES : public DStreamTemplate<Carrier, DStreamVESProcessor, DStreamVESHelper::DStreamVESHelperNotify>
{
public:
    static constexpr LONGLONG DEFAULT_FRAME_DURATION = 333333;

    using DStreamTemplate<Carrier, DStreamVESProcessor, DStreamVESHelper::DStreamVESHelperNotify>::DStreamTemplate;

    void OnSeqHdr(SPL_VES::VESEventSeqHdr* event) override;
    void OnSeqExt(SPL_VES::VESEventSeqExt* event) override;
    void OnPictureHdr(SPL_VES::VESEventPictureHdr* event) override;
    void OnPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event) override;

protected:
    void OnPayloadTimeStamp() override;
    void ResetClock() override;

private:
    BYTE m_bProgressiveSequence = 0;
    LONGLONG m_llFrameDuration = DEFAULT_FRAME_DURATION;
    BYTE m_bPTSSeen = 0;
    INT32 m_iTemporalReference = 0;
    INT32 m_iBaseTemporalReference = 0;
    LONGLONG m_llAccumulated = 0;
};

extern template class DStreamVES<DPSPESStream>;
extern template class DStreamVES<DSSESStream>;
extern template class DStreamVES<DStreamEPVA>;
} // namespace DMX::STREAMS
