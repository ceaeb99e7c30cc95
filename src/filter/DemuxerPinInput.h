// The filter's input pin, "Input": it takes any media type but never pushed samples (IMemInputPin is refused);
// it connects only to an upstream pin that offers IAsyncReader and pulls the source itself, buffer by buffer, on
// its worker's thread, from the filter's Pause to its Stop. The core reads the source outside that loop through
// the pin's reader adapter, bound while the pin is connected.
#pragma once

#include "filter/InputStreamReader.h"
#include "filter/apullpin/CAdaptivePullPin.h"
#include "platform/CBaseInputPin.h"

namespace DMX
{
class CSequentialAllocator;
class DemuxerFilter;

class DemuxerPinInput : public CBaseInputPin
{
public:
    DemuxerPinInput(DemuxerFilter* pFilter, HRESULT* phr);
    ~DemuxerPinInput() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // S_OK for every type.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Position 0: major type and subtype GUID_NULL; E_INVALIDARG below 0, VFW_S_NO_MORE_ITEMS above.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // The base check, then a new input allocator and the worker's connection to the upstream reader.
    HRESULT CheckConnect(IPin* pPin) override;
    // The reader adapter bound to the upstream reader, then the filter's connection (detection, streams).
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // The filter's release of the input, the worker disconnected, allocator and reader given back.
    HRESULT BreakConnect() override;
    // The worker's thread started (the filter's Pause).
    HRESULT Active() override;
    // The allocator decommitted, which wakes a worker waiting for a buffer, then the thread stopped.
    HRESULT Inactive() override;
    // The pull worker runs from Pause to Stop whatever the graph's run state.
    HRESULT Run(REFERENCE_TIME) override { return S_OK; }

    // ---- IPin, called by the worker ----
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    // S_OK: the input ended; S_FALSE: reading goes on from the stored positions.
    HRESULT EndOfStream() override;

    // One filled buffer (absolute start and requested start, byte positions x 10000000). Pushed samples
    // (IMemInputPin::Receive) never come: the interface is refused.
    using CBaseInputPin::Receive;
    HRESULT Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequestedStart);
    HRESULT Seek(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock);
    LONGLONG GetTotalLength();
    LONGLONG GetAvailableLength();
    void OnSeek();
    BOOL CheckEOS();

    // The reader adapter through which the core reads the source outside the pull loop.
    InputStreamReader* GetReader() { return &m_Reader; }
    // The allocator the worker reads into, agreed with the reader; null while unconnected.
    IMemAllocator* GetPullAllocator() const { return m_PullPin.GetAllocator(); }
    // The same allocator with its receive window (the base's allocator reference holds it); null while unconnected.
    CSequentialAllocator* GetSequentialAllocator() const { return m_pSequential; }

private:
    // The reader's total and available lengths; false while unconnected or when the reader cannot tell.
    bool QueryLength(LONGLONG& total, LONGLONG& available);

    // The worker, forwarding its hooks to the pin.
    class CImplPullPin : public CAdaptivePullPin
    {
    public:
        explicit CImplPullPin(DemuxerPinInput* pPin) : m_pPin(pPin) {}
        ~CImplPullPin() override;

        // Without a request: 512 buffers of 2048 bytes, alignment 0 (the reader's own), prefix 0; the filter
        // sizes the buffers once the source is known.
        HRESULT DecideAllocator(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override;
        HRESULT Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequestedStart) override;
        HRESULT EndOfStream() override;
        void OnError(HRESULT hr) override;
        HRESULT BeginFlush() override;
        HRESULT EndFlush() override;
        HRESULT OnSeek() override;
        BOOL CheckEOS() override;
        void NotifyErrorAbort(HRESULT hr) override;

    private:
        DemuxerPinInput* const m_pPin;
    };

    InputStreamReader m_Reader;
    DemuxerFilter* const m_pDemuxerFilter;
    CImplPullPin m_PullPin;
    CSequentialAllocator* m_pSequential = nullptr;
};
} // namespace DMX
