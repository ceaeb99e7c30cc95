// The filter both registered classes create: it owns the parameter object with the settings record, the input
// pin with its pull worker, the output pins and the demultiplexer core, builds them in a fixed order, drives their
// state changes and answers the core's callbacks. The stream-parser flag, set by the creation function before
// Init, decides the class id, the property pages and, in the core, which inputs are taken.
//
// Locks, always in this order: the filter lock (state changes, the pin list at teardown; also every pin's lock),
// the streaming lock (each input buffer, end of stream, the end of a flush, pin activation inside Pause and Stop),
// then the settings lock and the pin list's lock.
#pragma once

#include <string>

#include "core/IDemuxerPull.h"
#include "core/IDemuxerPullCallback.h"
#include "filter/FilterGuids.h"
#include "filter/OutPins.h"
#include "params/DemuxerConfig.h"
#include "platform/CBaseFilter.h"
#include "platform/CCritSec.h"
#include "platform/SetupInterfaces.h"

struct IMediaSample;

namespace DMX
{
class DemuxerPinInput;
class CSequentialAllocator;

// The input allocator's buffer size.
constexpr UINT32 INPUT_BUFFER_SIZE = 65536;
// Bounds of the input allocator's buffer count: below 4 the receive window's tail cannot wrap round the region,
// above 4096 (256 MiB) a setting or an estimate asks for more memory than any stream needs.
constexpr UINT32 INPUT_BUFFERS_MIN = 4;
constexpr UINT32 INPUT_BUFFERS_MAX = 4096;
// The count of 65536-byte input buffers for a bitrate (bit/s), the byte spread between the streams' first timed
// units and the "Init data length" setting: two seconds of data capped at 10000000 bytes, or the spread if larger,
// doubled, never less than the init data length; computed in 64 bits and kept within the bounds above.
UINT32 InputBufferCount(UINT32 dwBitrate, UINT32 dwSpread, UINT32 dwInitDataLength);

class DemuxerFilter : public CBaseFilter,
                      public ISpecifyPropertyPages,
                      public DemuxerConfig,
                      public IMpeg2Demultiplexer,
                      public IDemuxerPullCallback
{
public:
    // The creation functions of the two classes (a filter with count 0, or null with the failure in *phr).
    static CUnknown* CreateDemultiplexer(IUnknown* pUnk, HRESULT* phr);
    static CUnknown* CreateStreamParser(IUnknown* pUnk, HRESULT* phr);

    DemuxerFilter(IUnknown* pUnk, HRESULT* phr);
    ~DemuxerFilter() override;

    // The second construction step, after the stream-parser flag is set: input pin, core, settings.
    HRESULT Init();

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ---- CBaseFilter ----
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // ---- IBaseFilter ----
    HRESULT GetClassID(CLSID* pClsID) override;
    HRESULT Stop() override;
    // Answers the input pin's activation failure (logged); the state is Paused all the same.
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // ---- ISpecifyPropertyPages ----
    HRESULT GetPages(CAUUID* pPages) override;

    // ---- IMpeg2Demultiplexer ----
    HRESULT CreateOutputPin(AM_MEDIA_TYPE* pMediaType, LPWSTR pszPinName, IPin** ppIPin) override;
    HRESULT SetOutputPinMediaType(LPWSTR pszPinName, AM_MEDIA_TYPE* pMediaType) override;
    HRESULT DeleteOutputPin(LPWSTR pszPinName) override;

    // ---- IDemuxerPullCallback ----
    IDemuxerPinOutput* CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                          const SPL::BaseStreamDescriptor* pDescriptor,
                                          UINT32 dwPayloadOffset) override;
    HRESULT SeekInput(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock) override;
    void Notify(UINT32 dwCode) override;

    // ---- for the pins ----
    CCritSec* GetFilterLock() { return &m_csFilter; }
    CCritSec* GetStreamingLock() { return &m_csStreaming; }
    IDemuxerPull* GetDemuxer() const { return m_pDemuxer; }
    // The input pin's allocator, which holds the receive window; null while the input is unconnected.
    CSequentialAllocator* GetInputAllocator();
    bool IsStreamParser() const { return m_bStreamParser != 0; }
    OutPins& GetOutPins() { return m_OutPins; }

    // The input connection (after the input pin bound its reader) and its release.
    HRESULT CompleteConnect();
    void ReleaseInput();
    // The upstream file source's name, whole; S_FALSE and "" when the source has no IFileSourceFilter.
    HRESULT GetSourceName(std::wstring& name);
    void ResetStreaming();
    void RemoveOutputPins();
    // Whether some connected output has not yet had end of stream.
    bool CheckEOS();
    // The input's buffers, end of data, flush and seek hook (from the input pin and its pull worker).
    HRESULT Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequested);
    HRESULT EndOfStream();
    HRESULT BeginFlush();
    HRESULT EndFlush();
    void OnSeek();

    // Puts another core in place of the filter's own (which is released); the filter releases the new one. For
    // programs that drive the input without a real core; only while the input is unconnected.
    void ReplaceDemuxer(IDemuxerPull* pDemuxer);

    HRESULT LoadSettings();
    HRESULT SaveSettings();

private:
    static CUnknown* Create(IUnknown* pUnk, HRESULT* phr, BYTE bStreamParser);
    // 65536-byte buffers in the count InputBufferCount gives for the core's bitrate and spread; the alignment and
    // prefix the reader agreed are kept.
    HRESULT SizeInputAllocator();
    // The "Index default file name" setting, under the settings lock.
    void SetIndexDefaultFileName(std::wstring_view name);
    // Appends a new pin with the list's reference.
    void AddOutputPin(DemuxerPinOutput* pPin);
    // Pins came or went: the pin version moves on and the graph is told (EC_GRAPH_CHANGED).
    void NotifyPinsChanged();
    // Hands the core the receive window from its start at llPosition; answers the bytes it consumed (no more than
    // the window's length) or a negative count when the core threw.
    LONGLONG ProcessWindow(CSequentialAllocator* pAllocator, LONGLONG llPosition, DWORD dwLength);
    // Whatever the output queues have batched goes downstream now.
    void SendQueued() { m_OutPins.SendAnyway(); }

    CCritSec m_csFilter;
    CCritSec m_csStreaming;
    IDemuxerPull* m_pDemuxer = nullptr;
    OutPins m_OutPins;
    DemuxerPinInput* m_pInput = nullptr;
    BYTE m_bStreamParser = 0;
    // The byte position of the receive window's first byte, kept by Receive for the end of the data.
    LONGLONG m_llWindowPosition = 0;
};
} // namespace DMX
