#pragma once

#include <cstring>
#include <vector>

#include "streamlib/BufferSequential.h"

namespace SPL
{
// A byte buffer that remembers from which source position each appended run came, so that a parser working on
// the copy can give every unit its position in the source. The runs cover exactly the unread bytes, in order.
class BufferBlocked final : public BufferSequential
{
public:
    struct Run
    {
        LONGLONG position;
        INT32 size;
    };

    explicit BufferBlocked(UINT32 capacity = 0) : BufferSequential(capacity) {}
    ~BufferBlocked() override = default;

    // Compacts when the free space is short; bytes that still do not fit are dropped.
    void Append(LONGLONG position, const BYTE* data, INT32 size);
    // Skips n bytes and takes them off the front runs.
    void Consume(INT32 n);
    // The source position of the byte offset bytes after the read pointer; 0 beyond the last run.
    LONGLONG GetPosition(INT32 offset) const;
    void Clear();
    // What Clear and then Append do, for the few bytes a processor keeps between two inputs, which come from
    // outside the buffer: copied inline to the block's start, one run.
    void Keep(LONGLONG position, const BYTE* data, UINT32 size)
    {
        m_Runs.clear();
        m_nFirstRun = 0;
        m_pRead = m_pWrite = m_pBegin;
        // Append drops what does not fit.
        if (size == 0 || size > m_dwCapacity || size > 0x7FFFFFFFu)
            return;
        if (size >= 16 && size <= 32)
        {
            // Two copies of 16 bytes, overlapping as far as the size leaves them.
            std::memcpy(m_pBegin, data, 16);
            std::memcpy(m_pBegin + size - 16, data + size - 16, 16);
        }
        else
            std::memcpy(m_pBegin, data, size);
        m_pWrite = m_pBegin + size;
        m_Runs.push_back(Run{position, static_cast<INT32>(size)});
    }

    size_t GetRunCount() const { return m_Runs.size() - m_nFirstRun; }
    const Run& GetRun(size_t i) const { return m_Runs[m_nFirstRun + i]; }

private:
    // Runs from m_nFirstRun on are live; the vector keeps its capacity, so steady appending allocates nothing.
    std::vector<Run> m_Runs;
    size_t m_nFirstRun = 0;
};
} // namespace SPL
