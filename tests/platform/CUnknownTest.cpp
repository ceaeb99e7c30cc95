/*
 * Exercises reference counting, interface queries and aggregation in CUnknown with a counter
 * object that adds one to an int owned by the test when it is destroyed. An outer object creates
 * such a counter with itself as owner and passes queries for the counter interface on to it. The
 * tests compare the counts that AddRef and Release return, the destroyed int and, in two of them,
 * the number of live objects.
 */
#include <gtest/gtest.h>

#include "platform/CUnknown.h"

namespace
{
// {7D1A1F40-3C55-4E0B-9B7E-2C1D5A7E0001}
constexpr IID IID_ITestCounter = {0x7D1A1F40, 0x3C55, 0x4E0B, {0x9B, 0x7E, 0x2C, 0x1D, 0x5A, 0x7E, 0x00, 0x01}};

struct ITestCounter : public IUnknown
{
    virtual int Next() = 0;

protected:
    // Protected and not virtual, so outside code cannot delete through an interface pointer;
    // lifetime ends through Release.
    ~ITestCounter() = default;
};

class CCounter : public CUnknown, public ITestCounter
{
public:
    CCounter(IUnknown* pUnk, int* pDestroyed) : CUnknown(L"CCounter", pUnk), m_pDestroyed(pDestroyed) {}
    ~CCounter() override
    {
        ++*m_pDestroyed;
        if (m_bTouchInDestructor)
        {
            // A destructor that hands itself to a helper that takes and drops a reference.
            NonDelegatingAddRef();
            NonDelegatingRelease();
            NonDelegatingRelease();
        }
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_ITestCounter)
            return GetInterface(static_cast<ITestCounter*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    int Next() override { return ++m_iValue; }

    bool m_bTouchInDestructor = false;

private:
    int* m_pDestroyed;
    int m_iValue = 0;
};

// An outer object that aggregates a CCounter and answers its interface as its own.
class COuter : public CUnknown
{
public:
    COuter(int* pDestroyed) : CUnknown(L"COuter", nullptr)
    {
        auto* inner = new CCounter(GetOwner(), pDestroyed);
        // The non-delegating interface counts on the inner object. A reference taken through the
        // delegating one would land on the outer object itself, which could then never reach zero.
        m_pInner = inner->GetNonDelegatingUnknown();
        m_pInner->AddRef();
    }
    ~COuter() override { m_pInner->Release(); }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The pointer handed back belongs to the inner object, but its reference is counted on the
        // outer one.
        if (riid == IID_ITestCounter)
            return m_pInner->QueryInterface(riid, ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    IUnknown* Inner() const { return m_pInner; }

private:
    IUnknown* m_pInner = nullptr;
};

template <class I> I* Query(IUnknown* unknown, REFIID iid)
{
    void* pv = nullptr;
    EXPECT_EQ(unknown->QueryInterface(iid, &pv), S_OK);
    return static_cast<I*>(pv);
}

TEST(CUnknown, CountsItsOwnReferencesAndDeletesAtTheLastRelease)
{
    const LONG before = CBaseObject::ObjectsActive();
    int destroyed = 0;
    // A new object starts with a count of zero, which is why the first AddRef below answers 1.
    auto* counter = new CCounter(nullptr, &destroyed);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 1);
    EXPECT_EQ(counter->GetOwner(), counter->GetNonDelegatingUnknown());

    IUnknown* self = counter->GetNonDelegatingUnknown();
    EXPECT_EQ(self->AddRef(), 1u);
    auto* iface = Query<ITestCounter>(self, IID_ITestCounter);
    EXPECT_EQ(iface, static_cast<ITestCounter*>(counter));
    EXPECT_EQ(iface->Next(), 1);
    // One identity: IUnknown through any interface is the object's own.
    IUnknown* identity = Query<IUnknown>(iface, IID_IUnknown);
    EXPECT_EQ(identity, self);
    EXPECT_EQ(identity->Release(), 2u);

    // Starts non-null so that the check after the failed query proves the pointer was cleared.
    void* pv = &destroyed;
    EXPECT_EQ(iface->QueryInterface(IID_IPersist, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(iface->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(iface->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(self->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

TEST(CUnknown, DeletesOnceWhenItsDestructorTakesAndDropsReferences)
{
    int destroyed = 0;
    auto* counter = new CCounter(nullptr, &destroyed);
    counter->m_bTouchInDestructor = true;
    counter->NonDelegatingAddRef();
    EXPECT_EQ(counter->NonDelegatingRelease(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(CUnknown, AggregatedObjectAnswersAndCountsThroughItsOuter)
{
    const LONG before = CBaseObject::ObjectsActive();
    int destroyed = 0;
    auto* outer = new COuter(&destroyed);
    IUnknown* outerSelf = outer->GetNonDelegatingUnknown();
    outerSelf->AddRef();

    // One reference from outerSelf and one from this query make 2 on the outer object, so the
    // AddRef below answers 3.
    auto* iface = Query<ITestCounter>(outerSelf, IID_ITestCounter);
    EXPECT_EQ(iface->Next(), 1);
    // The inner interface's IUnknown calls reach the outer object: its count and its identity.
    EXPECT_EQ(iface->AddRef(), 3u);
    EXPECT_EQ(iface->Release(), 2u);
    IUnknown* identity = Query<IUnknown>(iface, IID_IUnknown);
    EXPECT_EQ(identity, outerSelf);
    identity->Release();
    // The inner object's own count is the outer's one reference.
    EXPECT_EQ(outer->Inner()->AddRef(), 2u);
    EXPECT_EQ(outer->Inner()->Release(), 1u);

    iface->Release();
    // The outer object still holds the inner one here; its destructor drops that reference on the
    // next release.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(outerSelf->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}
} // namespace
