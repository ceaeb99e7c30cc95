/*
 * Gives each user a private read position over one shared reader. SyncRead moves the shared reader
 * to the view's position under the common lock, reads, and takes the new position back. The
 * position itself is not locked, so one view belongs to one thread at a time.
 */
#include "core/InputReaderView.h"

#include <new>

namespace DMX
{
InputReaderView::InputReaderView(IInputStreamReader* pReader)
    : InputReaderView(pReader, std::make_shared<SPL_SYS::CCritSec>())
{
}

InputReaderView::InputReaderView(IInputStreamReader* pReader, std::shared_ptr<SPL_SYS::CCritSec> lock)
    : m_pReader(pReader), m_pLock(std::move(lock))
{
}

std::unique_ptr<InputReaderView> InputReaderView::CreateView() const
{
    // The result is null when memory runs out. The constructor is private, so std::make_unique
    // cannot reach it.
    return std::unique_ptr<InputReaderView>(new (std::nothrow) InputReaderView(m_pReader, m_pLock));
}

INT32 InputReaderView::SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead)
{
    if (pdwRead != nullptr)
        *pdwRead = 0;
    if (m_pReader == nullptr)
        return READ_ERROR;
    SPL_SYS::CAutoLock lock(m_pLock.get());
    m_pReader->SetPosition(m_llPosition);
    const INT32 result = m_pReader->SyncRead(pBuffer, lLength, pdwRead);
    // After READ_END or an error the view stays where it was, so the same read can be repeated
    // once the source has grown.
    if (result == READ_OK)
        m_llPosition = m_pReader->GetPosition();
    return result;
}

LONGLONG InputReaderView::GetLength()
{
    if (m_pReader == nullptr)
        return 0;
    SPL_SYS::CAutoLock lock(m_pLock.get());
    return m_pReader->GetLength();
}

LONGLONG InputReaderView::GetAvailable()
{
    if (m_pReader == nullptr)
        return 0;
    SPL_SYS::CAutoLock lock(m_pLock.get());
    return m_pReader->GetAvailable();
}

HRESULT InputReaderView::SetPosition(LONGLONG llPosition)
{
    if (llPosition >= 0 && llPosition != TIME_NOT_SET)
        m_llPosition = llPosition;
    return S_OK;
}
} // namespace DMX
