// A filter between a byte source and a renderer, for tests of the base pins and the host's graph: its input pin
// pulls the source as the demultiplexer's input pin does, and its output pin passes the very samples it pulled on.
//
// Input: a CBaseInputPin that refuses IMemInputPin and needs IAsyncReader upstream. Its pull thread (a CAMThread
// with the commands pause 0, run 1, exit 2) reads buffer by buffer with SyncReadAligned into the allocator that
// RequestAllocator agreed, times each buffer with its byte positions x UNITS relative to the aligned start, marks
// the first as a discontinuity, follows a length the source calls an estimate, ends at the first short read or a
// read error (then with end of stream), and stops promptly: Stop decommits the allocator (which wakes a wait for a
// buffer) and flushes the reader (which wakes a wait for data) before it joins the thread.
//
// Output: a CBaseOutputPin whose allocator is that same allocator, announced downstream as read-only; samples go
// out through a COutputQueue after a new segment. On request a second output pin ("Output 2") appears, from the
// pull thread after its first buffer or while the input connects: the pin version changes and the graph is sent
// EC_GRAPH_CHANGED.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/CBaseFilter.h"

namespace kolbrin_test
{
class PassThroughPullPin;
class PassThroughOutputPin;

class PassThroughFilter final : public CBaseFilter
{
public:
    enum class ExtraPin
    {
        None,
        OnConnect, // while the input connects (inside the graph's ConnectDirect)
        OnPull     // on the pull thread, after the first buffer
    };

    struct Options
    {
        LONG lBuffers = 8;
        LONG lBufferSize = 65536;
        ExtraPin extraPin = ExtraPin::None;
    };

    // The filter with one reference for the caller; null when it could not be made.
    static PassThroughFilter* Create(const Options& options);

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    // From Stopped the outputs first, then the input, whose thread delivers to the outputs' queues at once.
    HRESULT Pause() override;

    // The first failure the pull loop met, S_OK while none.
    HRESULT GetPullError() const;
    // The allocator of the pulled buffers, not referenced.
    IMemAllocator* GetAllocator() const { return m_pAllocator; }

private:
    friend class PassThroughPullPin;
    friend class PassThroughOutputPin;

    explicit PassThroughFilter(const Options& options);
    ~PassThroughFilter() override;

    // ---- for the pins ----
    void AddExtraPin();
    // A connected output has not yet passed end of stream on.
    bool HasPendingEndOfStream();
    HRESULT PassSample(IMediaSample* pSample);
    void PassEndOfStream();
    void OnError(HRESULT hr);

    const Options m_Options;
    CCritSec m_Lock;
    CCritSec m_StreamLock;
    IMemAllocator* m_pAllocator = nullptr; // referenced
    std::unique_ptr<PassThroughPullPin> m_pInput;
    std::unique_ptr<PassThroughOutputPin> m_pOutput;
    std::unique_ptr<PassThroughOutputPin> m_pExtra;
    std::mutex m_ExtraLock;
    std::atomic<int> m_nPins{2}; // input, output and, once added, the extra output
    mutable std::mutex m_ErrorLock;
    HRESULT m_hrPull = S_OK;
};
} // namespace kolbrin_test
