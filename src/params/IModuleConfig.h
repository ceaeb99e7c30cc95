// The parameter interfaces: a container of GUID-keyed parameters (IModuleConfig, which also persists them through
// IPersistStream), one parameter (IParamConfig) and a client's notification sink (IModuleConfigSink). The
// operations stand in their slot order; every GUID comparison is of all 16 bytes.
#pragma once

#include "platform/Automation.h"
#include "platform/ComInterfaces.h"
#include "platform/Registry.h"

// {814B8B5C-D9A4-4996-A757-8B70C1F8E711}
inline constexpr IID IID_IModuleConfig = {0x814B8B5C, 0xD9A4, 0x4996, {0xA7, 0x57, 0x8B, 0x70, 0xC1, 0xF8, 0xE7, 0x11}};
// {5C04CC70-AB0D-4CF8-A78E-1E14BF693A7A}
inline constexpr IID IID_IParamConfig = {0x5C04CC70, 0xAB0D, 0x4CF8, {0xA7, 0x8E, 0x1E, 0x14, 0xBF, 0x69, 0x3A, 0x7A}};
// {98DA71FF-EDA7-497F-B1D9-4409CF0CF1B3}
inline constexpr IID IID_IModuleConfigSink = {
    0x98DA71FF, 0xEDA7, 0x497F, {0xB1, 0xD9, 0x44, 0x09, 0xCF, 0x0C, 0xF1, 0xB3}};

// One parameter. Its value travels in a VARIANT of the parameter's type; "effective" names the value the system
// uses (the bound field), else the pending value that a commit makes effective.
struct IParamConfig : public IUnknown
{
    virtual HRESULT SetValue(const VARIANT* pValue, BOOL bSetAndCommit) = 0;
    virtual HRESULT GetValue(VARIANT* pValue, BOOL bEffective) = 0;
    virtual HRESULT SetVisible(BOOL bVisible) = 0;
    virtual HRESULT GetVisible(BOOL* pVisible) = 0;
    virtual HRESULT GetGUID(GUID* pGuid) = 0;
    virtual HRESULT GetName(BSTR* pName) = 0;
    virtual HRESULT GetReadOnly(BOOL* pReadOnly) = 0;
    // Fills what it is given (value, its label, name, flags) and answers E_NOTIMPL.
    virtual HRESULT GetInfo(VARIANT* pValue, BSTR* pLabel, BSTR* pName, BOOL* pReadOnly, BOOL* pVisible) = 0;
    virtual HRESULT GetDefaultValue(VARIANT* pValue) = 0;
    virtual HRESULT Reserved() = 0;
    // pCount in: the slots of the arrays; with both arrays null the number of valid values is answered (S_FALSE).
    virtual HRESULT GetValidValues(LONG* pCount, VARIANT* pValues, BSTR* pLabels) = 0;
    virtual HRESULT GetValueName(const VARIANT* pValue, BSTR* pLabel) = 0;
    virtual HRESULT GetValueByName(BSTR label, VARIANT* pValue) = 0;

protected:
    ~IParamConfig() = default;
};

// Told, on the thread that commits, discards or resets, which parameters that operation covered.
struct IModuleConfigSink : public IUnknown
{
    virtual HRESULT OnParamsChanged(LONG count, const GUID* pGuids) = 0;

protected:
    ~IModuleConfigSink() = default;
};

struct IModuleConfig : public IPersistStream
{
    // The value becomes pending.
    virtual HRESULT SetValue(const GUID* pGuid, const VARIANT* pValue) = 0;
    // The effective value; the out VARIANT is taken as uninitialised.
    virtual HRESULT GetValue(const GUID* pGuid, VARIANT* pValue) = 0;
    virtual HRESULT GetParameter(const GUID* pGuid, IParamConfig** ppParam) = 0;
    virtual HRESULT HasParameter(const GUID* pGuid) = 0;
    virtual HRESULT ResetToDefaults() = 0;
    virtual HRESULT ListParameters(LONG* pCount, GUID* pGuids) = 0;
    // pReason is handed unchanged to the container's check of the changes.
    virtual HRESULT CommitChanges(VARIANT* pReason) = 0;
    virtual HRESULT DiscardChanges() = 0;
    // direct: one registry value per parameter; else one binary value holding the stream form.
    virtual HRESULT SaveToRegistry(HKEY root, BSTR subKey, BOOL bDirect) = 0;
    virtual HRESULT LoadFromRegistry(HKEY root, BSTR subKey, BOOL bDirect) = 0;
    // Sinks are not reference counted.
    virtual HRESULT AddNotifySink(IModuleConfigSink* pSink) = 0;
    virtual HRESULT RemoveNotifySink(IModuleConfigSink* pSink) = 0;

protected:
    ~IModuleConfig() = default;
};
