/*
 * Default answers of the seek calculators: targets are ignored and each completion reports the
 * stream done.
 */
#include "navigation/NavScanerCalculator.h"

namespace DMX::NAV
{
void NavScanerCalculator::SetSeekData(const NavSeekPosition&) {}

void NavScanerCalculator::ResetSeek() {}

HRESULT NavScanerCalculator::CompleteSeek(LONGLONG&, LONGLONG&)
{
    // The scan interval stays as the caller passed it.
    return SEEK_DONE;
}

HRESULT NavScanerCalculator::CompleteSeekAtPosition(LONGLONG&, LONGLONG&, LONGLONG, LONGLONG)
{
    return SEEK_DONE;
}
} // namespace DMX::NAV
