#pragma once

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

    size_t GetRunCount() const { return m_Runs.size() - m_nFirstRun; }
    const Run& GetRun(size_t i) const { return m_Runs[m_nFirstRun + i]; }

private:
    // Runs from m_nFirstRun on are live; the vector keeps its capacity, so steady appending allocates nothing.
    std::vector<Run> m_Runs;
    size_t m_nFirstRun = 0;
};
} // namespace SPL
