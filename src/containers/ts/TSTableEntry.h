#pragma once

#include <vector>

#include "platform/Types.h"

namespace SPL_TS
{
// One entry of an SI table's loop with its descriptor loop; the tables derive their own entries from it.
class TSTableEntry
{
public:
    virtual ~TSTableEntry() = default;

    void SetDescriptors(const BYTE* loop, UINT32 length)
    {
        m_dwDescriptorsLength = length;
        m_Descriptors.assign(loop, loop + length);
    }

    UINT32 m_dwDescriptorsLength = 0;
    std::vector<BYTE> m_Descriptors;
};
} // namespace SPL_TS
