// The core's entry to index files: loading a named index, saving it, building one on request, its status, and
// the default index file name of the source.
//
// Only its frame exists yet: it keeps what Init gives it and the default name, but loads, builds and stores no
// index in any mode, and never holds one.
#pragma once

#include <string>

#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class DataDispatcher;
class IInputStreamReader;
class SRRoot;
namespace NAV
{
class NavManager;
}

class IDXManager
{
public:
    // Appended to the source file name for the default index file name.
    static constexpr const wchar_t* INDEX_EXTENSION = L".inx";

    explicit IDXManager(SRRoot* pRoot) : m_pRoot(pRoot) {}
    virtual ~IDXManager() = default;
    IDXManager(const IDXManager&) = delete;
    IDXManager& operator=(const IDXManager&) = delete;

    // Keeps its arguments and makes the default index file name; S_OK whatever the mode (EModeIndexing).
    HRESULT Init(IInputStreamReader* pReader, const wchar_t* pszSourceName, UINT32 dwMode, NAV::NavManager* pNavManager,
                 DataDispatcher* pDispatcher);
    // E_POINTER for no name; S_FALSE: no index was loaded.
    HRESULT IndexLoad(const wchar_t* pszName);
    // E_POINTER for no name; S_FALSE: there is no index to store.
    HRESULT IndexSave(const wchar_t* pszName);
    // S_FALSE: no build is started or stopped.
    HRESULT SetIndexingStatus(UINT32 dwStatus);
    // No build runs and no index exists: 0.
    UINT32 GetIndexingStatus() const;
    // S_OK with the default index file name; S_FALSE and an empty name when there is none.
    HRESULT GetIndexFileName(std::wstring& name) const;
    // Tells navigation that an index is ready; E_FAIL without navigation.
    HRESULT NotifyIndexReady();
    // At the core's stop: the reader is forgotten; there is no build to detach and no store request to forget
    // yet.
    void Reset();

    SRRoot* GetRoot() const { return m_pRoot; }
    NAV::NavManager* GetNavManager() const { return m_pNavManager; }
    DataDispatcher* GetDispatcher() const { return m_pDispatcher; }
    IInputStreamReader* GetReader() const { return m_pReader; }
    const std::wstring& GetSourceName() const { return m_strSourceName; }

private:
    std::wstring m_strSourceName;
    // The source name and INDEX_EXTENSION; empty without a source name.
    std::wstring m_strDefaultName;
    // None owned.
    SRRoot* m_pRoot;
    NAV::NavManager* m_pNavManager = nullptr;
    DataDispatcher* m_pDispatcher = nullptr;
    IInputStreamReader* m_pReader = nullptr;
};
} // namespace DMX
