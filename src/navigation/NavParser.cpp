/*
 * Accepts each state change and drops it without touching the source.
 */
#include "navigation/NavParser.h"

namespace DMX::NAV
{
void NavParser::Notify(SPL::StreamStateHelper*) {}
} // namespace DMX::NAV
