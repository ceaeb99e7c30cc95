/*
 * Delivers each sequence layer, entry point and picture of a bare VC-1 stream as a unit, and moves
 * a pending time on by one frame duration per picture.
 */
#include "core/streams/DVC1Stream.h"

namespace DMX::STREAMS
{
HRESULT DVC1Stream::Init(IDataDispatcher* factory, const SPL_VC1::VC1StreamDescriptor* descriptor)
{
    // Without a descriptor the frame duration stays 0, so pictures leave the pending time where it
    // is.
    if (descriptor != nullptr)
    {
        m_SequenceLayer = descriptor->m_VC1HdrSequenceLayer;
        m_dwFrameDuration = m_SequenceLayer.GetTimePerFrame();
    }
    return CreateOutput(factory, NAME, descriptor, E_VIDEO);
}

bool DVC1Stream::OnVC1HdrEntryPoint(SPL_VC1::VC1EventEntryPoint* event, UINT32*)
{
    return DeliverUnit(event);
}

bool DVC1Stream::OnVC1HdrPictureLayer(SPL_VC1::VC1EventPictureLayer* event, UINT32*)
{
    // The pictures are parsed from a reset on only, when the pending time is 0.
    if (m_rtPending != TIME_NOT_SET)
        m_rtPending += m_dwFrameDuration;
    return DeliverUnit(event);
}

bool DVC1Stream::OnVC1HdrSequenceLayer(SPL_VC1::VC1EventSequenceLayer* event, UINT32*)
{
    return DeliverUnit(event);
}
} // namespace DMX::STREAMS
