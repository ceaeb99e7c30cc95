// One program of the stream registry: its streams' records in registration order, and the base time they share.
#pragma once

#include <vector>

#include "platform/Types.h"

namespace DMX
{
class SRRoot;
class SRStream;

class SRProgram
{
public:
    // A start time this far (3 s) from the program's base time makes the time stamps unreliable.
    static constexpr REFERENCE_TIME BASE_TIME_SPREAD = 30000000;

    // dwProgram: the program number of the first record's key (SPL::PROGRAM_NONE gathers every stream without
    // one).
    SRProgram(UINT32 dwProgram, SRRoot* pRoot) : m_dwProgram(dwProgram), m_pRoot(pRoot) {}
    // Deletes its records.
    virtual ~SRProgram();
    SRProgram(const SRProgram&) = delete;
    SRProgram& operator=(const SRProgram&) = delete;

    // Sets the record's program and appends it; takes ownership.
    void AddStream(SRStream* pStream);
    // A copy of the list, taken under the registry's lock.
    std::vector<SRStream*> GetStreams() const;
    // The smallest first time of the video records (of all records when no video record has one) becomes the
    // base time; a record whose first time lies more than 3 s from it makes the root's time stamps unreliable.
    void UpdateBaseTime();

    UINT32 GetProgramNumber() const { return m_dwProgram; }
    SRRoot* GetRoot() const { return m_pRoot; }

    // 100-ns units; TIME_NOT_SET: no record has a first time.
    REFERENCE_TIME m_rtBaseTime = TIME_NOT_SET;

private:
    friend class SRRoot;

    std::vector<SRStream*> m_Streams;
    UINT32 m_dwProgram;
    SRRoot* m_pRoot;
};
} // namespace DMX
