// The base of every COM object of a module: reference counting, interface queries and aggregation, and the count
// of live objects that decides whether the module may be unloaded.
//
// An object is a CUnknown subclass that derives from its interfaces, puts DECLARE_IUNKNOWN in its class and
// answers its interfaces in NonDelegatingQueryInterface:
//
//     class CThing : public CUnknown, public IPersist
//     {
//     public:
//         DECLARE_IUNKNOWN
//         HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
//         {
//             if (riid == IID_IPersist)
//                 return GetInterface(static_cast<IPersist*>(this), ppv);
//             return CUnknown::NonDelegatingQueryInterface(riid, ppv);
//         }
//         ...
//     };
//
// Aggregation: an object created with an outer IUnknown hands every interface call of IUnknown (through any of
// its interfaces) to that outer object, so that the aggregate has one identity and one count; the outer object
// holds the inner one through GetNonDelegatingUnknown, whose calls reach the inner object's own count.
#pragma once

#include <atomic>

#include "platform/ComBase.h"
#include "platform/ComInterfaces.h"

// The IUnknown operations of an object itself, which never forward to an outer object.
struct INonDelegatingUnknown
{
    virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG NonDelegatingAddRef() = 0;
    virtual ULONG NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// Counts itself among the module's live objects from construction to destruction.
class CBaseObject
{
public:
    // The name is not copied: it is a constant text.
    explicit CBaseObject(const wchar_t* pName);
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    virtual ~CBaseObject();

    const wchar_t* ObjectName() const { return m_pName; }

    // The objects of this module alive now (every module keeps its own count).
    static LONG ObjectsActive();

private:
    const wchar_t* m_pName;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
    // pUnk: the outer object when this one is aggregated, else null. phr is left as it is: a subclass that fails
    // in its constructor writes its code there.
    CUnknown(const wchar_t* pName, IUnknown* pUnk, HRESULT* phr = nullptr);
    ~CUnknown() override;

    // IID_IUnknown (the non-delegating one); anything else E_NOINTERFACE with a null result.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG NonDelegatingAddRef() override;
    // The release that brings the count to 0 deletes the object, once: references that its destructor takes
    // and drops again do not delete it a second time.
    ULONG NonDelegatingRelease() override;

    // Where the IUnknown calls of every interface go: the outer object when aggregated, else this object's own.
    IUnknown* GetOwner() const { return m_pUnknown; }
    // This object's own IUnknown: its calls are the non-delegating ones.
    IUnknown* GetNonDelegatingUnknown() { return &m_NonDelegating; }

private:
    class NonDelegating final : public IUnknown
    {
    public:
        explicit NonDelegating(CUnknown& object) : m_Object(object) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return m_Object.NonDelegatingQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return m_Object.NonDelegatingAddRef(); }
        ULONG Release() override { return m_Object.NonDelegatingRelease(); }

    private:
        CUnknown& m_Object;
    };

    NonDelegating m_NonDelegating;
    IUnknown* const m_pUnknown;
    std::atomic<LONG> m_cRef{0};
};

// Hands out an interface pointer with a reference taken through it (the owner's count when aggregated).
template <class I> HRESULT GetInterface(I* pInterface, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = pInterface;
    pInterface->AddRef();
    return S_OK;
}

// The IUnknown operations of a CUnknown subclass's interfaces: all go to its owner.
#define DECLARE_IUNKNOWN                                                                                               \
    HRESULT QueryInterface(REFIID riid, void** ppv) override                                                           \
    {                                                                                                                  \
        return GetOwner()->QueryInterface(riid, ppv);                                                                  \
    }                                                                                                                  \
    ULONG AddRef() override                                                                                            \
    {                                                                                                                  \
        return GetOwner()->AddRef();                                                                                   \
    }                                                                                                                  \
    ULONG Release() override                                                                                           \
    {                                                                                                                  \
        return GetOwner()->Release();                                                                                  \
    }
