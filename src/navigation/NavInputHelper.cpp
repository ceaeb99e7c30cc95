/*
 * The duration follows the derived class's GetTotalLength, so a TIME_NOT_SET from there passes
 * through unchanged.
 */
#include "navigation/NavInputHelper.h"

namespace DMX::NAV
{
HRESULT NavInputHelper::SetPositions(LONGLONG, LONGLONG, BYTE)
{
    return S_FALSE;
}

LONGLONG NavInputHelper::GetStartTime()
{
    return m_llStartPos;
}

LONGLONG NavInputHelper::GetDuration()
{
    return GetTotalLength();
}
} // namespace DMX::NAV
