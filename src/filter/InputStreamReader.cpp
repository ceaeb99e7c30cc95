#include "filter/InputStreamReader.h"

#include "streamlib/Logging.h"

namespace DMX
{
InputStreamReader::~InputStreamReader()
{
    SetReader(nullptr);
}

void InputStreamReader::SetReader(IAsyncReader* pReader)
{
    if (pReader != nullptr)
        pReader->AddRef();
    if (m_pReader != nullptr)
        m_pReader->Release();
    m_pReader = pReader;
}

INT32 InputStreamReader::SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead)
{
    if (m_pReader == nullptr)
        return READ_ERROR;
    if (pdwRead != nullptr)
        *pdwRead = 0;
    if (lLength == 0)
        return READ_OK;
    SPL_LOG(Logging::CAT_TRACE, 6, L"SyncRead 0x%I64X, 0x%X", m_llPosition, static_cast<unsigned>(lLength));
    const HRESULT hr = m_pReader->SyncRead(m_llPosition, lLength, pBuffer);
    // A reader refuses a read that starts beyond the end of its data with one of these two.
    if (hr == VFW_E_SAMPLE_REJECTED_EOS || hr == E_INVALIDARG)
        return READ_END;
    if (FAILED(hr))
        return READ_ERROR;
    // A short read: the reader does not say how much it read, so nothing is counted and the position stays.
    if (hr != S_OK)
        return READ_END;
    m_llPosition += lLength;
    if (pdwRead != nullptr)
        *pdwRead = static_cast<UINT32>(lLength);
    return READ_OK;
}

bool InputStreamReader::QueryLength(LONGLONG& total, LONGLONG& available)
{
    total = 0;
    available = 0;
    return m_pReader != nullptr && SUCCEEDED(m_pReader->Length(&total, &available));
}

LONGLONG InputStreamReader::GetLength()
{
    LONGLONG total;
    LONGLONG available;
    return QueryLength(total, available) ? total : 0;
}

LONGLONG InputStreamReader::GetAvailable()
{
    LONGLONG total;
    LONGLONG available;
    return QueryLength(total, available) ? available : 0;
}

HRESULT InputStreamReader::SetPosition(LONGLONG llPosition)
{
    if (llPosition >= 0 && llPosition != TIME_NOT_SET)
        m_llPosition = llPosition;
    return S_OK;
}
} // namespace DMX
