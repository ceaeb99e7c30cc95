// CSubAllocator: the allocator of an output pin's connection. Its samples own no memory: each points into the
// input buffer that holds the delivered data and keeps that input sample referenced until downstream releases it,
// so a buffer goes back to the input allocator (and the pull thread may read into it again) only once every output
// sample over it is gone.
//
// The streaming thread hands out samples one after the other, downstream releases them on another thread: nothing
// that both write may be written per sample, or its cache line moves between them each time. So:
// - An input sample is referenced through a hold: one reference on it and one on this allocator for a run of
//   samples over it. GetSample counts the samples of an open hold on its own; EndRun (the streaming thread's run of
//   deliveries is over, before it may wait for an input buffer) adds that count to the hold's count of samples
//   still out, which each release takes one off; whichever brings it to 0 releases the input sample and the
//   allocator. A hold is opened per input buffer and run, so the counts both threads write move once a run.
// - Sample objects and holds are recycled without a lock. The last release of a sample, on whichever thread,
//   claims a slot of a return ring with one compare-and-swap and stores the sample there; GetSample takes the
//   ring's samples a whole cache line of slots at a time and fetches their lines while it hands out those taken
//   before. Samples that find the ring full go onto a stack (one compare-and-swap), which GetSample takes over
//   whole; it makes new samples while neither has any, so the pool grows by a few lines of samples over the most
//   that are out at once. Holds come back on a stack of their own. In steady running nothing is allocated per
//   sample and no lock is taken.
// - The lists and open holds are the streaming thread's during a run of its deliveries: taken with one
//   compare-and-swap at BeginRun, given back at EndRun. A GetSample on another thread or outside a run makes a new
//   sample with a hold of its own.
// Every sample out keeps the allocator alive through its hold, so it outlives the pin and the filter while
// downstream holds one. The input allocator is asked for per sample, as the pin may have connected before the
// input did.
//
// The properties are only reported; Commit and Decommit change nothing of how samples are made.
#pragma once

#include <atomic>

#include "filter/CSequentialAllocator.h"
#include "platform/CBaseAllocator.h"
#include "platform/Prefetch.h"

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

    // The streaming thread's run of GetSample calls begins: the lists and open holds are its own until EndRun; a
    // GetSample on any other thread, or outside a run, makes a sample and a hold of its own.
    void BeginRun();
    // The run of GetSample calls of the calling thread is over: its open holds count what they gave out, so that
    // the last release of their samples releases the input samples. Also called by a thread that knows the one
    // which holds the lists runs no more (the filter's streaming lock keeps them apart): its holds end too.
    void EndRun(bool bTakeOver = false);

    // The last release of a sample: its hold loses it and the object is kept for reuse.
    HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;
    // Samples are made on demand, not handed out from a pool: nothing to wait for.
    HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                      DWORD dwFlags) override;

protected:
    HRESULT Alloc() override;
    void Free() override {}

private:
    class SubSample;
    struct InputHold;

    // An open hold of the streaming thread and the samples it gave out over it so far. Its input sample is kept
    // here as well as in the hold, so that finding the open hold per sample reads no line that releases write.
    struct OpenHold
    {
        InputHold* pHold = nullptr;
        CMediaSample* pInput = nullptr;
        LONGLONG llIssued = 0;
    };
    // Open holds at once: a run's samples lie in one or two input buffers, now and then a few.
    static constexpr int kOpenHolds = 4;

    // Under the lists' hold: a hold for pInput, opened if none is; null without memory.
    OpenHold* HoldFor(CMediaSample* pInput);
    void CloseHold(OpenHold& open);
    // The last sample over a closed hold is back: the input sample and the allocator are released.
    void FreeHold(InputHold* pHold);
    // The hold's references on the input sample and the allocator, with its count.
    void Attach(InputHold* pHold, CMediaSample* pInput, LONGLONG llPending);
    // A hold for a single sample made outside the lists' hold; null without memory.
    InputHold* SingleHold(CMediaSample* pInput);
    SubSample* TakeSample();
    // A release's sample into the return ring; false when the ring is full.
    bool PutReturned(SubSample* pSample);
    // Under the lists' hold: the next line of the return ring into m_Ready, if every slot of it is filled.
    bool TakeReturnedLine();

    // Released samples come back through a ring of slots: GetSample takes them a cache line of slots (8) at a
    // time, so that it knows the samples a few ahead of the one it hands out and fetches their lines meanwhile
    // (through a list linked in the samples it could only learn the next one). Samples that find the ring full go
    // onto the released stack.
    static constexpr ULONG kSlotsPerLine = kolbrin::kPointersPerCacheLine;
    static constexpr ULONG kReturnSlots = 1024;
    static constexpr ULONG kReady = 2 * kSlotsPerLine;

    DemuxerFilter* const m_pFilter;
    // The thread that holds the lists and open holds below (a token of it), or null.
    std::atomic<const void*> m_pHolder{nullptr};
    SubSample* m_pGetFree = nullptr;
    InputHold* m_pFreeHolds = nullptr;
    OpenHold m_Open[kOpenHolds];
    int m_iNextOpen = 0; // the open hold replaced when another input sample needs one
    // Samples taken off the return ring, first in first out, their lines fetched when taken.
    SubSample* m_Ready[kReady] = {};
    ULONG m_ulReadyFirst = 0;
    ULONG m_ulReady = 0;
    ULONG m_ulLooksSkipped = kSlotsPerLine; // samples handed out since a look found the ring's next line unfilled
    // The next slot GetSample takes (a multiple of kSlotsPerLine); the slots before it are empty.
    alignas(64) std::atomic<ULONG> m_ulReturnHead{0};
    // Written by releases: the next slot to claim, and the last m_ulReturnHead a release saw.
    alignas(64) std::atomic<ULONG> m_ulReturnTail{0};
    std::atomic<ULONG> m_ulReturnHeadSeen{0};
    alignas(64) std::atomic<SubSample*> m_Returned[kReturnSlots] = {};
    // Released samples and holds not yet taken over by GetSample; on cache lines of their own, as other threads
    // write them.
    alignas(64) std::atomic<SubSample*> m_pReleased{nullptr};
    alignas(64) std::atomic<InputHold*> m_pReleasedHolds{nullptr};
};
} // namespace DMX
