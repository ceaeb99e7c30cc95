// CMediaSample: one buffer of an allocator with its times and properties, recycled by that allocator.
//
// A sample never deletes itself: its last Release clears its times, flags and media type and hands it back to its
// allocator (ReleaseBuffer), which keeps it for the next GetBuffer or deletes it when it frees its buffers. The
// reference count is atomic, since downstream threads release samples that the pull thread took out.
#pragma once

#include <atomic>

#include "platform/MediaInterfaces.h"

class CBaseAllocator;
class CMediaSample;

namespace kolbrin
{
// The free samples of an allocator, linked through the samples themselves so that handing one out or taking it
// back never allocates. First in, first out. Not locked: its allocator's lock guards it.
class SampleList
{
public:
    SampleList() = default;
    SampleList(const SampleList&) = delete;
    SampleList& operator=(const SampleList&) = delete;

    void Add(CMediaSample* pSample);
    // The sample added first, taken off the list; null when it is empty.
    CMediaSample* RemoveHead();
    LONG GetCount() const { return m_lCount; }

private:
    CMediaSample* m_pHead = nullptr;
    CMediaSample* m_pTail = nullptr;
    LONG m_lCount = 0;
};
} // namespace kolbrin

class CMediaSample : public IMediaSample
{
public:
    // The buffer is the allocator's (not owned); pName is a constant text, kept, not copied. A negative length
    // writes VFW_E_BUFFER_OVERFLOW to *phr and leaves the sample without buffer; otherwise *phr is not touched.
    CMediaSample(const wchar_t* pName, CBaseAllocator* pAllocator, HRESULT* phr, BYTE* pBuffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    // The release that brings the count to 0 resets the sample and hands it to its allocator's ReleaseBuffer;
    // the sample may be gone when it returns.
    ULONG Release() override;

    // Points the sample at other memory: size and actual length become cBytes (VFW_E_BUFFER_OVERFLOW when
    // negative, nothing changed).
    HRESULT SetPointer(BYTE* pBuffer, LONG cBytes);

    HRESULT GetPointer(BYTE** ppBuffer) override;
    LONG GetSize() override;
    HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT IsSyncPoint() override;
    HRESULT SetSyncPoint(BOOL bIsSyncPoint) override;
    HRESULT IsPreroll() override;
    HRESULT SetPreroll(BOOL bIsPreroll) override;
    LONG GetActualDataLength() override;
    HRESULT SetActualDataLength(LONG length) override;
    HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT IsDiscontinuity() override;
    HRESULT SetDiscontinuity(BOOL bDiscontinuity) override;
    HRESULT GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    HRESULT SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    const wchar_t* Name() const { return m_pName; }

protected:
    friend class CBaseAllocator;
    friend class kolbrin::SampleList;

    enum : DWORD
    {
        Sample_SyncPoint = 0x01,
        Sample_Preroll = 0x02,
        Sample_Discontinuity = 0x04,
        Sample_TypeChanged = 0x08,
        Sample_TimeValid = 0x10,
        Sample_MediaTimeValid = 0x20,
        Sample_StopValid = 0x100
    };

    void SetFlag(DWORD flag, BOOL on) { m_dwFlags = on ? (m_dwFlags | flag) : (m_dwFlags & ~flag); }
    HRESULT TestFlag(DWORD flag) const { return (m_dwFlags & flag) != 0 ? S_OK : S_FALSE; }

    const wchar_t* const m_pName;
    CBaseAllocator* const m_pAllocator;
    CMediaSample* m_pNext = nullptr; // the link of its allocator's free list
    BYTE* m_pBuffer = nullptr;
    LONG m_cbBuffer = 0;
    LONG m_lActual = 0;
    DWORD m_dwFlags = 0;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONGLONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr; // from CreateMediaType, only while Sample_TypeChanged is set
    std::atomic<LONG> m_cRef{0};
};
