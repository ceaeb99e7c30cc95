// One valid value of a parameter with the label under which it is shown.
#pragma once

#include "platform/Automation.h"

namespace ModuleConfig
{
class CParamLimit
{
public:
    CParamLimit() = default;
    CParamLimit(const CParamLimit&) = delete;
    CParamLimit& operator=(const CParamLimit&) = delete;

    // Either pointer may be null. The label comes back as a new BSTR, the value in the entry's VARIANT type.
    virtual HRESULT GetEntry(VARIANT* pValue, BSTR* pLabel) const = 0;
    // The value converted to the entry's type equals the entry's value; one that does not convert matches nothing.
    virtual bool Matches(const VARIANT* pValue) const = 0;
    virtual ~CParamLimit() = default;
};
} // namespace ModuleConfig
