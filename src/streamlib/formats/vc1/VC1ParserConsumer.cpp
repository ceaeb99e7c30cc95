#include "streamlib/formats/vc1/VC1ParserConsumer.h"

namespace SPL_VC1
{
SPL::BaseEvent* VC1ParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    m_bIncomplete = 0;
    SPL::BaseEvent* event = nullptr;
    if (m_VC1HdrSequenceLayer.IsValid())
    {
        if (m_VC1HdrPictureLayer.Read(data, size, m_VC1HdrSequenceLayer))
            event = &m_evPictureLayer;
        else if (m_VC1HdrEntryPoint.Read(data, size, m_VC1HdrSequenceLayer))
            event = &m_evEntryPoint;
    }
    if (event == nullptr)
    {
        if (!m_Scratch.Read(data, size))
        {
            // A header cut by the end of the data is presented again, whole, with the next chunk.
            m_bIncomplete = m_VC1HdrPictureLayer.IsCut() || m_VC1HdrEntryPoint.IsCut() || m_Scratch.IsCut() ? 1 : 0;
            return nullptr;
        }
        m_VC1HdrSequenceLayer = m_Scratch;
        event = &m_evSequenceLayer;
    }
    event->Set(position, data, size, 0);
    return event;
}
} // namespace SPL_VC1
