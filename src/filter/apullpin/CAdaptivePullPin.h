// The pull worker of an input pin: a thread that reads an upstream IAsyncReader buffer by buffer with
// SyncReadAligned into an allocator agreed with the reader and hands each buffer to the derived class.
//
// Positions are reference times that carry byte positions (byte position x UNITS). The worker reads from the
// requested start aligned down to the allocator's alignment and stops at the requested stop (or the source's
// length) aligned up, at the first short read, at a read error, or when CheckEOS says nobody downstream wants
// more. While the reader calls its length an estimate, or not all of it is available yet, reading goes on past the
// length last seen: a growing source is followed to its end.
//
// Commands go to the thread through CAMThread: 0 pause, 1 run (Process), 2 exit. Connect, Disconnect,
// StartThread, PauseThread, StopThread and Seek with the lock flag hold the access lock for their whole run.
//
// Every end of a run on an error of the source or of a delivery (not a flush, not a stop) goes to OnError, to
// NotifyErrorAbort with the code (the derived class tells the graph EC_ERRORABORT) and to EndOfStream, so that
// downstream never waits for an end that does not come.
#pragma once

#include <atomic>

#include "platform/AsyncReader.h"
#include "platform/CAMThread.h"
#include "platform/MediaInterfaces.h"

namespace DMX
{
class CAdaptivePullPin : public CAMThread
{
public:
    enum : DWORD
    {
        CMD_PAUSE = 0,
        CMD_RUN = 1,
        CMD_EXIT = 2
    };

    CAdaptivePullPin() = default;
    CAdaptivePullPin(const CAdaptivePullPin&) = delete;
    CAdaptivePullPin& operator=(const CAdaptivePullPin&) = delete;

    DWORD ThreadProc() override;
    // Ends the thread and releases reader and allocator. A derived class whose hooks the thread may still call
    // disconnects in its own destructor.
    ~CAdaptivePullPin() override;

    // Agrees the allocator of the aligned reads with the reader (RequestAllocator, the result in m_pAlloc). With no
    // request it asks for kDefaultBuffers buffers of kDefaultBufferSize bytes, alignment 0 (the reader raises it to
    // its own), prefix 0.
    virtual HRESULT DecideAllocator(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps);

    // ---- Hooks of the derived class, called on the worker thread (OnSeek also on the seeking thread) ----
    // One filled buffer: its times are relative to the aligned start; rtStart is its absolute position and
    // rtRequestedStart the start that was asked for, so that the bytes before it can be skipped. S_OK goes on;
    // anything else ends the run (S_FALSE quietly: a flush).
    virtual HRESULT Receive(IMediaSample* pSample, REFERENCE_TIME rtStart, REFERENCE_TIME rtRequestedStart) = 0;
    // The end of the data asked for: S_OK ends the run; S_FALSE reads again from m_rtStart to m_rtStop (which the
    // hook may have replaced through Seek without the lock flag).
    virtual HRESULT EndOfStream() = 0;
    virtual void OnError(HRESULT hr) = 0;
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    // New positions were stored.
    virtual HRESULT OnSeek() = 0;
    // FALSE once every connected output has had end of stream: reading ends.
    virtual BOOL CheckEOS() = 0;
    // A run ended on an error of the source or of a delivery: the graph is to hear EC_ERRORABORT with the code.
    virtual void NotifyErrorAbort(HRESULT hr) = 0;

    // Takes the upstream IAsyncReader and agrees the allocator: VFW_E_ALREADY_CONNECTED while a reader is held;
    // the failure of the query, of DecideAllocator or of Length (the connection then undone). Start 0, no stop.
    HRESULT Connect(IUnknown* pUnk, IMemAllocator* pAlloc);
    // Stops the thread and releases reader and allocator; S_OK.
    HRESULT Disconnect();
    // Commits the allocator and creates the thread when none exists, then sends run: E_UNEXPECTED without reader
    // or allocator, the commit's failure, E_FAIL when no thread could be made, else the thread's reply.
    HRESULT StartThread();
    // Sends pause with the reader flushing (a read waiting for data gives up): E_UNEXPECTED without a thread.
    HRESULT PauseThread();
    // Decommits the allocator (a thread waiting in GetBuffer gives up), sends exit with the reader flushing,
    // joins the thread and decommits again; S_FALSE without a thread, else S_OK.
    HRESULT StopThread();
    HRESULT Active() { return StartThread(); }
    HRESULT Inactive()
    {
        StopThread();
        return S_OK;
    }
    // New positions. bLock (a seek from another thread): under the access lock, a running worker is flushed and
    // paused first and started again after. Without it (on the worker, inside EndOfStream): only the store and
    // OnSeek. The answer is StartThread's when the worker ran, else S_OK.
    HRESULT Seek(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, BOOL bLock);

    IAsyncReader* GetReader() const { return m_pReader; }
    IMemAllocator* GetAllocator() const { return m_pAlloc; }
    REFERENCE_TIME GetStart() const { return m_rtStart; }
    REFERENCE_TIME GetStop() const { return m_rtStop; }

    static constexpr LONG kDefaultBuffers = 4;
    static constexpr LONG kDefaultBufferSize = 65536;

protected:
    // One run on the worker thread, until the end of the data, a command, an error or a refused delivery.
    HRESULT Process();
    // Makes the buffer's times relative to the aligned start and hands it to Receive; releases it.
    HRESULT DeliverSample(IMediaSample* pSample, REFERENCE_TIME rtAlignStart, REFERENCE_TIME rtBufferEnd,
                          REFERENCE_TIME rtRequestedStart);

    IAsyncReader* m_pReader = nullptr;
    REFERENCE_TIME m_rtStart = 0;
    REFERENCE_TIME m_rtStop = 0;
    DWORD m_dwState = CMD_EXIT;
    IMemAllocator* m_pAlloc = nullptr;

private:
    // How a run ends after its last buffer or error.
    enum class RunEnd
    {
        Finished, // end of stream answered S_OK, or the run was told to stop
        Again     // end of stream answered S_FALSE: read again from the stored positions
    };
    RunEnd RunOnce();
    // The error end of a run: OnError, the graph told, end of stream.
    void FailRun(HRESULT hr);
    // Returns queued requests of the reader to their allocator.
    void DrainReader();

    // Set while PauseThread or StopThread hold the reader flushing: a read that gives up then is no error.
    std::atomic<bool> m_bCommanding{false};
};
} // namespace DMX
