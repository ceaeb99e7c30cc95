/*
 * Tries a unit against the header readers in turn and hands back the event tied to the first
 * record that reads. VOPs depend on the layer kept from an earlier VOL or from SetVidObjLayer. The
 * returned event belongs to this object and is reused by later units of its kind.
 */
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"

#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

namespace SPL_MPEG4
{
SPL::BaseEvent* MPEG4ParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    m_bIncomplete = 0;
    // Whether a header of the unit's kind ran past the data.
    bool cut = false;
    SPL::BaseEvent* event = nullptr;
    if (m_UD.Read(data, size))
        event = &m_evUD;
    else if (m_GOV.Read(data, size))
        event = &m_evGOV;
    else if (m_VidObj.Read(data, size))
        event = &m_evVidObj;
    else if (size >= 4 && MPEG4HdrVidObjLayer::IsStartCode(data))
    {
        m_Scratch = m_VOL;
        if (m_Scratch.Read(data, size))
        {
            // Copied into the same object, because the layer event points at m_VOL.
            m_VOL = m_Scratch;
            event = &m_evVidObjLayer;
        }
        cut = m_Scratch.IsCut();
    }
    else
        cut = m_GOV.IsCut();
    if (event == nullptr && m_VOL.IsValid())
    {
        const INT32 vop = m_VOP.ReadWithVOL(data, size, m_VOL);
        if (vop == MPEG4HdrVidObjPlane::VOP_CODED)
            event = &m_evVidObjPlane;
        else if (vop == MPEG4HdrVidObjPlane::VOP_INCOMPLETE)
            cut = true;
    }
    // Both readers clear their cut flags on entry, so the flags tested below belong to this unit.
    if (event == nullptr)
    {
        if (m_VisObjStart.Read(data, size))
            event = &m_evVisObjStart;
        else if (m_VisObjSeqStart.Read(data, size))
            event = &m_evVisObjSeqStart;
        else
        {
            // A header cut by the end of the data is presented again, whole, with the next chunk.
            m_bIncomplete = cut || m_VisObjStart.IsCut() || m_VisObjSeqStart.IsCut() ? 1 : 0;
            return nullptr;
        }
    }
    event->Set(position, data, size, 0);
    return event;
}

void MPEG4ParserConsumer::SetVidObjLayer(const MPEG4StreamDescriptor& descriptor)
{
    // Copied without a validity test; OnSyntaxUnit tries VOPs only while the current layer is
    // valid.
    m_VOL = descriptor.m_VOL;
}
} // namespace SPL_MPEG4
