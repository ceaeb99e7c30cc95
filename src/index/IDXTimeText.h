// A time as the index's trace lines print it: the log's time text, or "-" when it is not set.
#pragma once

#include "platform/Disp.h"
#include "platform/Types.h"

namespace DMX::IDX
{
class IDXTimeText
{
public:
    explicit IDXTimeText(LONGLONG rt) : m_Disp(rt), m_bSet(rt != TIME_NOT_SET) {}

    const wchar_t* Text() const { return m_bSet ? m_Disp.Text() : L"-"; }

private:
    CDisp m_Disp;
    bool m_bSet;
};
} // namespace DMX::IDX
