// The host's renderer: a filter with one input pin, "Input", that writes the bytes of every sample to its data file
// and a JSON line for every sample and stream event to its sidecar file, in the order they came.
//
// The pin takes any type, or those of a list, and the allocator upstream announces, read-only too: it never asks
// it for a buffer. Receive never blocks. Without a data file the sink only counts. The sidecar lines, in which the
// name is the connected upstream pin's, unset times are left out and the flags appear only when set:
//   {"sample": "<name>", "size": N, "start": S, "stop": E, "media_time": M, "sync_point": true,
//    "discontinuity": true, "preroll": true, "copy": true}
//   {"segment": "<name>", "start": S, "stop": E, "rate": R}
//   {"eos": "<name>"}
//   {"begin_flush": "<name>"}
//   {"end_flush": "<name>"}
//
// A write that fails is no success: the graph gets EC_ERRORABORT with its code, and that sample and every later
// one are answered with it. "copy" appears only for a sink given the source's filled range, on a sample whose bytes
// lie outside it (copied somewhere on their way rather than pointing into the source's buffers). End of stream sends EC_COMPLETE once the filter runs (at Run when it came while paused);
// EndFlush and Stop take it back. SetHold (n) keeps the n latest samples referenced, so that upstream runs out of
// buffers as behind a slow renderer; they go at BeginFlush, Stop and SetHold (0). The sink can be the graph's clock.
//
// A sink that only counts (no data file, no sidecar, no hold) takes no lock per sample: its sample counts are
// atomics, each exact, though a GetCounts taken while samples arrive may see one count a sample ahead of another.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/FilledRange.h"
#include "platform/CBaseFilter.h"
#include "platform/MediaType.h"

namespace kolbrin::host
{
struct SinkOptions
{
    // Empty: a null sink that only counts.
    std::wstring strDataPath;
    // Empty: no sidecar.
    std::wstring strSidecarPath;
    // The types taken (the major type, and the subtype and format type where given); empty: any type.
    std::vector<CMediaType> types;
    // The sink offers IReferenceClock.
    bool bClock = false;
    // The source's filled range: a sample outside it is marked and counted as a copy. Null: nothing is.
    std::shared_ptr<const FilledRange> pFilled;
};

struct SinkCounts
{
    LONGLONG llSamples = 0;
    LONGLONG llBytes = 0;
    LONGLONG llSegments = 0;
    LONGLONG llEndOfStreams = 0;
    LONGLONG llBeginFlushes = 0;
    LONGLONG llEndFlushes = 0;
    // Samples outside the source's filled range.
    LONGLONG llCopied = 0;
    // The start times of the first and the last sample that had one, once one had (bTimed).
    bool bTimed = false;
    REFERENCE_TIME rtFirst = 0;
    REFERENCE_TIME rtLast = 0;
};

class SinkPin;
class FileWriter;

class SinkFilter final : public CBaseFilter
{
public:
    // The filter with one reference for the caller; the files are created (emptied) here.
    static HRESULT Create(const SinkOptions& options, SinkFilter** ppFilter);

    // IReferenceClock when the sink is a clock, then the base filter's.
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

    // Releases the samples held and keeps the lCount latest from now on (0: none).
    void SetHold(LONG lCount);
    SinkCounts GetCounts() const;
    // S_OK, or the first failed write's code.
    HRESULT GetWriteError() const;
    // The allocator upstream announced was read-only.
    bool IsAllocatorReadOnly() const;

private:
    friend class SinkPin;

    SinkFilter(const SinkOptions& options, HRESULT* phr);
    ~SinkFilter() override;
    HRESULT Open(const SinkOptions& options);

    // ---- what the pin passes on, on the streaming threads ----
    HRESULT CheckType(const CMediaType& mt) const;
    HRESULT TypeAt(int iPosition, CMediaType* pmt) const;
    void OnConnect(IPin* pPeer);
    HRESULT OnReceive(IMediaSample* pSample);
    void OnNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    void OnEndOfStream();
    void OnBeginFlush();
    void OnEndFlush();
    void ReleaseHeld();
    // The sample's counts; with the lock held or without it.
    void CountSample(LONG lLength, bool bCopy, bool bTimed, REFERENCE_TIME tStart);

    // Under m_StreamLock.
    void WriteEventLocked(const char* pKey);
    // m_bCountOnly from what the sink writes and holds.
    void UpdateCountOnlyLocked();
    void WriteLineLocked(const char* pLine, size_t cb);
    void FlushSidecarLocked();
    void FailLocked(HRESULT hr);
    void MaybeCompleteLocked();
    void ReleaseHeldLocked();

    CCritSec m_Lock;
    std::unique_ptr<SinkPin> m_pPin;
    const std::vector<CMediaType> m_Types;
    const std::shared_ptr<const FilledRange> m_pFilled;
    IUnknown* m_pClock = nullptr; // the aggregated clock's own IUnknown

    // Samples, events and their files, in the order they come from any thread.
    mutable std::mutex m_StreamLock;
    std::unique_ptr<FileWriter> m_pData;
    std::unique_ptr<FileWriter> m_pSidecar;
    std::string m_strPeer; // the connected pin's name, quoted for JSON
    HRESULT m_hrWrite = S_OK;
    SinkCounts m_Counts; // the event counts; the sample counts are the atomics below
    // Written per sample by the delivering thread: on cache lines of their own, so that no neighbour in memory
    // that another thread uses shares them.
    alignas(64) std::atomic<LONGLONG> m_llSamples{0};
    std::atomic<LONGLONG> m_llBytes{0};
    std::atomic<LONGLONG> m_llCopied{0};
    // 0: no timed sample yet; 1: the first one is writing m_rtFirst; 2: m_rtFirst holds its start.
    std::atomic<int> m_iTimed{0};
    std::atomic<REFERENCE_TIME> m_rtFirst{0};
    std::atomic<REFERENCE_TIME> m_rtLast{0};
    // Neither file is open and no samples are held: OnReceive only counts, without m_StreamLock.
    std::atomic<bool> m_bCountOnly{false};
    alignas(64) bool m_bRunning = false;
    bool m_bEndOfStream = false;
    bool m_bCompleteSent = false;
    std::vector<IMediaSample*> m_Held; // a ring of the held samples, as long as the hold
    size_t m_nHeldFirst = 0;
    size_t m_nHeld = 0;
};
} // namespace kolbrin::host
