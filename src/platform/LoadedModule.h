// A module (a shared object built with kolbrin_module) loaded into this process, and its four entry points.
//
// The module is loaded with its symbols kept to itself (RTLD_LOCAL) and bound at once (RTLD_NOW), so that a
// missing symbol fails the load rather than a later call. It is unloaded only when DllCanUnloadNow answers S_OK:
// code of a module whose objects still live must stay mapped, so a module that still has objects when this object
// goes stays loaded for the rest of the process.
#pragma once

#include <string>

#include "platform/ComBase.h"

namespace kolbrin
{
class LoadedModule
{
public:
    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    // Loads the module at the path (UTF-8) after unloading the one held; false with Error() telling why (the
    // loader's text, the entry point that is missing, or a module held that cannot be unloaded yet).
    bool Load(const std::string& path);
    // Unloads the module unless it answers DllCanUnloadNow with anything but S_OK; then it stays held and loaded,
    // and the answer is false. True when nothing was held.
    bool Unload();

    bool IsLoaded() const { return m_pHandle != nullptr; }
    const std::string& Error() const { return m_Error; }
    const std::string& Path() const { return m_Path; }
    // The loader's handle, for dlsym.
    void* Handle() const { return m_pHandle; }

    // The entry points; E_UNEXPECTED while nothing is loaded.
    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const;
    HRESULT CanUnloadNow() const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

private:
    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
    using ServerFn = HRESULT (*)();

    void Forget();

    void* m_pHandle = nullptr;
    GetClassObjectFn m_pGetClassObject = nullptr;
    ServerFn m_pCanUnloadNow = nullptr;
    ServerFn m_pRegisterServer = nullptr;
    ServerFn m_pUnregisterServer = nullptr;
    std::string m_Path;
    std::string m_Error;
};
} // namespace kolbrin
