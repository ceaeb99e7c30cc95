// The navigation parser: the listener that the core hands to its scan parser for every container and carrier
// state change.
//
// It takes the state changes and does nothing with them yet: it owns no scan parser, reads no source and keeps no
// listeners, so no scan reaches a stream's collection.
#pragma once

#include "streamlib/StreamState.h"

namespace DMX::NAV
{
class NavParser : public SPL::BaseNotify
{
public:
    // Containers and carriers require of a listener only that it may read the state during the call.
    void Notify(SPL::StreamStateHelper* source) override;
};
} // namespace DMX::NAV
