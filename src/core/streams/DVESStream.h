// The stream object of a bare MPEG-1/2 video stream. Its first delivery after a reset is timed from its own frame
// clock: 0 for a stream that starts with a sequence or GOP header, the display time of an I picture counted from
// its temporal_reference for one that starts with a picture; any other picture goes untimed.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/mpv/VESStream.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace DMX::STREAMS
{
class DVESStream : public DBareStream<SPL_VES::VESStream>
{
public:
    static constexpr const wchar_t* NAME = L"VES";

    // The frame duration of the detector's sequence header, then the stream's output; E_OUTOFMEMORY when the
    // factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL_VES::VESStreamDetector* descriptor);
    using DBareStream::SetSink;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override { return OnEventKeepingInfo(event, info); }
    void Reset() override;

    bool OnVESSeqHdr(SPL_VES::VESEventSeqHdr* event, UINT32* skip) override;
    bool OnVESSeqExt(SPL_VES::VESEventSeqExt* event, UINT32* skip) override;
    bool OnVESGop(SPL_VES::VESEventGop* event, UINT32* skip) override;
    bool OnVESPictureHdr(SPL_VES::VESEventPictureHdr* event, UINT32* skip) override;
    bool OnVESPictureCodingExt(SPL_VES::VESEventPictureCodingExt* event, UINT32* skip) override;

private:
    // Display time of the pictures before the current one, and of the current one since the last I picture.
    LONGLONG m_llClockBase = 0;
    LONGLONG m_llClockOffset = 0;
    // Of the current picture, as its coding extension tells it.
    UINT32 m_dwPictureDuration = 0;
    UINT32 m_dwFrameDuration = 0;
    BYTE m_bProgressiveSequence = 0;
};
} // namespace DMX::STREAMS
