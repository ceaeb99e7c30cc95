// The entry of a module built with kolbrin_module (a shared object loaded as an in-process COM server).
//
// Include this header in exactly one source of the module, ahead of the definitions it declares there (so that the
// constant table has external linkage):
//
//     BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);  // forwards to DllEntryPoint
//     constinit const CFactoryTemplate g_Templates[] = {...};
//     constinit const int g_cTemplates = ...;
//     HRESULT DllRegisterServer();    // usually AMovieDllRegisterServer2 (TRUE)
//     HRESULT DllUnregisterServer();  // usually AMovieDllRegisterServer2 (FALSE)
//
// When the module is loaded, DllMain runs with its handle (its load address, which GetModuleFileNameW takes),
// DLL_PROCESS_ATTACH and null; when it is unloaded, with DLL_PROCESS_DETACH. A load cannot fail: a DllMain that
// answers FALSE at attach is recorded, and DllGetClassObject then answers E_UNEXPECTED (logged); detach still
// runs at the unload.
//
// The entry runs among the module's static initialisers, in no set order with them: DllMain, DllEntryPoint and
// the init routines reach only constant-initialised data and function-local statics. At detach, objects with
// static storage may already be destroyed.
//
// This is code in a header because the linker drops a constructor or an export that sits in an object of a static
// library that nothing references.
#pragma once

#include <dlfcn.h>

#include "platform/ClassFactory.h"

#define KOLBRIN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

KOLBRIN_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv);
KOLBRIN_MODULE_EXPORT HRESULT DllCanUnloadNow();
KOLBRIN_MODULE_EXPORT HRESULT DllRegisterServer();
KOLBRIN_MODULE_EXPORT HRESULT DllUnregisterServer();

namespace
{
constinit HINSTANCE g_hKolbrinModuleInstance = nullptr;

__attribute__((constructor)) void KolbrinModuleAttach()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KolbrinModuleAttach), &info) != 0)
        g_hKolbrinModuleInstance = info.dli_fbase;
    kolbrin::SetModuleAttachResult(DllMain(g_hKolbrinModuleInstance, DLL_PROCESS_ATTACH, nullptr));
}

__attribute__((destructor)) void KolbrinModuleDetach()
{
    DllMain(g_hKolbrinModuleInstance, DLL_PROCESS_DETACH, nullptr);
}
} // namespace

BOOL DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID)
{
    return kolbrin::ModuleEntryPoint(g_Templates, g_cTemplates, hInstance, ulReason);
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister)
{
    return kolbrin::RegisterServer(g_Templates, g_cTemplates, bRegister);
}

HRESULT DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv)
{
    return kolbrin::GetClassObject(g_Templates, g_cTemplates, rClsID, riid, pv);
}

HRESULT DllCanUnloadNow()
{
    return kolbrin::CanUnloadNow();
}
