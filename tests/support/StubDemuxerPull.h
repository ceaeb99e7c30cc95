// A demultiplexer core that does nothing but take data: every operation beside ProcessData answers as a core with
// no streams, no index and no mappings would. Test cores derive from it and override what they look at.
#pragma once

#include <string>

#include "core/IDemuxerPull.h"

namespace kolbrin_test
{
class StubDemuxerPull : public DMX::IDemuxerPull
{
public:
    void Release() override { delete this; }
    HRESULT CompleteConnect(DMX::IInputStreamReader*, const wchar_t*) override { return S_OK; }
    DMX::INavManager* GetNavigation() override { return nullptr; }
    void Stop() override {}
    void ResetTime() override {}
    HRESULT Rescan() override { return S_OK; }
    void NewSegment() override {}
    UINT32 CheckPlayBackward() override { return 0; }
    UINT32 GetInfo(UINT32) override { return 0; }
    HRESULT SetOption(UINT32, UINT32) override { return S_OK; }
    HRESULT SetStreamTypeOverride(WORD, WORD) override { return S_OK; }
    HRESULT IndexLoad(const wchar_t*) override { return E_NOTIMPL; }
    HRESULT IndexSave(const wchar_t*) override { return E_NOTIMPL; }
    HRESULT SetIndexingStatus(UINT32) override { return S_OK; }
    UINT32 GetIndexingStatus() override { return 0; }
    HRESULT GetIndexFileName(std::wstring& name) override
    {
        name.clear();
        return S_FALSE;
    }
    HRESULT SetMediaIndex(DMX::IMediaIndexInternal*) override { return S_OK; }
    DMX::NAV::NavManager* GetNavManager() override { return nullptr; }
    HRESULT MapStreamId(DMX::IDemuxerPinOutput*, UINT32, UINT32, UINT32, UINT32, UINT32, UINT64*) override
    {
        return E_NOTIMPL;
    }
    HRESULT UnmapStreamId(DMX::IDemuxerPinOutput*, UINT64) override { return E_NOTIMPL; }
    HRESULT MapPID(DMX::IDemuxerPinOutput*, UINT32, UINT32, UINT32, UINT32, UINT64*, UINT32) override
    {
        return E_NOTIMPL;
    }
    HRESULT UnmapPID(DMX::IDemuxerPinOutput*, UINT64, WORD) override { return E_NOTIMPL; }
};
} // namespace kolbrin_test
