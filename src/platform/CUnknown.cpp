#include "platform/CUnknown.h"

namespace
{
// Constant-initialised: objects may be made while the module's entry runs, before other initialisers.
constinit std::atomic<LONG> g_cActiveObjects{0};

// The count of an object being destroyed: far enough from 0 that references its destructor takes and drops
// again never bring it back to 0.
constexpr LONG kDestroying = 0x40000000;
} // namespace

CBaseObject::CBaseObject(const wchar_t* pName) : m_pName(pName)
{
    g_cActiveObjects.fetch_add(1, std::memory_order_relaxed);
}

CBaseObject::~CBaseObject()
{
    g_cActiveObjects.fetch_sub(1, std::memory_order_release);
}

LONG CBaseObject::ObjectsActive()
{
    return g_cActiveObjects.load(std::memory_order_acquire);
}

CUnknown::CUnknown(const wchar_t* pName, IUnknown* pUnk, HRESULT* /*phr*/)
    : CBaseObject(pName), m_NonDelegating(*this), m_pUnknown(pUnk != nullptr ? pUnk : &m_NonDelegating)
{
}

CUnknown::~CUnknown() = default;

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown)
        return GetInterface(GetNonDelegatingUnknown(), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(m_cRef.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG CUnknown::NonDelegatingRelease()
{
    const LONG count = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
    {
        m_cRef.store(kDestroying, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    // A release too many never deletes: the count only goes below 0.
    return count > 0 ? static_cast<ULONG>(count) : 0;
}
