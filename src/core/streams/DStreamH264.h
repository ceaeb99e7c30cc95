// H.264 inside a container: the carrier, with the stream's frames counted for the calculated time, the running
// sum of the frame durations since the last reset, counted as new frames begin; a picture-timing SEI stretches
// the frame it times by its frame-count factor (pic_struct).
#pragma once

#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamTemplate.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264StateSlices.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace DMX::STREAMS
{
// The inner stream: parameter sets, SEI and slices go to the template; nothing listens to its state.
class DStreamH264Helper : public SPL_H264::H264Stream
{
public:
    class DStreamH264HelperNotify
    {
    public:
        virtual void OnSPS(SPL_H264::H264EventSeqParSet* event) = 0;
        virtual void OnPPS(SPL_H264::H264EventPictParSet* event) = 0;
        virtual void OnSlice(SPL_H264::H264EventSlice* event) = 0;
        virtual void OnSEI(SPL_H264::H264EventSEI* event) = 0;

    protected:
        ~DStreamH264HelperNotify() = default;
    };

    bool OnH264HdrSeqParSet(SPL_H264::H264EventSeqParSet* event, UINT32* skip) override;
    bool OnH264HdrPictParSet(SPL_H264::H264EventPictParSet* event, UINT32* skip) override;
    bool OnH264HdrSEI(SPL_H264::H264EventSEI* event, UINT32* skip) override;
    bool OnH264HdrSlice(SPL_H264::H264EventSlice* event, UINT32* skip) override;

    DStreamH264HelperNotify* m_pNotify = nullptr;
};

using DStreamH264Processor =
    SPL::ParserProcessor<SPL_H264::H264Parser, SPL_H264::H264ParserConsumer, DStreamH264Helper>;

template <class Carrier>
class DStreamH264
    : public DStreamTemplate<Carrier, DStreamH264Processor, DStreamH264Helper::DStreamH264HelperNotify>
{
public:
    static constexpr LONGLONG DEFAULT_FRAME_DURATION = 333333;

    // The descriptor detection filled: its parameter sets are the stream's until the stream sends its own.
    DStreamH264(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor, IDataDispatcherCallback* sink,
                UINT32 payloadOffset);

    void OnSPS(SPL_H264::H264EventSeqParSet* event) override;
    void OnPPS(SPL_H264::H264EventPictParSet*) override {}
    void OnSlice(SPL_H264::H264EventSlice* event) override;
    void OnSEI(SPL_H264::H264EventSEI* event) override;

protected:
    void ResetClock() override;

private:
    SPL_H264::H264StreamDescriptor m_Descriptor;
    SPL_H264::H264StateSlices m_State;
    LONGLONG m_llFrameDuration = DEFAULT_FRAME_DURATION;
    // What the next new frame adds.
    LONGLONG m_llPictureDuration = DEFAULT_FRAME_DURATION;
    LONGLONG m_llAccumulated = 0;
};

extern template class DStreamH264<DPSPESStream>;
extern template class DStreamH264<DSSESStream>;
extern template class DStreamH264<DStreamEPVA>;
} // namespace DMX::STREAMS
