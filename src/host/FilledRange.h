// The stretch of memory from the lowest to the highest byte that a source wrote into the sample buffers it was
// handed. A sink compares a sample's bytes with it to tell a sample that points into the source's buffers from
// one whose bytes were copied elsewhere. Lock-free: the source widens it on its reading thread while sinks read it
// on theirs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/Types.h"

namespace kolbrin::host
{
class FilledRange
{
public:
    void Add(const BYTE* pData, size_t cb)
    {
        if (pData == nullptr || cb == 0)
            return;
        const auto first = reinterpret_cast<std::uintptr_t>(pData);
        const std::uintptr_t end = first + cb;
        std::uintptr_t seen = m_First.load(std::memory_order_relaxed);
        while (first < seen && !m_First.compare_exchange_weak(seen, first, std::memory_order_release))
        {
        }
        seen = m_End.load(std::memory_order_relaxed);
        while (end > seen && !m_End.compare_exchange_weak(seen, end, std::memory_order_release))
        {
        }
    }

    // Whether every one of the cb bytes lies inside; an empty stretch always does.
    bool Holds(const BYTE* pData, size_t cb) const
    {
        if (cb == 0)
            return true;
        const auto first = reinterpret_cast<std::uintptr_t>(pData);
        return first >= m_First.load(std::memory_order_acquire) && first + cb >= first &&
               first + cb <= m_End.load(std::memory_order_acquire);
    }

private:
    std::atomic<std::uintptr_t> m_First{UINTPTR_MAX};
    std::atomic<std::uintptr_t> m_End{0};
};
} // namespace kolbrin::host
