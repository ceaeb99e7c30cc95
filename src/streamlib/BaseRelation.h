// Parent and child links between stream objects, and the allocation that makes an object heap-owned.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"

namespace SPL
{
// Root of every stream and container object; it must be the first base of every class that is created with
// its allocation operator, so that the address the operator hands out is the address the constructor sees.
class BaseRelation
{
public:
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
    // Placement forms stay usable; an object made with them is never heap-owned.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    BaseRelation();
    virtual ~BaseRelation();
    BaseRelation(const BaseRelation&) = delete;
    BaseRelation& operator=(const BaseRelation&) = delete;

    // Takes the subtree below this object and this object out of the tree: children last-added first, each with
    // its own subtree, then this object from its parents; a heap-owned object then deletes itself.
    virtual void DetachAll();
    virtual void RemoveChild(BaseRelation* child);
    virtual void AddChild(BaseRelation* child);
    virtual void AddParent(BaseRelation* parent);

    const std::vector<BaseRelation*>& GetChildren() const { return m_Children; }
    const std::vector<BaseRelation*>& GetParents() const { return m_Parents; }
    bool IsHeapOwned() const { return m_bHeapOwned != 0; }

protected:
    std::vector<BaseRelation*> m_Children;
    std::vector<BaseRelation*> m_Parents;
    BYTE m_bHeapOwned = 0;
};
} // namespace SPL
