// Parameters reached by their display name ("PTS jump threshold"), as the tools name them on their command lines.
#pragma once

#include <string>
#include <string_view>

#include "params/IModuleConfig.h"

namespace ModuleConfig
{
// The GUID of the parameter with the display name; false when none has it.
bool FindParameterByName(IModuleConfig* pConfig, std::wstring_view name, GUID* pGuid);
// "Name=value" (UTF-8): the value as text (VT_BSTR) made the named parameter's pending value. The parameter's
// answer, or E_INVALIDARG for a setting without '=' or a name no parameter has.
HRESULT SetParameterText(IModuleConfig* pConfig, std::string_view setting);
// The label of the parameter's effective value among its valid values; empty when it has none.
std::wstring EffectiveValueLabel(IModuleConfig* pConfig, const GUID& guid);
} // namespace ModuleConfig
