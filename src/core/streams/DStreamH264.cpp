/*
 * Gives an H.264 stream carried in a container a calculated time by counting its frames. The
 * helper's handlers pass each parsed header to their listener, the template. There a sequence
 * parameter set gives the frame duration, a picture-timing SEI changes what the next frame adds,
 * and a slice that begins a new frame adds that to the running sum and publishes it. An SEI thus
 * acts only on a frame whose slices follow it.
 */
#include "core/streams/DStreamH264.h"

namespace DMX::STREAMS
{
namespace
{
// The skip a handler reports is the start code's length alone, or 0 when the event has no header.
template <class Event> UINT32 StartCodeOf(Event* event)
{
    return event->GetHeader() != nullptr ? event->GetHeader()->m_cbStartCode : 0;
}
} // namespace

bool DStreamH264Helper::OnH264HdrSeqParSet(SPL_H264::H264EventSeqParSet* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnSPS(event);
    *skip = StartCodeOf(event);
    return true;
}

bool DStreamH264Helper::OnH264HdrPictParSet(SPL_H264::H264EventPictParSet* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnPPS(event);
    *skip = StartCodeOf(event);
    return true;
}

bool DStreamH264Helper::OnH264HdrSEI(SPL_H264::H264EventSEI* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnSEI(event);
    *skip = StartCodeOf(event);
    return true;
}

bool DStreamH264Helper::OnH264HdrSlice(SPL_H264::H264EventSlice* event, UINT32* skip)
{
    if (m_pNotify != nullptr)
        m_pNotify->OnSlice(event);
    *skip = StartCodeOf(event);
    return true;
}

template <class Carrier>
DStreamH264<Carrier>::DStreamH264(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor* descriptor,
                                  IDataDispatcherCallback* sink, UINT32 payloadOffset)
    : DStreamTemplate<Carrier, DStreamH264Processor, DStreamH264Helper::DStreamH264HelperNotify>(key, descriptor,
                                                                                                 sink, payloadOffset)
{
    // The cast yields null for no descriptor or one of another format; the defaults then stay.
    if (const auto* h264 = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(descriptor))
    {
        m_Descriptor = *h264;
        // A stream that sends its parameter sets once only is counted from its first picture.
        this->GetConsumer().SetParameterSets(*h264);
    }
}

template <class Carrier> void DStreamH264<Carrier>::OnSPS(SPL_H264::H264EventSeqParSet* event)
{
    const SPL_H264::H264HdrSeqParSet& sps = *event->GetHeader();
    // The pending picture duration is left alone: going from 333333 to 400000, the next new frame
    // still adds 333333 unless an SEI intervenes.
    m_Descriptor.m_SPS = sps;
    m_llFrameDuration = static_cast<INT32>(sps.GetTimePerFrame());
}

template <class Carrier> void DStreamH264<Carrier>::OnSEI(SPL_H264::H264EventSEI* event)
{
    const SPL_H264::H264HdrSEI& sei = *event->GetHeader();
    if (!sei.HasPayloadType(1) || sei.m_PicTiming.m_bValid == 0)
        return;
    // ITU-T H.264 Table D-1: a repeated field lasts half a frame more, frame doubling and tripling two and three.
    m_llPictureDuration =
        static_cast<LONGLONG>(static_cast<float>(m_llFrameDuration) * sei.m_PicTiming.m_fFrameCountFactor);
}

template <class Carrier> void DStreamH264<Carrier>::OnSlice(SPL_H264::H264EventSlice* event)
{
    if (!m_Descriptor.m_SPS.IsValid())
        return;
    m_State.AddSlice(*event->GetHeader());
    if (!m_State.IsNewFrame())
        return;
    // Added before publishing: after a reset, default-length frames get 333333, then 666666.
    m_llAccumulated += m_llPictureDuration;
    this->SetCalculatedTime(m_llAccumulated);
    // An SEI's stretch holds for one frame only.
    m_llPictureDuration = m_llFrameDuration;
}

template <class Carrier> void DStreamH264<Carrier>::ResetClock()
{
    // The parameter set in m_Descriptor survives, so slices can count again before a new one
    // arrives, at the default duration.
    m_State.Reset();
    m_llFrameDuration = DEFAULT_FRAME_DURATION;
    m_llPictureDuration = DEFAULT_FRAME_DURATION;
    m_llAccumulated = 0;
}

template class DStreamH264<DPSPESStream>;
template class DStreamH264<DSSESStream>;
template class DStreamH264<DStreamEPVA>;
} // namespace DMX::STREAMS
