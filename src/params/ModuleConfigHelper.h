// The demultiplexer's parameter container: it embeds the settings record and binds one parameter to each setting
// that clients may see or change, twenty in all. Its commit writes every pending value into the record, logs it
// and ends with the ApplyChanges hook; its reset makes every default effective at once.
#pragma once

#include "core/DemuxerSettings.h"
#include "params/ModuleConfigParam.h"

namespace DMX
{
// {136DCBF5-3874-4B70-AE3E-15997D6334F7}: the demultiplexer's class id.
inline constexpr CLSID CLSID_NorvaneMpegDemultiplexer = {
    0x136DCBF5, 0x3874, 0x4B70, {0xAE, 0x3E, 0x15, 0x99, 0x7D, 0x63, 0x34, 0xF7}};

class ModuleConfigHelper : public ModuleConfigParam
{
public:
    ModuleConfigHelper();

    // Every writable parameter's default made pending, then committed; the commit's answer.
    HRESULT ResetToDefaults() override;
    // Pending values into the record (logged), the check, changed flags cleared and sinks told when it holds,
    // then ApplyChanges, whose answer is the commit's. Takes no settings lock: the record is read live anyway.
    HRESULT CommitChanges(VARIANT* pReason) override;
    HRESULT CheckChanges(LONG count, const GUID* pGuids, VARIANT* pReason) override;
    // Runs at the end of every commit; the filter acts on the committed values here.
    virtual HRESULT ApplyChanges();

protected:
    DemuxerSettings m_Settings;
    // The record's address, through which every parameter is bound and the core reads.
    DemuxerSettings* const m_pSettings;

private:
    void CreateParameters();
};
} // namespace DMX
