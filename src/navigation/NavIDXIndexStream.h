// A read-only view of one stream's index: its record count and the times it spans.
#pragma once

#include "platform/Types.h"

namespace DMX::IDX
{
class IDXIndexStream;
}

namespace DMX::NAV
{
class NavIDXIndexStream
{
public:
    // Records that the first time is taken from, counted from the start, and the last time, from the end.
    static constexpr INT32 FIRST_TIME_RECORDS = 102;
    static constexpr INT32 LAST_TIME_RECORDS = 100;
    // Added to the span of the times: the last record's own length.
    static constexpr LONGLONG LAST_RECORD_DURATION = 333333;

    // Without a stream: no records, both times not set. Index times come from files: a record whose time is not
    // set takes no part in the first and last time.
    explicit NavIDXIndexStream(IDX::IDXIndexStream* pStream);
    virtual ~NavIDXIndexStream() = default;

    // Last time - first time + LAST_RECORD_DURATION; TIME_NOT_SET when either time is not set, and held inside the
    // range of set times when the file's times would leave it.
    LONGLONG GetDuration() const;
    // False without a stream.
    bool IsVideo() const;

    INT32 GetCount() const { return m_lCount; }
    LONGLONG GetFirstTime() const { return m_rtFirst; }
    LONGLONG GetLastTime() const { return m_rtLast; }

private:
    INT32 m_lCount = 0;
    LONGLONG m_rtFirst = TIME_NOT_SET;
    LONGLONG m_rtLast = TIME_NOT_SET;
    IDX::IDXIndexStream* m_pStream;
};
} // namespace DMX::NAV
