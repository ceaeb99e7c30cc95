// CDisp: a reference time as the text the log lines print, "1 days 2 hrs 3 mins 4.005 sec". Days, hours and
// minutes appear only when not 0; a negative time is "-" and the text of its magnitude. Milliseconds are
// truncated.
#pragma once

#include "platform/Types.h"

class CDisp
{
public:
    explicit CDisp(REFERENCE_TIME rt);

    const wchar_t* Text() const { return m_szText; }
    operator const wchar_t*() const { return m_szText; }

private:
    // "-10675199 days 2 hrs 48 mins 5.477 sec", the longest, fits with room to spare.
    wchar_t m_szText[64];
};
