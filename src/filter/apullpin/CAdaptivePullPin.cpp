#include "filter/apullpin/CAdaptivePullPin.h"

#include <algorithm>
#include <limits>

#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
constexpr REFERENCE_TIME kMaxTime = std::numeric_limits<REFERENCE_TIME>::max();
constexpr REFERENCE_TIME kMinTime = std::numeric_limits<REFERENCE_TIME>::min();

// A byte count as a reference time. An estimating source may answer lengths past what a reference time holds
// (about 922 GB): those stand at the largest time, not at a wrapped one.
REFERENCE_TIME BytesToTime(LONGLONG llBytes)
{
    if (llBytes > kMaxTime / UNITS)
        return kMaxTime;
    if (llBytes < kMinTime / UNITS)
        return kMinTime;
    return llBytes * UNITS;
}

REFERENCE_TIME AddTime(REFERENCE_TIME a, REFERENCE_TIME b)
{
    if (b > 0 && a > kMaxTime - b)
        return kMaxTime;
    return a + b;
}

// The start's byte position aligned down to the alignment (a power of two).
REFERENCE_TIME AlignStart(REFERENCE_TIME rtStart, LONGLONG llAlign)
{
    return BytesToTime((rtStart / UNITS) & ~(llAlign - 1));
}

// The end of the data to read: the requested stop or the duration, whichever comes first, its byte position
// aligned up to the alignment.
REFERENCE_TIME AlignStop(REFERENCE_TIME rtStop, REFERENCE_TIME rtDuration, LONGLONG llAlign)
{
    // At most kMaxTime / UNITS, so adding an alignment below 2^31 cannot overflow.
    const LONGLONG llStop = std::min(rtStop, rtDuration) / UNITS;
    return BytesToTime((llStop + llAlign - 1) & ~(llAlign - 1));
}
} // namespace

CAdaptivePullPin::~CAdaptivePullPin()
{
    Disconnect();
}

HRESULT CAdaptivePullPin::DecideAllocator(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps)
{
    if (m_pReader == nullptr)
        return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES request{};
    if (pProps == nullptr)
    {
        request.cBuffers = kDefaultBuffers;
        request.cbBuffer = kDefaultBufferSize;
        request.cbAlign = 0;
        request.cbPrefix = 0;
        pProps = &request;
    }
    IMemAllocator* pActual = nullptr;
    const HRESULT hr = m_pReader->RequestAllocator(pAlloc, pProps, &pActual);
    if (FAILED(hr))
        return hr;
    if (pActual == nullptr)
        return E_UNEXPECTED;
    if (m_pAlloc != nullptr)
        m_pAlloc->Release();
    m_pAlloc = pActual;
    return hr;
}

HRESULT CAdaptivePullPin::Connect(IUnknown* pUnk, IMemAllocator* pAlloc)
{
    CAutoLock lock(&m_AccessLock);
    if (m_pReader != nullptr)
        return VFW_E_ALREADY_CONNECTED;
    if (pUnk == nullptr)
        return E_POINTER;
    IAsyncReader* pReader = nullptr;
    HRESULT hr = pUnk->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader));
    if (FAILED(hr))
        return hr;
    if (pReader == nullptr)
        return E_NOINTERFACE;
    m_pReader = pReader;
    hr = DecideAllocator(pAlloc, nullptr);
    if (SUCCEEDED(hr))
    {
        LONGLONG llTotal = 0;
        LONGLONG llAvailable = 0;
        hr = m_pReader->Length(&llTotal, &llAvailable);
    }
    if (FAILED(hr))
    {
        Disconnect();
        return hr;
    }
    m_rtStart = 0;
    m_rtStop = kMaxTime;
    return S_OK;
}

HRESULT CAdaptivePullPin::Disconnect()
{
    CAutoLock lock(&m_AccessLock);
    StopThread();
    if (m_pReader != nullptr)
    {
        m_pReader->Release();
        m_pReader = nullptr;
    }
    if (m_pAlloc != nullptr)
    {
        m_pAlloc->Release();
        m_pAlloc = nullptr;
    }
    return S_OK;
}

HRESULT CAdaptivePullPin::StartThread()
{
    CAutoLock lock(&m_AccessLock);
    if (m_pAlloc == nullptr || m_pReader == nullptr)
        return E_UNEXPECTED;
    if (!ThreadExists())
    {
        const HRESULT hr = m_pAlloc->Commit();
        if (FAILED(hr))
            return hr;
        if (!Create())
        {
            m_pAlloc->Decommit();
            return E_FAIL;
        }
    }
    m_dwState = CMD_RUN;
    return static_cast<HRESULT>(CallWorker(CMD_RUN));
}

HRESULT CAdaptivePullPin::PauseThread()
{
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists())
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::PauseThread !ThreadExists");
        return E_UNEXPECTED;
    }
    m_bCommanding.store(true);
    // A reader that cannot flush is still paused: a worker left running while new positions are stored would
    // read them half-written. The failure is answered once the worker has stopped.
    const HRESULT hrFlush = m_pReader->BeginFlush();
    if (FAILED(hrFlush))
        SPL_LOG_FAILED(hrFlush);
    m_dwState = CMD_PAUSE;
    const auto hr = static_cast<HRESULT>(CallWorker(CMD_PAUSE));
    m_pReader->EndFlush();
    m_bCommanding.store(false);
    return FAILED(hrFlush) ? hrFlush : hr;
}

HRESULT CAdaptivePullPin::StopThread()
{
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists())
        return S_FALSE;
    m_bCommanding.store(true);
    // A worker waiting in GetBuffer for a buffer that nobody gives back takes no command: the decommit makes
    // GetBuffer fail, so that the worker comes to the exit.
    if (m_pAlloc != nullptr)
        m_pAlloc->Decommit();
    // A reader that cannot flush still has its worker stopped and joined: nobody would be left to end it.
    const HRESULT hrFlush = m_pReader->BeginFlush();
    if (FAILED(hrFlush))
        SPL_LOG_FAILED(hrFlush);
    m_dwState = CMD_EXIT;
    CallWorker(CMD_EXIT);
    m_pReader->EndFlush();
    Close();
    if (m_pAlloc != nullptr)
        m_pAlloc->Decommit();
    m_bCommanding.store(false);
    return FAILED(hrFlush) ? hrFlush : S_OK;
}

HRESULT CAdaptivePullPin::Seek(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, BOOL bLock)
{
    if (!bLock)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek tStart %I64d, tStop %I64d", rtStart, rtStop);
        m_rtStart = rtStart;
        m_rtStop = rtStop;
        OnSeek();
        return S_OK;
    }

    CAutoLock lock(&m_AccessLock);
    SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek");
    const bool bRunning = m_dwState == CMD_RUN;
    if (bRunning)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek BeginFlush");
        BeginFlush();
        SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek PauseThread");
        PauseThread();
        SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek EndFlush");
        EndFlush();
    }
    SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek tStart %I64d, tStop %I64d", rtStart, rtStop);
    m_rtStart = rtStart;
    m_rtStop = rtStop;
    OnSeek();
    if (!bRunning)
        return S_OK;
    SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Seek StartThread");
    return StartThread();
}

DWORD CAdaptivePullPin::ThreadProc()
{
    for (;;)
    {
        const DWORD dwRequest = GetRequest();
        switch (dwRequest)
        {
        case CMD_PAUSE:
            Reply(static_cast<DWORD>(S_OK));
            break;
        case CMD_RUN:
            Reply(static_cast<DWORD>(S_OK));
            try
            {
                Process();
            }
            catch (...)
            {
                SPL_LOG(Logging::CAT_ERROR, 1, L"CAdaptivePullPin::ThreadProc EXCEPTION in Process");
            }
            break;
        case CMD_EXIT:
            Reply(static_cast<DWORD>(S_OK));
            return 0;
        default:
            Reply(static_cast<DWORD>(E_UNEXPECTED));
            break;
        }
        DrainReader();
    }
}

void CAdaptivePullPin::DrainReader()
{
    m_pReader->BeginFlush();
    for (;;)
    {
        IMediaSample* pSample = nullptr;
        DWORD_PTR dwUser = 0;
        m_pReader->WaitForNext(0, &pSample, &dwUser);
        if (pSample == nullptr)
            break;
        pSample->Release();
    }
    m_pReader->EndFlush();
}

HRESULT CAdaptivePullPin::Process()
{
    while (RunOnce() == RunEnd::Again)
    {
        // A hook that keeps asking for more without new data would otherwise never let a command in.
        DWORD dwRequest = 0;
        if (CheckRequest(&dwRequest))
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"CheckRequest(&dwRequest)");
            break;
        }
    }
    return S_OK;
}

void CAdaptivePullPin::FailRun(HRESULT hr)
{
    OnError(hr);
    NotifyErrorAbort(hr);
    EndOfStream();
}

CAdaptivePullPin::RunEnd CAdaptivePullPin::RunOnce()
{
    if (m_rtStop <= m_rtStart)
    {
        const HRESULT hr = EndOfStream();
        // A failing end of stream does not start the run again: that would read the same data for ever.
        if (hr == S_OK || FAILED(hr))
            return RunEnd::Finished;
    }

    BOOL bDiscontinuity = TRUE;
    ALLOCATOR_PROPERTIES props{};
    m_pAlloc->GetProperties(&props);
    const LONGLONG llAlign = props.cbAlign > 1 ? props.cbAlign : 1;
    const REFERENCE_TIME rtAlignStart = AlignStart(m_rtStart, llAlign);
    REFERENCE_TIME rtCurrent = rtAlignStart;
    const REFERENCE_TIME rtStop = m_rtStop;
    LONGLONG llTotal = 0;
    LONGLONG llAvailable = 0;
    HRESULT hr = m_pReader->Length(&llTotal, &llAvailable);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        FailRun(hr);
        return RunEnd::Finished;
    }
    REFERENCE_TIME rtDuration = BytesToTime(llTotal);
    REFERENCE_TIME rtAlignStop = AlignStop(rtStop, rtDuration, llAlign);
    bool bFixedSize = hr != VFW_S_ESTIMATED && llTotal == llAvailable;

    for (;;)
    {
        if (!CheckEOS())
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process EOS by CheckEOS");
            break;
        }

        hr = m_pReader->Length(&llTotal, &llAvailable);
        if (FAILED(hr))
        {
            SPL_LOG_FAILED(hr);
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process err IsFixedSize %d", bFixedSize ? 1 : 0);
            FailRun(hr);
            return RunEnd::Finished;
        }
        bFixedSize = hr != VFW_S_ESTIMATED && llTotal == llAvailable;
        if (bFixedSize && rtCurrent >= rtAlignStop)
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process EOS tCurrent %I64d >= tAlignStop %I64d",
                    rtCurrent, rtAlignStop);
            break;
        }

        IMediaSample* pSample = nullptr;
        hr = m_pAlloc->GetBuffer(&pSample, nullptr, nullptr, 0);
        if (FAILED(hr) || pSample == nullptr)
        {
            if (SUCCEEDED(hr))
                hr = E_UNEXPECTED;
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process err GetBuffer %d", static_cast<int>(hr));
            // A decommitted allocator is a stop on its way, not an error of the run.
            if (hr == VFW_E_NOT_COMMITTED || m_bCommanding.load())
                OnError(hr);
            else
                FailRun(hr);
            return RunEnd::Finished;
        }

        DWORD dwRequest = 0;
        if (CheckRequest(&dwRequest))
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"CheckRequest(&dwRequest)");
            pSample->Release();
            return RunEnd::Finished;
        }

        const LONG lSize = pSample->GetSize();
        REFERENCE_TIME rtSampleStart = rtCurrent;
        REFERENCE_TIME rtSampleStop = AddTime(rtCurrent, BytesToTime(lSize));
        pSample->SetTime(&rtSampleStart, &rtSampleStop);
        if (bDiscontinuity)
        {
            pSample->SetDiscontinuity(TRUE);
            bDiscontinuity = FALSE;
        }

        try
        {
            hr = m_pReader->SyncReadAligned(pSample);
        }
        catch (...)
        {
            SPL_LOG(Logging::CAT_ERROR, 1, L"CAdaptivePullPin::Process EXCEPTION in SyncReadAligned");
            hr = E_UNEXPECTED;
        }
        if (hr != S_OK)
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process SyncReadAligned %d", static_cast<int>(hr));
        if (hr == VFW_E_SAMPLE_REJECTED_EOS)
            hr = S_FALSE;
        if (FAILED(hr))
        {
            pSample->Release();
            // A read that gave up because the reader flushes for a pause or a stop ends the run quietly.
            if (m_bCommanding.load())
                return RunEnd::Finished;
            FailRun(hr);
            return RunEnd::Finished;
        }

        bool bLast = false;
        const LONG lActual = pSample->GetActualDataLength();
        if (lActual != lSize)
        {
            SPL_LOG(Logging::CAT_TRACE, 1,
                    L"CAdaptivePullPin::Process REGET pSample->GetActualDataLength() %d != pSample->GetSize() %d",
                    static_cast<int>(lActual), static_cast<int>(lSize));
            bLast = true;
        }
        if (hr == S_FALSE)
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"EndOfStream");
            bLast = true;
        }

        rtCurrent = rtSampleStop;

        hr = DeliverSample(pSample, rtAlignStart, rtCurrent, m_rtStart);
        if (hr != S_OK)
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process EOS DeliverSample err %d", static_cast<int>(hr));
            // S_FALSE: the pin flushes for a seek, which starts the next run.
            if (FAILED(hr))
                FailRun(hr);
            return RunEnd::Finished;
        }

        if (bLast)
            break;

        hr = m_pReader->Length(&llTotal, &llAvailable);
        if (FAILED(hr))
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"CAdaptivePullPin::Process err Duration");
            FailRun(hr);
            return RunEnd::Finished;
        }
        const REFERENCE_TIME rtNewDuration = BytesToTime(llTotal);
        if (rtNewDuration != rtDuration)
        {
            rtDuration = rtNewDuration;
            rtAlignStop = AlignStop(rtStop, rtDuration, llAlign);
        }
    }

    SPL_LOG(Logging::CAT_TRACE, 1, L"EndOfStream");
    hr = EndOfStream();
    // S_FALSE: new positions were set (a backward step); a failure ends the run rather than read it all again.
    return hr == S_FALSE ? RunEnd::Again : RunEnd::Finished;
}

HRESULT CAdaptivePullPin::DeliverSample(IMediaSample* pSample, REFERENCE_TIME rtAlignStart, REFERENCE_TIME rtBufferEnd,
                                        REFERENCE_TIME rtRequestedStart)
{
    HRESULT hr = S_OK;
    try
    {
        REFERENCE_TIME rtStart = 0;
        REFERENCE_TIME rtEnd = 0;
        pSample->GetTime(&rtStart, &rtEnd);
        REFERENCE_TIME rtRelStart = rtStart - rtAlignStart;
        REFERENCE_TIME rtRelEnd = std::min(rtEnd, rtBufferEnd) - rtAlignStart;
        pSample->SetTime(&rtRelStart, &rtRelEnd);
        hr = Receive(pSample, rtStart, rtRequestedStart);
    }
    catch (...)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"CAdaptivePullPin::DeliverSample EXCEPTION");
        hr = E_UNEXPECTED;
    }
    pSample->Release();
    return hr;
}
} // namespace DMX
