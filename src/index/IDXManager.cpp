/*
 * Holds the source's name and the borrowed pointers from Init, derives the default index file name
 * from them, and passes the ready notice on to navigation. Init has to come first, as
 * NotifyIndexReady fails without its navigation pointer.
 */
#include "index/IDXManager.h"

#include "navigation/NavManager.h"
#include "streamlib/Logging.h"

namespace DMX
{
HRESULT IDXManager::Init(IInputStreamReader* pReader, const wchar_t* pszSourceName, UINT32,
                         NAV::NavManager* pNavManager, DataDispatcher* pDispatcher)
{
    m_pReader = pReader;
    m_pNavManager = pNavManager;
    m_pDispatcher = pDispatcher;
    // A std::wstring must not be built from a null pointer, so null becomes the empty name. The
    // extension is appended, not substituted: "a.ts" gives "a.ts.inx".
    m_strSourceName = pszSourceName != nullptr ? pszSourceName : L"";
    // A source without a name has no index file beside it.
    m_strDefaultName = m_strSourceName.empty() ? std::wstring() : m_strSourceName + INDEX_EXTENSION;
    return S_OK;
}

HRESULT IDXManager::IndexLoad(const wchar_t* pszName)
{
    if (pszName == nullptr)
    {
        SPL_LOG_FAILED(E_POINTER);
        return E_POINTER;
    }
    return S_FALSE;
}

HRESULT IDXManager::IndexSave(const wchar_t* pszName)
{
    if (pszName == nullptr)
    {
        SPL_LOG_FAILED(E_POINTER);
        return E_POINTER;
    }
    return S_FALSE;
}

HRESULT IDXManager::SetIndexingStatus(UINT32)
{
    return S_FALSE;
}

UINT32 IDXManager::GetIndexingStatus() const
{
    return 0;
}

HRESULT IDXManager::GetIndexFileName(std::wstring& name) const
{
    // The caller's string is overwritten in both cases, so no earlier name survives an S_FALSE.
    name = m_strDefaultName;
    return name.empty() ? S_FALSE : S_OK;
}

HRESULT IDXManager::NotifyIndexReady()
{
    if (m_pNavManager == nullptr)
        return E_FAIL;
    m_pNavManager->OnIndexReady(true);
    return S_OK;
}

void IDXManager::Reset()
{
    // The reader was the connection's.
    m_pReader = nullptr;
}
} // namespace DMX
