// The parameter object as the filter holds it: the demultiplexer's container with the settings lock, under which
// the filter writes the few settings only it may change. Those writes go straight into the record, so the
// parameters' pending values and changed flags stay as they were.
#pragma once

#include <string_view>
#include <vector>

#include "params/ModuleConfigHelper.h"
#include "streamlib/sys/CCritSec.h"

namespace DMX
{
class DemuxerConfig : public ModuleConfigHelper
{
public:
    DemuxerConfig() = default;

    // Streams of version 1 only.
    HRESULT CheckVersion() override;

    // The live record; the lock is taken and released at once.
    DemuxerSettings* GetSettings();
    void SetStreamType(UINT32 dwType);
    void SetBaseTime(REFERENCE_TIME rtTime);
    // "Index to load", then "Index to save", each set to the name when it is empty or force is set.
    void SetIndexFileNames(std::wstring_view name, bool bForce);

protected:
    SPL_SYS::CCritSec m_SettingsLock;
    // The 64-bit values the filter answers for its own list GUID; only the filter touches it, under the lock.
    std::vector<LONGLONG> m_llValues;
};
} // namespace DMX
