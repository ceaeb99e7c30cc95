#pragma once

#include "platform/Types.h"

namespace SPL
{
// One owned block with a read and a write position: begin <= read <= write <= begin + capacity. The space
// before read is free again only after Compact.
class BufferSequential
{
public:
    explicit BufferSequential(UINT32 capacity = 0);
    // Subclasses own more than the block, and callers delete through this type.
    virtual ~BufferSequential();
    BufferSequential(const BufferSequential&) = delete;
    BufferSequential& operator=(const BufferSequential&) = delete;

    virtual UINT32 GetCapacity() const { return m_dwCapacity; }
    virtual BYTE* GetReadPtr() const { return m_pRead; }
    virtual UINT32 GetDataSize() const { return static_cast<UINT32>(m_pWrite - m_pRead); }
    // read += min(n, data size); n is never negative.
    virtual void Skip(INT32 n)
    {
        if (n > 0)
            m_pRead += static_cast<UINT32>(n) < GetDataSize() ? static_cast<UINT32>(n) : GetDataSize();
    }
    virtual BYTE* GetWritePtr() const { return m_pWrite; }
    virtual UINT32 GetFreeSize() const { return m_dwCapacity - static_cast<UINT32>(m_pWrite - m_pBegin); }
    // After the caller wrote at the write pointer: write += min(n, free size); answers the bytes committed.
    virtual UINT32 Commit(UINT32 n)
    {
        const UINT32 committed = n < GetFreeSize() ? n : GetFreeSize();
        m_pWrite += committed;
        return committed;
    }
    // Moves the unread bytes to the start of the block; answers the data size.
    virtual UINT32 Compact();
    // Drops all data, keeps the block.
    virtual void Reset();

    // The same capacity keeps the data; another one drops it and allocates anew. Inline: processors ask for their
    // block on every input.
    bool Allocate(UINT32 capacity) { return capacity == m_dwCapacity || Reallocate(capacity); }
    void Free();
    // A block of the new capacity (never below the data size) holding the unread bytes at its start.
    bool Grow(UINT32 capacity);

protected:
    BYTE* m_pBegin = nullptr;
    BYTE* m_pRead = nullptr;
    BYTE* m_pWrite = nullptr;
    UINT32 m_dwCapacity = 0;

private:
    // Allocate for another capacity.
    bool Reallocate(UINT32 capacity);
};
} // namespace SPL
