/*
 * Holds one shared library at a time and forwards calls to the four entry points it looks up by
 * name. The handle is the state that counts: while it is null, calls answer E_UNEXPECTED, and once
 * a load has succeeded all four pointers are set. A library is let go only when it reports that it
 * can be.
 */
#include "platform/LoadedModule.h"

#include <dlfcn.h>

namespace
{
template <class Fn> bool Resolve(void* handle, const char* name, Fn& fn, std::string& error)
{
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr)
    {
        error = std::string("the module exports no ") + name;
        return false;
    }
    fn = reinterpret_cast<Fn>(symbol);
    return true;
}
} // namespace

namespace kolbrin
{
LoadedModule::~LoadedModule()
{
    // If the module refuses, it stays mapped, so the code behind its living objects remains valid.
    Unload();
}

bool LoadedModule::Load(const std::string& path)
{
    if (!Unload())
    {
        m_Error = "the module " + m_Path + " still has objects";
        return false;
    }
    m_Error.clear();
    // Clears any older error, so that the message read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the equal export names of several modules apart.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        m_Error = why != nullptr ? why : "dlopen failed";
        return false;
    }
    m_pHandle = handle;
    m_Path = path;
    if (!Resolve(handle, "DllGetClassObject", m_pGetClassObject, m_Error) ||
        !Resolve(handle, "DllCanUnloadNow", m_pCanUnloadNow, m_Error) ||
        !Resolve(handle, "DllRegisterServer", m_pRegisterServer, m_Error) ||
        !Resolve(handle, "DllUnregisterServer", m_pUnregisterServer, m_Error))
    {
        // Not one of ours: no object of it can exist yet.
        dlclose(handle);
        // Leaves m_Error alone, so the name of the missing export still reaches the caller.
        Forget();
        return false;
    }
    return true;
}

bool LoadedModule::Unload()
{
    if (m_pHandle == nullptr)
        return true;
    // Compared with S_OK because S_FALSE, the usual answer for "still in use", also counts as a
    // success.
    if (m_pCanUnloadNow() != S_OK)
        return false;
    dlclose(m_pHandle);
    Forget();
    return true;
}

void LoadedModule::Forget()
{
    m_pHandle = nullptr;
    m_pGetClassObject = nullptr;
    m_pCanUnloadNow = nullptr;
    m_pRegisterServer = nullptr;
    m_pUnregisterServer = nullptr;
    m_Path.clear();
}

HRESULT LoadedModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const
{
    if (m_pHandle == nullptr)
    {
        if (ppv != nullptr)
            *ppv = nullptr;
        return E_UNEXPECTED;
    }
    return m_pGetClassObject(rclsid, riid, ppv);
}

HRESULT LoadedModule::CanUnloadNow() const
{
    return m_pHandle != nullptr ? m_pCanUnloadNow() : E_UNEXPECTED;
}

HRESULT LoadedModule::RegisterServer() const
{
    return m_pHandle != nullptr ? m_pRegisterServer() : E_UNEXPECTED;
}

HRESULT LoadedModule::UnregisterServer() const
{
    return m_pHandle != nullptr ? m_pUnregisterServer() : E_UNEXPECTED;
}
} // namespace kolbrin
