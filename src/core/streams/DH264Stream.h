// The stream object of a bare H.264 stream. Its first delivery after a reset is timed from its own frame clock:
// 0 for a stream that starts with a parameter set, SEI, delimiter or filler; one frame duration for one that
// starts with the first slice of an I, SI or P picture; a B picture goes untimed.
#pragma once

#include "core/IDataDispatcher.h"
#include "core/streams/DBareStream.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264StateSlices.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace DMX::STREAMS
{
class DH264Stream : public DBareStream<SPL_H264::H264Stream>
{
public:
    static constexpr const wchar_t* NAME = L"AVC";

    // The descriptor's parameter sets and the frame duration of its SPS, then the stream's output; E_OUTOFMEMORY
    // when the factory wants none.
    HRESULT Init(IDataDispatcher* factory, const SPL_H264::H264StreamDescriptor* descriptor);
    using DBareStream::SetSink;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override { return OnEventKeepingInfo(event, info); }
    void Reset() override;

    bool OnH264HdrSeqParSet(SPL_H264::H264EventSeqParSet* event, UINT32* skip) override;
    bool OnH264HdrPictParSet(SPL_H264::H264EventPictParSet* event, UINT32* skip) override;
    bool OnH264HdrSEI(SPL_H264::H264EventSEI* event, UINT32* skip) override;
    bool OnH264HdrSlice(SPL_H264::H264EventSlice* event, UINT32* skip) override;
    bool OnH264HdrAccessUD(SPL_H264::H264EventAccessUD* event, UINT32* skip) override;
    bool OnH264HdrFiller(SPL_H264::H264EventFiller* event, UINT32* skip) override;

private:
    void SetFrameDuration(const SPL_H264::H264HdrSeqParSet& sps);

    LONGLONG m_llClockBase = 0;
    LONGLONG m_llClockOffset = 0;
    BYTE m_bBSlicesSeen = 0;
    UINT32 m_dwFrameDuration = 0;
    SPL_H264::H264StateSlices m_State;
    SPL_H264::H264HdrSeqParSet m_SPS;
    SPL_H264::H264HdrPictParSet m_PPS;
};
} // namespace DMX::STREAMS
