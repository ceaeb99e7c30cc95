// The demultiplexer's settings keys in the registry, and the reads and writes of the few settings the "Settings"
// page shows, through the filter's IModuleConfig.
//
// Settings live under HKEY_CURRENT_USER "Software\Norvane\Norvane MPEG Demultiplexer (x64)", in a subkey per host
// program named after its executable file, and in the subkey "Default".
#pragma once

#include <string>
#include <string_view>

#include "core/DemuxerSettings.h"
#include "params/IModuleConfig.h"

namespace DMX
{
// "Software\Norvane\Norvane MPEG Demultiplexer (x64)" as a new BSTR; null when memory is short.
BSTR GetSettingsRegistryKey();
// The settings key, a backslash and the executable's file name (the part of its path after the last '/', a
// backslash in it made '_', since a backslash separates key names); empty for a path without a file name.
std::wstring GetHostSettingsKey(std::wstring_view executablePath);
// The whole path of the process's executable, however long.
std::wstring GetHostExecutablePath();

// The record's stream type, disable navigation, subpicture support, init mode and index default file name from
// the effective values. E_INVALIDARG without a config; the first failure after the stream type is logged and
// answered, the fields read before it keep their new values.
HRESULT ReadPageSettings(DemuxerSettings* pSettings, IModuleConfig* pConfig);
// Disable navigation, subpicture support and init mode from the record made pending, then committed. The first
// failure is logged and answered.
HRESULT WritePageSettings(const DemuxerSettings* pSettings, IModuleConfig* pConfig);
// The direct registry form under the host program's key; nothing when the host has no file name.
void SaveHostSettings(IModuleConfig* pConfig);
} // namespace DMX
