/*
 * Owns one heap block with a read and a write pointer into it, the unread bytes lying between
 * them. Compact and Grow preserve those bytes; Reset, Reallocate and Free discard them.
 */
#include "streamlib/BufferSequential.h"

#include <algorithm>
#include <cstring>

namespace SPL
{
BufferSequential::BufferSequential(UINT32 capacity)
{
    if (capacity != 0)
    {
        m_pBegin = new BYTE[capacity];
        m_dwCapacity = capacity;
    }
    m_pRead = m_pWrite = m_pBegin;
}

BufferSequential::~BufferSequential() { delete[] m_pBegin; }

UINT32 BufferSequential::Compact()
{
    const UINT32 size = GetDataSize();
    // The two ranges can overlap, so memcpy would not do.
    if (m_pRead != m_pBegin && size != 0)
        std::memmove(m_pBegin, m_pRead, size);
    m_pRead = m_pBegin;
    m_pWrite = m_pBegin + size;
    return size;
}

void BufferSequential::Reset() { m_pRead = m_pWrite = m_pBegin; }

bool BufferSequential::Reallocate(UINT32 capacity)
{
    Free();
    if (capacity != 0)
    {
        m_pBegin = new BYTE[capacity];
        m_dwCapacity = capacity;
    }
    m_pRead = m_pWrite = m_pBegin;
    return true;
}

void BufferSequential::Free()
{
    delete[] m_pBegin;
    m_pBegin = m_pRead = m_pWrite = nullptr;
    m_dwCapacity = 0;
}

bool BufferSequential::Grow(UINT32 capacity)
{
    const UINT32 size = Compact();
    // A request below the unread size is raised to it: asking for 10 with 25 unread bytes
    // allocates 25.
    capacity = std::max(capacity, size);
    BYTE* block = capacity != 0 ? new BYTE[capacity] : nullptr;
    if (size != 0)
        std::memcpy(block, m_pBegin, size);
    // Released only after the new block exists and is filled, so a throwing allocation leaves the
    // old bytes in place.
    delete[] m_pBegin;
    m_pBegin = m_pRead = block;
    m_pWrite = block + size;
    m_dwCapacity = capacity;
    return true;
}
} // namespace SPL
