// The media filter interfaces: filters and their pins, the allocators and samples that carry data between pins,
// the graph that holds the filters, its event sink and its reference clock. Ours on both sides of every call: the
// module and its hosts are built from these declarations, so no binary layout of another implementation is kept.
#pragma once

#include "platform/ComBase.h"
#include "platform/ComInterfaces.h"
#include "platform/MediaType.h"

// {56A86899-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMediaFilter = {0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A86895-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A86891-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IPin = {0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A86892-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IEnumPins = {0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {89C31040-846B-11CE-97D3-00AA0055595A}
inline constexpr IID IID_IEnumMediaTypes = {
    0x89C31040, 0x846B, 0x11CE, {0x97, 0xD3, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
// {56A8689D-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMemInputPin = {0x56A8689D, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A8689C-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMemAllocator = {0x56A8689C, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {92980B30-C1DE-11D2-ABF5-00A0C905F375}
inline constexpr IID IID_IMemAllocatorNotifyCallbackTemp = {
    0x92980B30, 0xC1DE, 0x11D2, {0xAB, 0xF5, 0x00, 0xA0, 0xC9, 0x05, 0xF3, 0x75}};
// {56A8689A-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMediaSample = {0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868A6-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IFileSourceFilter = {
    0x56A868A6, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A8689F-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IFilterGraph = {0x56A8689F, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A86893-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IEnumFilters = {0x56A86893, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868A2-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IMediaEventSink = {
    0x56A868A2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A86897-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IReferenceClock = {
    0x56A86897, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {56A868A5-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IQualityControl = {
    0x56A868A5, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct IBaseFilter;
struct IFilterGraph;
struct IMediaSample;
struct IMemAllocator;
struct IPin;

// ---- graph events (IMediaEventSink::Notify) ----

// Every stream of the graph has rendered its end: a renderer sends it after end of stream.
constexpr LONG EC_COMPLETE = 0x01;
// An error stopped the playback; the first parameter is the HRESULT.
constexpr LONG EC_ERRORABORT = 0x03;
// Pins were added or removed: a filter sends it after its pin version changed.
constexpr LONG EC_GRAPH_CHANGED = 0x50;

// ---- filters and pins ----

enum FILTER_STATE
{
    State_Stopped = 0,
    State_Paused = 1,
    State_Running = 2
};

enum PIN_DIRECTION
{
    PINDIR_INPUT = 0,
    PINDIR_OUTPUT = 1
};

// The name arrays hold at most 127 characters and the terminating zero.
constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

// What IPin::QueryPinInfo answers: pFilter holds a reference for the caller.
struct PIN_INFO
{
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

// What IBaseFilter::QueryFilterInfo answers: pGraph, when not null, holds a reference for the caller.
struct FILTER_INFO
{
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};

// Buffer count, usable size of each buffer, alignment of each buffer's start (a power of two), and the bytes
// reserved in front of each buffer (the pointer a sample gives lies after them).
struct ALLOCATOR_PROPERTIES
{
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// ---- the reference clock ----

using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

struct IReferenceClock : public IUnknown
{
    // The clock's time now, in 100-ns units; it never runs backwards.
    virtual HRESULT GetTime(REFERENCE_TIME* pTime) = 0;
    // Sets the event once the clock reaches baseTime + streamTime.
    virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                               DWORD_PTR* pdwAdviseCookie) = 0;
    // Releases the semaphore once at startTime and then at every period.
    virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                   DWORD_PTR* pdwAdviseCookie) = 0;
    virtual HRESULT Unadvise(DWORD_PTR dwAdviseCookie) = 0;

protected:
    ~IReferenceClock() = default;
};

// ---- filters ----

// The state machine of a filter. Run's tStart is the reference time at which stream time 0 is presented.
struct IMediaFilter : public IPersist
{
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
    // The filters of this layer change state synchronously, so the state answered is the one reached.
    virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
    // The clock the graph chose for every filter, or null for none; the filter keeps a reference.
    virtual HRESULT SetSyncSource(IReferenceClock* pClock) = 0;
    // The clock in use, with a reference for the caller, or null.
    virtual HRESULT GetSyncSource(IReferenceClock** pClock) = 0;

protected:
    ~IMediaFilter() = default;
};

struct IEnumPins;

struct IBaseFilter : public IMediaFilter
{
    virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT FindPin(LPCWSTR Id, IPin** ppPin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    // Called by the graph when the filter is added (graph and name) and removed (null, null). The filter does
    // not reference the graph: the graph holds the filter.
    virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
    // A text from CoTaskMemAlloc that the caller frees.
    virtual HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) = 0;

protected:
    ~IBaseFilter() = default;
};

// Enumerators answer S_OK when they handed out as many items as asked, S_FALSE when fewer (at the end), and
// VFW_E_ENUM_OUT_OF_SYNC when what they enumerate changed since they were made or reset.
struct IEnumPins : public IUnknown
{
    virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cPins) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** ppEnum) = 0;

protected:
    ~IEnumPins() = default;
};

// Each type handed out comes from CreateMediaType; the caller frees it with DeleteMediaType.
struct IEnumMediaTypes : public IUnknown
{
    virtual HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cMediaTypes) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;

protected:
    ~IEnumMediaTypes() = default;
};

struct IPin : public IUnknown
{
    // Called on an output pin: connects to the input pin with the type (complete or partial) or, when null, with a
    // type the two pins agree on.
    virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    // Called on an input pin by the output pin that connects to it, with a complete type.
    virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    // Breaks this side of the connection only; S_FALSE when it was not connected.
    virtual HRESULT Disconnect() = 0;
    // The peer with a reference for the caller; VFW_E_NOT_CONNECTED with null.
    virtual HRESULT ConnectedTo(IPin** pPin) = 0;
    // A deep copy of the connection's type into the caller's record (free it with FreeMediaType).
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
    // A text from CoTaskMemAlloc that the caller frees.
    virtual HRESULT QueryId(LPWSTR* Id) = 0;
    // S_OK when the pin would take the type, S_FALSE when not.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
    // E_NOTIMPL: every input reaches every output.
    virtual HRESULT QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
    // Called on an input pin, in order with its samples.
    virtual HRESULT EndOfStream() = 0;
    // Called on an input pin: samples are refused from BeginFlush to EndFlush, and whatever the pin holds or waits
    // for is given up at BeginFlush.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    // The samples that follow belong to a segment of the source from tStart to tStop played at dRate; their times
    // are relative to tStart.
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;

protected:
    ~IPin() = default;
};

// ---- samples and allocators ----

// One buffer of media data with its times and properties. A sample comes from an allocator with one reference;
// its last Release hands it back to that allocator.
struct IMediaSample : public IUnknown
{
    virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
    virtual LONG GetSize() = 0;
    // Stream times: VFW_E_SAMPLE_TIME_NOT_SET when none; VFW_S_NO_STOP_TIME (stop = start + 1) when only the
    // start was set.
    virtual HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
    // A null start clears both times; a null end sets the start alone.
    virtual HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL bIsSyncPoint) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL bIsPreroll) = 0;
    virtual LONG GetActualDataLength() = 0;
    // VFW_E_BUFFER_OVERFLOW for a length below 0 or above the size.
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // A type from CreateMediaType when the type changed with this sample (the caller frees it with
    // DeleteMediaType), else S_FALSE and null.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) = 0;
    // Copies the type; null clears it.
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* pMediaType) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL bDiscontinuity) = 0;
    // Media times (a byte position, a frame number): VFW_E_MEDIA_TIME_NOT_SET when none; a null start clears them.
    virtual HRESULT GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;

protected:
    ~IMediaSample() = default;
};

// Told by an allocator each time a sample came back to it; called outside the allocator's lock.
struct IMemAllocatorNotifyCallbackTemp : public IUnknown
{
    virtual HRESULT NotifyRelease() = 0;

protected:
    ~IMemAllocatorNotifyCallbackTemp() = default;
};

// A pool of samples. Properties are set while decommitted; Commit makes the buffers, Decommit gives them back
// once every sample handed out has returned.
struct IMemAllocator : public IUnknown
{
    // The allocator may round the request; pActual tells what it took.
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
    virtual HRESULT Commit() = 0;
    // Wakes every thread waiting in GetBuffer, which then answers VFW_E_NOT_COMMITTED.
    virtual HRESULT Decommit() = 0;
    // A free sample with one reference, waiting for one to come back when none is free; VFW_E_NOT_COMMITTED when
    // decommitted. Times and flags are hints that the allocators of this layer do not use.
    virtual HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                              DWORD dwFlags) = 0;
    // Called by a sample's last Release only.
    virtual HRESULT ReleaseBuffer(IMediaSample* pBuffer) = 0;
    // The callback told of every returned sample (held with a reference; null removes it).
    virtual HRESULT SetNotify(IMemAllocatorNotifyCallbackTemp* pNotify) = 0;
    // Samples that GetBuffer could hand out now or after allocation: count - allocated + free.
    virtual HRESULT GetFreeCount(LONG* plBuffersFree) = 0;

protected:
    ~IMemAllocator() = default;
};

// The transport side of an input pin: an upstream output pin delivers samples through it.
struct IMemInputPin : public IUnknown
{
    // The pin's own allocator, with a reference, or VFW_E_NO_ALLOCATOR.
    virtual HRESULT GetAllocator(IMemAllocator** ppAllocator) = 0;
    // The allocator the samples will come from; read-only: the pin must not write into them.
    virtual HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
    // E_NOTIMPL when the pin has no requirements.
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) = 0;
    // The pin takes its own reference when it keeps the sample; the caller's stays with the caller. S_OK: go on;
    // S_FALSE: the pin wants no more (flushing, end of stream); a failure: a stream error.
    virtual HRESULT Receive(IMediaSample* pSample) = 0;
    virtual HRESULT ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) = 0;
    // S_OK when Receive may block, S_FALSE when it never does.
    virtual HRESULT ReceiveCanBlock() = 0;

protected:
    ~IMemInputPin() = default;
};

// ---- the graph ----

struct IEnumFilters : public IUnknown
{
    virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cFilters) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;

protected:
    ~IEnumFilters() = default;
};

struct IFilterGraph : public IUnknown
{
    virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
    virtual HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
    // Connects the output pin to the input pin with the type or, when null, a type they agree on.
    virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT Reconnect(IPin* ppin) = 0;
    virtual HRESULT Disconnect(IPin* ppin) = 0;
    virtual HRESULT SetDefaultSyncSource() = 0;

protected:
    ~IFilterGraph() = default;
};

// What filters tell the graph: EC_COMPLETE, EC_ERRORABORT, EC_GRAPH_CHANGED and the like, from any thread.
struct IMediaEventSink : public IUnknown
{
    virtual HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;

protected:
    ~IMediaEventSink() = default;
};

// The file a source filter reads.
struct IFileSourceFilter : public IUnknown
{
    virtual HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
    // The name from CoTaskMemAlloc (the caller frees it) and, when pmt is given, the type of the output.
    virtual HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;

protected:
    ~IFileSourceFilter() = default;
};

// ---- quality ----

enum QualityMessageType
{
    Famine = 0,
    Flood = 1
};

// A downstream filter's report of how well it keeps up: Proportion in thousandths of the data it can handle,
// Late how late the sample stamped TimeStamp arrived.
struct Quality
{
    QualityMessageType Type;
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

struct IQualityControl : public IUnknown
{
    virtual HRESULT Notify(IBaseFilter* pSelf, Quality q) = 0;
    // Where the pin passes on what it does not handle itself (not referenced).
    virtual HRESULT SetSink(IQualityControl* piqc) = 0;

protected:
    ~IQualityControl() = default;
};
