// The classes a module serves: its table of class templates, the class factory that makes their objects, the
// module's entry point and unload test, and the registration of its classes and filters.
//
// A module lists its classes in a constant table, g_Templates with g_cTemplates entries, beside its DllMain (see
// ModuleEntry.h), which forwards process attach and detach to DllEntryPoint.
//
// Registration, under HKEY_CLASSES_ROOT, for each class:
//   CLSID\{clsid}                       (default) the class name
//   CLSID\{clsid}\InprocServer32        (default) the module's path, "ThreadingModel" "Both"
// and for a class with filter setup data, the filter's record (kolbrin::RegisterFilterSetup):
//   CLSID\{clsid}                       "FriendlyName" the filter name, "Merit" (REG_DWORD)
//   CLSID\{clsid}\Pins\<pin name>       "Rendered", "Output", "Zero", "Many" (REG_DWORD 0 or 1),
//                                       "ConnectsToFilter" (a class id), "ConnectsToPin"
//   CLSID\{clsid}\Pins\<pin name>\Types\<n>   "MajorType", "SubType" (class ids), n = 0, 1, ... in table order
// Class ids are written in their braced text form; null class-id pointers as GUID_NULL, null texts as "".
#pragma once

#include "platform/CUnknown.h"
#include "platform/Module.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// ---- filter setup data ----

struct AMOVIESETUP_MEDIATYPE
{
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct AMOVIESETUP_PIN
{
    const wchar_t* strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero; // the filter may have no instance of this pin
    BOOL bMany; // the filter may make several instances of it
    const CLSID* clsConnectsToFilter;
    const wchar_t* strConnectsToPin;
    UINT nMediaTypes;
    const AMOVIESETUP_MEDIATYPE* lpMediaType;
};

struct AMOVIESETUP_FILTER
{
    const CLSID* clsID;
    const wchar_t* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

// ---- class templates ----

// Makes an object with the outer IUnknown (null when not aggregated), writing a failure into *phr; answers the
// object (its count 0) or null.
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* pUnkOuter, HRESULT* phr);
// Called with TRUE when the module is loaded and FALSE when it is unloaded.
using LPFNInitRoutine = void (*)(BOOL bLoading, const CLSID* rclsid);

struct CFactoryTemplate
{
    const wchar_t* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;                      // or null
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter; // or null

    bool IsClassID(REFCLSID rclsid) const { return *m_ClsID == rclsid; }
    CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) const { return m_lpfnNew(pUnkOuter, phr); }
};

// The class object of one template. It counts among the module's live objects, and LockServer keeps the module
// loaded, while no object of the class need exist.
class CClassFactory final : public CUnknown, public IClassFactory
{
public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // An outer IUnknown asking for another interface than IID_IUnknown: E_NOINTERFACE. An object whose
    // creation wrote a failure is deleted and that failure answered; the new object is queried with a reference
    // held, so one that does not offer the interface is deleted again. *ppv is null on every failure.
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL fLock) override;

    // Locks held through LockServer in this module.
    static LONG ServerLocks();

private:
    const CFactoryTemplate* m_pTemplate;
};

// ---- the module ----

// Defined by ModuleEntry.h over the module's own table:
// process attach stores the instance handle (kolbrin::SetModuleHandle) and calls every init routine with TRUE,
// process detach calls them with FALSE; answers TRUE.
BOOL DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);
// Registers (TRUE) or unregisters (FALSE) every class of the table, with the filter records of those that carry
// setup data; unregistering deletes each class's CLSID\{clsid} tree, depth first.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);

namespace kolbrin
{
BOOL ModuleEntryPoint(const CFactoryTemplate* templates, int count, HINSTANCE hInstance, ULONG ulReason);
// A class factory for the class id (riid IID_IClassFactory or IID_IUnknown); CLASS_E_CLASSNOTAVAILABLE with a null
// result for a class the table lacks; E_UNEXPECTED, logged, once the module's DllMain failed at attach.
HRESULT GetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when no object of the module lives and no server lock is held, else S_FALSE.
HRESULT CanUnloadNow();
// What the module's DllMain answered at process attach; a load cannot fail, so a FALSE is kept here.
void SetModuleAttachResult(BOOL bResult);
HRESULT RegisterServer(const CFactoryTemplate* templates, int count, BOOL bRegister);
// Writes (TRUE) the filter's record, replacing the pins of an earlier one, or removes it (FALSE): the two values
// and the Pins tree, leaving the class's own keys. E_INVALIDARG for a record without a class id, or with a pin
// name that is empty or holds a backslash.
HRESULT RegisterFilterSetup(const AMOVIESETUP_FILTER* pSetup, BOOL bRegister);
} // namespace kolbrin
