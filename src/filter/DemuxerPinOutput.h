// The output pin of one stream (or of one output an application made): the core hands it its media types
// (IMediaTypeHandler) and its samples, new segments and end of stream (IDemuxerPinOutput); downstream it is an
// output pin that tells applications which stream it carries (IDemuxStreamInfo).
//
// Unlike the base pins, whose count is their filter's, this pin counts its own references and deletes itself at
// zero: the filter's pin list holds one from creation to removal, and an application holding the pin keeps it
// alive after removal. The pin lock guards only the flushing flag: it is set and cleared under it, and read per
// sample as an atomic flag, without it.
//
// Delivery copies nothing: an output sample points into the input buffer that holds its data (CSubAllocator) and
// keeps it referenced until downstream lets go. Only data outside the input buffers (a header the core stored and
// sends again) is copied, into a small allocator of 32768-byte buffers, and so are subtitle and data samples, which
// a renderer may hold for long (that allocator then grows with the input allocator). Each active, connected pin
// delivers through an output queue with a thread of its own, so the pull thread never waits for downstream;
// back-pressure comes from the input allocator running out of buffers that output samples still hold.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/IDemuxerPinOutput.h"
#include "core/IDemuxerPull.h"
#include "filter/IDemuxStreamInfoImpl.h"
#include "platform/CBaseOutputPin.h"
#include "platform/CCritSec.h"
#include "platform/CMemAllocator.h"
#include "platform/COutputQueue.h"
#include "streamlib/StreamKey.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace DMX
{
class CSubAllocator;
class DemuxerFilter;

// What IMediaTypeHandler::AddMediaType records of a type.
constexpr UINT32 MEDIA_KIND_NONE = 0;
constexpr UINT32 MEDIA_KIND_VIDEO = 1;
constexpr UINT32 MEDIA_KIND_AUDIO = 2;
// The stream code of a subtype: its E_STREAM_TYPE value, 25 for splice information, 0 for any other.
UINT32 StreamCodeOfSubtype(const GUID& subtype);

class DemuxerPinOutput : public CBaseOutputPin,
                         public IDemuxStreamInfoImpl,
                         public IDemuxerPinOutput,
                         public IMediaTypeHandler
{
public:
    DemuxerPinOutput(DemuxerFilter* pFilter, HRESULT* phr, LPCWSTR pszName, const SPL::StreamKey& key,
                     UINT32 dwPayloadOffset);
    ~DemuxerPinOutput() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The pin's own count, not the filter's.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    // ---- media types ----
    HRESULT AddMediaType(AM_MEDIA_TYPE& mt) override;
    // S_OK when a listed type has the same major type, subtype and format type; else S_FALSE.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // VFW_S_NO_MORE_ITEMS outside 0 ... count - 1.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    // ---- states ----
    // The segment is reset first; an unconnected pin then answers S_OK.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // ---- allocators ----
    HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    // A new CSubAllocator with one reference; the copy allocator too, once per pin.
    HRESULT InitAllocator(IMemAllocator** ppAlloc) override;

    // ---- flush and end of stream, from the filter through the pin list ----
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverEndOfStream() override;

    // ---- IDemuxerPinOutput ----
    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) override;
    HRESULT NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) override;
    HRESULT EndOfStream() override;
    bool IsPESOutput() override { return m_bPESOutput != 0; }
    bool IsConnected() override { return CBasePin::IsConnected(); }
    HRESULT QuerySink() override { return 0; }

    // ---- for the filter, the pin list and the maps ----
    const SPL::StreamKey* GetStreamKey() const { return &m_Key; }
    void SetStreamKey(const SPL::StreamKey& key) { m_Key = key; }
    using IDemuxStreamInfoImpl::GetPayloadOffset;
    UINT32 GetPayloadOffset() const { return m_dwPayloadOffset; }
    IDemuxerPull* GetDemuxer() const;
    IDemuxerPinOutput* GetPinOutput() { return this; }
    UINT32 GetMediaKind() const { return m_dwMediaKind; }
    UINT32 GetStreamCode() const { return m_dwStreamCode; }
    bool IsEndOfStream() const { return m_bEndOfStream != 0; }
    // The calling thread's run of deliveries begins (see CSubAllocator::BeginRun).
    void BeginSampleRun();
    // What the output queue holds goes to its thread now; nothing without a connected peer and a queue. The
    // sub-allocator's run of samples ends first (see CSubAllocator::EndRun).
    void SendAnyway();
    // A delivery waiting for a copy buffer is answered now; copies fail until the next Active.
    void StopCopying();
    // Waiting for a sync point, preroll on, end of stream not sent, segment [0, TIME_NOT_SET) at rate 1.0.
    void ResetSegment();

    size_t MediaTypeCount() const { return m_MediaTypes.size(); }

private:
    // The connection's allocator, which InitAllocator makes a sub-allocator; null while unconnected.
    CSubAllocator* SubAllocator() const;
    // The sub-allocator's run of samples ends, if the pin has one (see CSubAllocator::EndRun).
    void EndSampleRun(bool bTakeOver);
    bool IsFlushing();
    // The sample over the data (copied when the record says so, or when it lies in no input buffer), in *ppSample.
    HRESULT GetOutputSample(const BYTE* pData, UINT32 dwLength, const SampleInfo& info, IMediaSample** ppSample);
    // Takes over the sample's reference. Until a sync point, samples are dropped; the first goes out behind the
    // segment, marked discontinuous.
    HRESULT QueueSample(IMediaSample* pSample);
    // Subtitle and data samples (of no audio or video type, not PES) go out as copies.
    bool CopiesEverySample() const { return m_dwMediaKind == MEDIA_KIND_NONE && m_bPESOutput == 0; }
    // The copy allocator's count for the coming run, from the input allocator's (decommitted copy allocator only).
    void SizeCopyAllocator();
    // A sample of the copy allocator holding the bytes; null when it is too small, or when none is free and the
    // caller does not wait for one.
    IMediaSample* CopySample(const BYTE* pData, UINT32 dwLength, bool bWait);
    // Run first in Inactive and in the flush calls; nothing to do for this pin.
    void OnStreamingChange() {}

    std::vector<std::unique_ptr<CMediaType>> m_MediaTypes;
    UINT32 m_dwMediaKind = MEDIA_KIND_NONE;
    UINT32 m_dwStreamCode = 0;
    DemuxerFilter* const m_pDemuxerFilter;
    BYTE m_bPESOutput = 0;
    // Written under m_csPin; the pull thread reads it once per delivery without taking the lock.
    std::atomic<BYTE> m_bFlushing{0};
    CCritSec m_csPin;
    BYTE m_bWaitSyncPoint = 1;
    BYTE m_bPreroll = 1;
    BYTE m_bEndOfStream = 0;
    COutputQueue* m_pOutputQueue = nullptr; // between Active and Inactive of a connected pin
    CMemAllocator* m_pCopyAllocator = nullptr; // referenced
};
} // namespace DMX
