/*
 * Reads the ends of a stream's index once, at construction, and answers count, times and duration
 * from what it kept; only IsVideo asks the index stream again.
 */
#include "navigation/NavIDXIndexStream.h"

#include <algorithm>

#include "core/TimeArithmetic.h"
#include "index/IDXIndexEntry.h"
#include "index/IDXIndexStream.h"

namespace DMX::NAV
{
NavIDXIndexStream::NavIDXIndexStream(IDX::IDXIndexStream* pStream) : m_pStream(pStream)
{
    if (m_pStream == nullptr)
        return;
    m_lCount = std::max<INT32>(m_pStream->GetEntryCount(), 0);
    for (INT32 i = 0; i < std::min(m_lCount, FIRST_TIME_RECORDS); ++i)
    {
        const IDX::IDXIndexEntry* entry = m_pStream->GetEntry(i);
        const LONGLONG t = entry != nullptr ? entry->GetTime() : TIME_NOT_SET;
        // The smallest time wins, not the first one met, so records out of time order do no harm.
        if (t != TIME_NOT_SET && (m_rtFirst == TIME_NOT_SET || t < m_rtFirst))
            m_rtFirst = t;
    }
    // Starts at record 50 of 150, and at 0 when there are fewer than 100.
    for (INT32 i = std::max(m_lCount - LAST_TIME_RECORDS, 0); i < m_lCount; ++i)
    {
        const IDX::IDXIndexEntry* entry = m_pStream->GetEntry(i);
        const LONGLONG t = entry != nullptr ? entry->GetTime() : TIME_NOT_SET;
        if (t != TIME_NOT_SET && (m_rtLast == TIME_NOT_SET || t > m_rtLast))
            m_rtLast = t;
    }
}

LONGLONG NavIDXIndexStream::GetDuration() const
{
    if (m_rtFirst == TIME_NOT_SET || m_rtLast == TIME_NOT_SET)
        return TIME_NOT_SET;
    // Subtracted in the wide type, since times from a file could overflow a LONGLONG. Times 0 and
    // 10000000 give 10333333.
    return TimeArithmetic::Saturate(static_cast<TimeArithmetic::Wide>(m_rtLast) - m_rtFirst + LAST_RECORD_DURATION);
}

bool NavIDXIndexStream::IsVideo() const
{
    return m_pStream != nullptr && m_pStream->IsVideo();
}
} // namespace DMX::NAV
