// CSubAllocator: the allocator of an output pin's connection. Its samples own no memory: each points into the
// input buffer that holds the delivered data and keeps that input sample referenced until downstream releases it,
// so a buffer goes back to the input allocator (and the pull thread may read into it again) only once every output
// sample over it is gone.
//
// Sample objects are made as needed and recycled through two free lists linked through the samples themselves, so
// that in steady running nothing is allocated per sample and no lock is taken: the last release of a sample, on
// whichever thread, pushes it onto a shared stack with one compare-and-swap; GetSample, on the streaming thread,
// takes samples from a list of its own and, when that is empty, takes the whole stack over in one exchange once
// enough samples are on it (see kTakeOver). Every
// sample out holds a reference on the allocator, so it outlives the pin and the filter while downstream holds one.
// The input allocator is asked for per sample, as the pin may have connected before the input did.
//
// The properties are only reported; Commit and Decommit change nothing of how samples are made.
#pragma once

#include <atomic>

#include "filter/CSequentialAllocator.h"
#include "platform/CBaseAllocator.h"

namespace DMX
{
class DemuxerFilter;

class CSubAllocator : public CBaseAllocator
{
public:
    CSubAllocator(DemuxerFilter* pFilter, HRESULT* phr);
    ~CSubAllocator() override;

    // A sample with one reference over (pData, dwLength), nothing copied, in *ppSample. S_FALSE with null when the
    // data lies in no input buffer (the caller copies it); VFW_E_NO_ALLOCATOR when the input has no allocator;
    // E_OUTOFMEMORY without memory for a sample object; E_INVALIDARG for a length over LONG.
    HRESULT GetSample(const BYTE* pData, UINT32 dwLength, CMediaSample** ppSample);

    // The last release of a sample: its input sample is released and the object kept for reuse.
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;
    // Samples are made on demand, not handed out from a pool: nothing to wait for.
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                      DWORD dwFlags) override;

protected:
    HRESULT Alloc() override;
    void Free() override {}

private:
    class SubSample;

    DemuxerFilter* const m_pFilter;
    // GetSample's own list, and whether a GetSample is using it: one that overlaps it on another thread makes a
    // new sample instead.
    SubSample* m_pGetFree = nullptr;
    std::atomic<bool> m_bGetting{false};
    // Released samples not yet taken over by GetSample; on a cache line of its own, as other threads write it.
    alignas(64) std::atomic<SubSample*> m_pReleased{nullptr};
};
} // namespace DMX
