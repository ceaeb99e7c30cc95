// The parameter container: IModuleConfig over a list of parameters (CBaseParam), each bound to a field of a
// settings record that a subclass owns and fills in its constructor. The list's order is the order of
// ListParameters, of commits, of notifications and of both persistence forms; it never changes once built.
//
// The container has no COM identity of its own: its IUnknown operations are those of the object that embeds it.
// Parameters take no lock (the record's fields are read live elsewhere); the container's lock guards its sinks,
// which are called with it held.
//
// Persistence: the stream form (Save, Load, GetSizeMax) is a header GUID, the container's version, the count of
// writable parameters and per such parameter its GUID, its effective value as a serialised VARIANT and its visible
// flag; the registry holds it as one binary value "SaveToRegistry", or (direct form) one value per parameter named
// by its display name.
#pragma once

#include <vector>

#include "params/CBaseParam.h"
#include "params/IModuleConfig.h"
#include "streamlib/sys/CCritSec.h"

namespace ModuleConfig
{
class CModuleConfig : public IModuleConfig
{
public:
    CModuleConfig(const CLSID& clsid, DWORD dwVersion);
    CModuleConfig(const CModuleConfig&) = delete;
    CModuleConfig& operator=(const CModuleConfig&) = delete;

    // IPersist, IPersistStream
    HRESULT GetClassID(CLSID* pClassID) override;
    HRESULT IsDirty() override;
    HRESULT Load(IStream* pStm) override;
    HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    // IModuleConfig
    HRESULT SetValue(const GUID* pGuid, const VARIANT* pValue) override;
    HRESULT GetValue(const GUID* pGuid, VARIANT* pValue) override;
    HRESULT GetParameter(const GUID* pGuid, IParamConfig** ppParam) override;
    HRESULT HasParameter(const GUID* pGuid) override;
    HRESULT ResetToDefaults() override;
    HRESULT ListParameters(LONG* pCount, GUID* pGuids) override;
    HRESULT CommitChanges(VARIANT* pReason) override;
    HRESULT DiscardChanges() override;
    HRESULT SaveToRegistry(HKEY root, BSTR subKey, BOOL bDirect) override;
    HRESULT LoadFromRegistry(HKEY root, BSTR subKey, BOOL bDirect) override;
    HRESULT AddNotifySink(IModuleConfigSink* pSink) override;
    HRESULT RemoveNotifySink(IModuleConfigSink* pSink) override;

    // Every parameter is detached and released: one a client still holds outlives the container harmlessly.
    virtual ~CModuleConfig();
    // S_OK when the stream version (m_dwVersion, as Load read it) can be loaded.
    virtual HRESULT CheckVersion() = 0;
    // Before a commit, a discard or a reset clears the changed flags, and with (1, the GUID, null) after every
    // write of one parameter into its field; a failure stops the operation.
    virtual HRESULT CheckChanges(LONG count, const GUID* pGuids, VARIANT* pReason) = 0;

    // The direct registry form: one value per persistent, writable parameter under the key, which is created
    // when missing. Values that cannot be written or read are skipped; a key that cannot be created is answered.
    HRESULT SaveToRegistryValues(HKEY root, const wchar_t* pszSubKey);
    // Loaded values stay pending: the caller commits.
    HRESULT LoadFromRegistryValues(HKEY root, const wchar_t* pszSubKey);

protected:
    // Appends a parameter; the container takes over the reference it was created with.
    void AddParameter(CBaseParam* pParam);
    const std::vector<CBaseParam*>& Parameters() const { return m_Params; }
    // The first parameter in list order that has the GUID; null for none or a null GUID.
    CBaseParam* FindParameter(const GUID* pGuid) const;
    // Every sink gets the GUIDs, under the container's lock. A sink may add or remove sinks as it is called: the
    // walk goes over a copy of the list and calls each sink only while it is still listed.
    void NotifySinks(LONG count, const GUID* pGuids);

    // The end of a commit, a discard or a reset: the check of the collected parameters, then their changed flags
    // cleared and the sinks told. hrChecked takes the check's answer.
    HRESULT Conclude(const std::vector<CBaseParam*>& collected, VARIANT* pReason, HRESULT& hrChecked);
    // What a commit, a discard or a reset answers for an exception: the check's failure, else E_UNEXPECTED before
    // the check answered and E_FAIL after it.
    static HRESULT AnswerForException(HRESULT hrChecked) { return FAILED(hrChecked) ? hrChecked : E_FAIL; }

    DWORD m_dwVersion;

private:
    HRESULT SaveStream(IStream* pStm);
    HRESULT LoadStream(IStream* pStm);
    // The stream form as the registry value "SaveToRegistry".
    HRESULT SaveStreamValue(HKEY root, const wchar_t* pszSubKey);
    HRESULT LoadStreamValue(HKEY root, const wchar_t* pszSubKey);

    CLSID m_clsid;
    std::vector<CBaseParam*> m_Params;
    SPL_SYS::CCritSec m_Lock;
    std::vector<IModuleConfigSink*> m_Sinks;
};
} // namespace ModuleConfig
