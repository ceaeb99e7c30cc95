// The valid values of one parameter, in the order they were added. Filled while the parameter is built and never
// changed afterwards; every access takes the list's lock for its own duration.
#pragma once

#include <memory>
#include <vector>

#include "params/CParamLimit.h"
#include "streamlib/sys/CCritSec.h"

namespace ModuleConfig
{
class CValidValues
{
public:
    CValidValues() = default;
    CValidValues(const CValidValues&) = delete;
    CValidValues& operator=(const CValidValues&) = delete;

    void Add(std::unique_ptr<CParamLimit> pEntry);
    UINT GetCount() const;
    // Null at or beyond the count.
    const CParamLimit* GetAt(UINT index) const;

private:
    mutable SPL_SYS::CCritSec m_Lock;
    std::vector<std::unique_ptr<CParamLimit>> m_Entries;
};
} // namespace ModuleConfig
