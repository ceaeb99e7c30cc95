/*
 * Keeps a queue of runs beside the buffered bytes, so an offset from the read pointer can be
 * turned back into a source position. Append adds at the back, Consume trims the front, and
 * GetPosition walks the live runs.
 */
#include "streamlib/BufferBlocked.h"

#include <cstring>

namespace SPL
{
void BufferBlocked::Append(LONGLONG position, const BYTE* data, INT32 size)
{
    if (size <= 0)
        return;
    const UINT32 count = static_cast<UINT32>(size);
    if (GetFreeSize() < count)
        Compact();
    if (GetFreeSize() < count)
        return;
    std::memcpy(GetWritePtr(), data, count);
    Commit(count);
    // Spent runs are erased only when the vector would otherwise have to grow, which spares
    // Consume from moving elements.
    if (m_nFirstRun != 0 && m_Runs.size() == m_Runs.capacity())
    {
        m_Runs.erase(m_Runs.begin(), m_Runs.begin() + static_cast<std::ptrdiff_t>(m_nFirstRun));
        m_nFirstRun = 0;
    }
    m_Runs.push_back(Run{position, size});
}

void BufferBlocked::Consume(INT32 n)
{
    if (n <= 0)
        return;
    Skip(n);
    INT32 left = n;
    while (left > 0 && m_nFirstRun < m_Runs.size())
    {
        Run& front = m_Runs[m_nFirstRun];
        if (front.size <= left)
        {
            left -= front.size;
            ++m_nFirstRun;
        }
        else
        {
            // Taking 4 bytes off a run of 10 at position 100 leaves 6 at 104.
            front.position += left;
            front.size -= left;
            left = 0;
        }
    }
    if (m_nFirstRun == m_Runs.size())
    {
        m_Runs.clear();
        m_nFirstRun = 0;
    }
}

LONGLONG BufferBlocked::GetPosition(INT32 offset) const
{
    for (size_t i = m_nFirstRun; i < m_Runs.size(); ++i)
    {
        const Run& run = m_Runs[i];
        if (offset < run.size)
            return run.position + offset;
        // With runs of 10 at 100 and 20 at 500, offset 12 becomes 2 in the second run and answers
        // 502.
        offset -= run.size;
    }
    return 0;
}

void BufferBlocked::Clear()
{
    Reset();
    m_Runs.clear();
    m_nFirstRun = 0;
}
} // namespace SPL
