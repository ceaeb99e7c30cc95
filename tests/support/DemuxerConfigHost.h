// The demultiplexer's parameter object inside a small COM object of its own, as the filter embeds it: the object
// supplies the IUnknown the container lacks, and records what the container's hooks were asked.
#pragma once

#include <vector>

#include "params/DemuxerConfig.h"
#include "platform/CUnknown.h"

namespace kolbrin_test
{
class DemuxerConfigHost : public CUnknown, public DMX::DemuxerConfig
{
public:
    DemuxerConfigHost() : CUnknown(L"DemuxerConfigHost", nullptr) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IModuleConfig)
            return GetInterface(static_cast<IModuleConfig*>(this), ppv);
        if (riid == IID_IPersistStream)
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        if (riid == IID_IPersist)
            return GetInterface(static_cast<IPersist*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    // Every check's GUID list, in call order: one per write into a field, one per commit, discard or reset.
    HRESULT CheckChanges(LONG count, const GUID* pGuids, VARIANT*) override
    {
        checks.emplace_back(pGuids, pGuids + count);
        return hrCheck;
    }
    HRESULT ApplyChanges() override
    {
        ++applied;
        return hrApply;
    }

    DWORD Version() const { return m_dwVersion; }
    DMX::DemuxerSettings& Settings() { return m_Settings; }

    std::vector<std::vector<GUID>> checks;
    HRESULT hrCheck = S_OK;
    HRESULT hrApply = S_OK;
    int applied = 0;
};

// Holds one reference on a new host for the life of the scope.
class HostRef
{
public:
    HostRef() : m_pHost(new DemuxerConfigHost) { m_pHost->NonDelegatingAddRef(); }
    HostRef(const HostRef&) = delete;
    HostRef& operator=(const HostRef&) = delete;
    ~HostRef() { m_pHost->NonDelegatingRelease(); }
    DemuxerConfigHost* operator->() const { return m_pHost; }
    DemuxerConfigHost& operator*() const { return *m_pHost; }
    IModuleConfig* Config() const { return m_pHost; }

private:
    DemuxerConfigHost* m_pHost;
};
} // namespace kolbrin_test
