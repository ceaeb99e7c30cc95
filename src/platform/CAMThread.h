// A worker thread that takes commands: a caller sends one with CallWorker and waits for the worker's Reply; the
// worker takes commands with GetRequest, or looks whether one is pending with CheckRequest while it works.
//
// The derived class gives ThreadProc. It ends its thread (a command the worker answers by returning) and calls
// Close in its own destructor, so that the thread has returned before the derived members go; the Close in this
// destructor is only the last resort.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/CCritSec.h"
#include "platform/HResult.h"
#include "platform/Sync.h"

class CAMThread
{
public:
    CAMThread() = default;
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Runs on the thread. Threads need no COM initialisation here: there are no apartments.
    virtual DWORD ThreadProc() = 0;

    // Starts the thread; FALSE when one exists (a thread that returned exists until Close) or the start failed.
    BOOL Create();
    BOOL ThreadExists() const { return m_hThread != nullptr; }
    // Takes the thread handle (exchanged with null, so that only one caller joins), waits for the thread to return
    // and closes the handle.
    void Close();

    // Sends the command and waits for the reply; one caller at a time (m_AccessLock). E_FAIL, as a DWORD, without
    // a thread, or when the worker returns without replying: no caller ever waits for a worker that is gone.
    DWORD CallWorker(DWORD dwParam);
    // On the worker: waits for a command and answers it; it stays pending until Reply.
    DWORD GetRequest();
    // On the worker: TRUE, with the command, when one is pending; it is not taken (Reply still answers it).
    BOOL CheckRequest(DWORD* pParam);
    // On the worker: answers the pending command.
    void Reply(DWORD dw);

    // Held by CallWorker for its whole call; derived classes take it around their own commands too (recursive).
    CCritSec m_AccessLock;
    // For the derived class's worker-side state.
    CCritSec m_WorkerLock;

private:
    static unsigned InitialThreadProc(void* pv);

    HANDLE volatile m_hThread = nullptr;

    // The command channel: its own lock and condition, which both sides wait on.
    std::mutex m_CommandLock;
    std::condition_variable m_CommandChanged;
    bool m_bRequest = false;  // a command is pending
    bool m_bReplied = false;  // the worker replied to the last command
    bool m_bReturned = false; // ThreadProc has returned
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;
};
