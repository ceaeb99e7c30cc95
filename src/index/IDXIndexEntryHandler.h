// Where the index file reader hands a stream the records it loaded for it.
#pragma once

#include <vector>

#include "index/UnitEntry.h"

namespace DMX::IDX
{
class IDXIndexEntryHandler
{
public:
    // Takes the records over; the vector is left empty.
    virtual void SetIndexEntries(std::vector<UnitEntry>& entries) = 0;

protected:
    ~IDXIndexEntryHandler() = default;
};
} // namespace DMX::IDX
