// The demultiplexer core behind the filter: it owns the stream registry, the data dispatcher with the data
// parser, the index manager and navigation, and adds the order of the connection steps, the MXF refusal, the
// answers to the filter's questions, the new segments after a seek and the decision at the end of the input.
// It has no lock of its own: the parts it forwards to lock themselves, and the filter serialises the rest.
#pragma once

#include <memory>
#include <string>

#include "core/DataDispatcher.h"
#include "core/DemuxerSettings.h"
#include "core/IDemuxerPull.h"
#include "core/IDemuxerPullCallback.h"
#include "core/InputReaderView.h"
#include "core/SRRoot.h"
#include "index/IDXManager.h"
#include "platform/HResult.h"
#include "platform/Types.h"

namespace DMX
{
class Demuxer : public IDemuxerPull
{
public:
    // GetInfo's questions.
    static constexpr UINT32 INFO_BITRATE = 0;
    static constexpr UINT32 INFO_STREAM_TYPE = 2;
    static constexpr UINT32 INFO_RESERVED = 3;
    static constexpr UINT32 INFO_SPREAD = 6;
    static constexpr UINT32 INFO_FRAME_DURATION = 7;
    // SetOption's option that carries "Always PTS navigation".
    static constexpr UINT32 OPTION_ALWAYS_PTS_NAVIGATION = 5;

    // Null when out of memory. None of the three is owned; the settings are read live.
    static Demuxer* Create(DemuxerSettings* pSettings, IDemuxerPullCallback* pCallback, BYTE bStreamParser);
    Demuxer(DemuxerSettings* pSettings, IDemuxerPullCallback* pCallback, BYTE bStreamParser);
    ~Demuxer() override;
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    // A copy of the settings record.
    void GetSettings(DemuxerSettings& settings) const;

    // IStreamMapInterface
    HRESULT MapStreamId(IDemuxerPinOutput* pOutput, UINT32 dwStreamId, UINT32 dwCode, UINT32 dwSubStream,
                        UINT32 dwDataOffset, UINT32 dwMediaKind, UINT64* pHandle) override;
    HRESULT UnmapStreamId(IDemuxerPinOutput* pOutput, UINT64 qwHandle) override;
    // The sink is made only once the mapping is sure to be accepted.
    HRESULT MapPID(IDemuxerPinOutput* pOutput, UINT32 dwPID, UINT32 dwContent, UINT32 dwMediaKind, UINT32 dwStreamCode,
                   UINT64* pHandle, UINT32 dwPayloadOffset) override;
    HRESULT UnmapPID(IDemuxerPinOutput* pOutput, UINT64 qwHandle, WORD wPID) override;

    // IDemuxerPull
    void Release() override;
    // S_OK; E_OUTOFMEMORY without navigation or a scan parser; E_FAIL for MXF; the failure of detection,
    // navigation or the index manager.
    HRESULT CompleteConnect(IInputStreamReader* pReader, const wchar_t* pszSourceName) override;
    INavManager* GetNavigation() override;
    HRESULT ProcessData(LONGLONG llPosition, const BYTE* pData, UINT32* pdwLength) override;
    // Back to unconnected: index manager, dispatcher (sinks and parser tree), registry and navigation reset,
    // then the stream type notified.
    void Stop() override;
    void ResetTime() override;
    HRESULT Rescan() override;
    void NewSegment() override;
    // Without a backward step: the parser tree's end of data over no bytes (what its streams still hold is
    // delivered), then end of stream to every output; 0.
    UINT32 CheckPlayBackward() override;
    UINT32 GetInfo(UINT32 dwCode) override;
    HRESULT SetOption(UINT32 dwOption, UINT32 dwValue) override;
    HRESULT SetStreamTypeOverride(WORD wStreamType, WORD wReplacement) override;
    HRESULT IndexLoad(const wchar_t* pszName) override;
    HRESULT IndexSave(const wchar_t* pszName) override;
    HRESULT SetIndexingStatus(UINT32 dwStatus) override;
    UINT32 GetIndexingStatus() override;
    HRESULT GetIndexFileName(std::wstring& name) override;
    HRESULT SetMediaIndex(IMediaIndexInternal* pIndex) override;
    NAV::NavManager* GetNavManager() override { return m_pNavManager; }

    DataDispatcher& GetDispatcher() { return m_Dispatcher; }
    SRRoot& GetRoot() { return m_Root; }
    IDXManager& GetIndexManager() { return m_IndexManager; }

private:
    // The spread in bytes between the streams' first timed units, saturated; 0 when no stream has one.
    UINT32 GetSpread() const;

    IDemuxerPullCallback* m_pCallback;
    DemuxerSettings* m_pSettings;
    // In construction order.
    SRRoot m_Root;
    DataDispatcher m_Dispatcher;
    IDXManager m_IndexManager;
    NAV::NavManager* m_pNavManager = nullptr;
    // Navigation's and the index manager's own views of the source, from the connection to the stop.
    std::unique_ptr<InputReaderView> m_pNavReader;
    std::unique_ptr<InputReaderView> m_pIndexReader;
};
} // namespace DMX
