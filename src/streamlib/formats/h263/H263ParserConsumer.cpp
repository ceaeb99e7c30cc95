#include "streamlib/formats/h263/H263ParserConsumer.h"

namespace SPL_H263
{
SPL::BaseEvent* H263ParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    if (!m_H263HdrPicture.Read(data, size))
    {
        // A header cut by the end of the data is presented again, whole, with the next chunk.
        m_bIncomplete = m_H263HdrPicture.IsCut() ? 1 : 0;
        return nullptr;
    }
    m_bIncomplete = 0;
    m_evPicture.Set(position, data, size, 0);
    return &m_evPicture;
}
} // namespace SPL_H263
