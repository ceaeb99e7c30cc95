#include "streamlib/BaseRelation.h"

#include <algorithm>
#include <new>

#include "platform/Immortal.h"
#include "streamlib/sys/CCritSec.h"

namespace SPL
{
namespace
{
// Addresses handed out by the allocation operator whose object has not been constructed yet.
struct HeapRegistry
{
    SPL_SYS::CCritSec lock;
    std::vector<void*> pending;
};

struct HeapRegistryTag;

// Lives to process exit, past every static destructor, in static storage: a module unloaded with it leaves no
// block behind.
HeapRegistry& Registry()
{
    return kolbrin::Immortal<HeapRegistry, HeapRegistryTag>();
}

// Removes the first entry for p; true when there was one.
bool TakePending(void* p)
{
    HeapRegistry& r = Registry();
    SPL_SYS::CAutoLock lock(&r.lock);
    auto it = std::find(r.pending.begin(), r.pending.end(), p);
    if (it == r.pending.end())
        return false;
    r.pending.erase(it);
    // Nothing is pending between objects: the list's storage goes too, so that none outlives its module.
    if (r.pending.empty())
        std::vector<void*>().swap(r.pending);
    return true;
}
} // namespace

void* BaseRelation::operator new(std::size_t size)
{
    void* p = ::operator new(size);
    HeapRegistry& r = Registry();
    try
    {
        SPL_SYS::CAutoLock lock(&r.lock);
        r.pending.push_back(p);
    }
    catch (...)
    {
        ::operator delete(p);
        throw;
    }
    return p;
}

void BaseRelation::operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    // An object whose constructor never ran (it threw before reaching this base) leaves its address behind;
    // drop it so that a later object at the same address is not taken for heap-owned.
    TakePending(p);
    ::operator delete(p);
}

BaseRelation::BaseRelation()
{
    if (TakePending(this))
        m_bHeapOwned = 1;
}

BaseRelation::~BaseRelation() = default;

void BaseRelation::DetachAll()
{
    while (!m_Children.empty())
    {
        BaseRelation* child = m_Children.back();
        m_Children.pop_back();
        child->DetachAll();
    }
    // Work on a copy: a parent's RemoveChild may in turn touch this object's links.
    const std::vector<BaseRelation*> parents = m_Parents;
    for (BaseRelation* parent : parents)
        parent->RemoveChild(this);
    // No link may outlive the objects it points at, whether or not this object goes now.
    m_Parents.clear();
    if (m_bHeapOwned != 0)
        delete this;
}

void BaseRelation::RemoveChild(BaseRelation* child)
{
    auto it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it != m_Children.end())
        m_Children.erase(it);
}

void BaseRelation::AddChild(BaseRelation* child)
{
    if (child == nullptr || std::find(m_Children.begin(), m_Children.end(), child) != m_Children.end())
        return;
    m_Children.push_back(child);
    child->AddParent(this);
}

void BaseRelation::AddParent(BaseRelation* parent)
{
    if (parent == nullptr || std::find(m_Parents.begin(), m_Parents.end(), parent) != m_Parents.end())
        return;
    m_Parents.push_back(parent);
}
} // namespace SPL
