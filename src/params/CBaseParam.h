// One parameter of a container: a COM object of its own ("CBaseParam", counted by itself) offering IParamConfig,
// bound to one field of the container's settings record. It keeps beside the field a pending value and a
// default, the flags the container and the list view read, and optionally a list of valid values.
//
// The container holds the reference the parameter is created with; clients get more through GetParameter. When
// the container goes it detaches every parameter (owner and field forgotten) and drops its reference, so a
// parameter that a client still holds answers E_UNEXPECTED from then on and touches nothing of the container.
#pragma once

#include <memory>

#include "params/CValidValues.h"
#include "params/IModuleConfig.h"
#include "platform/CUnknown.h"

namespace ModuleConfig
{
class CModuleConfig;

class CBaseParam : public CUnknown, public IParamConfig
{
public:
    // pGuid and pszName are constants that outlive the container.
    CBaseParam(CModuleConfig* pOwner, const GUID* pGuid, bool bReadOnly, const wchar_t* pszName, bool bVisible,
               bool bPersistent);

    DECLARE_IUNKNOWN
    // IParamConfig and IUnknown, both as the IParamConfig pointer.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ~CBaseParam() override;
    // An upper bound of the bytes the parameter takes in the stream form.
    virtual ULONG GetPersistSize() const;

    // IParamConfig, the operations every kind shares.
    HRESULT SetVisible(BOOL bVisible) override;
    HRESULT GetVisible(BOOL* pVisible) override;
    HRESULT GetGUID(GUID* pGuid) override;
    HRESULT GetName(BSTR* pName) override;
    HRESULT GetReadOnly(BOOL* pReadOnly) override;
    HRESULT Reserved() override;
    HRESULT GetValidValues(LONG* pCount, VARIANT* pValues, BSTR* pLabels) override;
    HRESULT GetValueName(const VARIANT* pValue, BSTR* pLabel) override;
    HRESULT GetValueByName(BSTR label, VARIANT* pValue) override;

    // What the container reads and clears.
    const GUID& Guid() const { return *m_pGuid; }
    const wchar_t* DisplayName() const { return m_pszName; }
    bool IsChanged() const { return m_bChanged != 0; }
    void ClearChanged() { m_bChanged = 0; }
    bool IsReadOnly() const { return m_bReadOnly != 0; }
    bool IsVisible() const { return m_bVisible != 0; }
    bool IsPersistent() const { return m_bPersistent != 0; }

    // The container goes: owner and field are forgotten; every later call answers E_UNEXPECTED.
    virtual void Detach();

protected:
    bool IsDetached() const { return m_pOwner == nullptr; }
    // What a write answers before it looks at the value: E_UNEXPECTED when detached, E_POINTER for no value,
    // E_ACCESSDENIED when read-only; else S_OK.
    HRESULT CheckWrite(const VARIANT* pValue) const;
    // After a write into the field: the owner checks this one parameter; a check that holds clears changed.
    HRESULT CheckEffectiveWrite();
    void MarkChanged() { m_bChanged = 1; }
    const CValidValues* ValidValues() const { return m_pValidValues.get(); }
    // The list of valid values, made on the first entry.
    void AddValidValue(std::unique_ptr<CParamLimit> pEntry);

private:
    CModuleConfig* m_pOwner;
    const GUID* m_pGuid;
    BYTE m_bChanged = 0;
    BYTE m_bReadOnly;
    const wchar_t* m_pszName;
    BYTE m_bVisible;
    BYTE m_bPersistent;
    std::unique_ptr<CValidValues> m_pValidValues;
};
} // namespace ModuleConfig
