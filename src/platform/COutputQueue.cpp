#include "platform/COutputQueue.h"

#include <new>

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize,
                           BOOL bBatchExact, LONG lListSize, DWORD dwPriority, bool bFlushingOpt)
{
    const HRESULT hr = Start(pInputPin, bAuto, bQueue, lBatchSize, bBatchExact, lListSize, dwPriority, bFlushingOpt);
    if (FAILED(hr) && phr != nullptr)
        *phr = hr;
}

HRESULT COutputQueue::Start(IPin* pInputPin, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact,
                            LONG lListSize, DWORD dwPriority, bool bFlushingOpt)
{
    if (pInputPin == nullptr)
        return E_POINTER;
    if (bAuto || !bQueue || lBatchSize != 1 || bBatchExact || lListSize < 1 ||
        dwPriority != THREAD_PRIORITY_NORMAL || bFlushingOpt)
        return E_INVALIDARG;
    IMemInputPin* pMemInput = nullptr;
    const HRESULT hr = pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pMemInput));
    if (FAILED(hr))
        return hr;
    m_pRing = new (std::nothrow) Item[static_cast<size_t>(lListSize)];
    if (m_pRing == nullptr)
    {
        pMemInput->Release();
        return E_OUTOFMEMORY;
    }
    m_lCapacity = lListSize;
    if (!Create())
    {
        pMemInput->Release();
        return E_FAIL;
    }
    // Published last: the queue takes items only once a thread will deliver them.
    pInputPin->AddRef();
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_pPin = pInputPin;
    m_pInputPin = pMemInput;
    return S_OK;
}

COutputQueue::~COutputQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_bTerminate = true;
    }
    m_Work.notify_all();
    Close();
    delete[] m_pRing;
    if (m_pInputPin != nullptr)
        m_pInputPin->Release();
    if (m_pPin != nullptr)
        m_pPin->Release();
}

bool COutputQueue::Push(const Item& item)
{
    if (m_lItems == m_lCapacity)
    {
        // Doubles in place of blocking the caller; the capacity reached is kept, so steady running allocates
        // nothing.
        if (m_lCapacity > 0x3FFFFFFF)
            return false;
        const LONG lCapacity = m_lCapacity * 2;
        Item* pRing = new (std::nothrow) Item[static_cast<size_t>(lCapacity)];
        if (pRing == nullptr)
            return false;
        for (LONG i = 0; i < m_lItems; ++i)
            pRing[i] = m_pRing[(m_lHead + i) % m_lCapacity];
        delete[] m_pRing;
        m_pRing = pRing;
        m_lCapacity = lCapacity;
        m_lHead = 0;
    }
    m_pRing[(m_lHead + m_lItems) % m_lCapacity] = item;
    ++m_lItems;
    return true;
}

COutputQueue::Item COutputQueue::Pop()
{
    const Item item = m_pRing[m_lHead];
    m_lHead = (m_lHead + 1) % m_lCapacity;
    --m_lItems;
    return item;
}

bool COutputQueue::TakeWake()
{
    if (!m_bThreadWaiting)
        return false;
    m_bThreadWaiting = false;
    return true;
}

void COutputQueue::Wake(bool wake)
{
    if (wake)
        m_Work.notify_one();
}

HRESULT COutputQueue::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pInputPin == nullptr)
            hr = E_UNEXPECTED;
        else if (m_bFlushing)
            hr = S_FALSE;
        else if (m_hr != S_OK)
            hr = m_hr;
        else if (!Push({Kind::Sample, pSample, 0, 0, 0.0}))
            hr = E_OUTOFMEMORY;
        else
            wake = TakeWake();
    }
    if (hr != S_OK)
    {
        pSample->Release();
        return hr;
    }
    Wake(wake);
    return S_OK;
}

void COutputQueue::QueueEvent(const Item& item)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr || m_bFlushing || !Push(item))
            return;
        wake = TakeWake();
    }
    Wake(wake);
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    QueueEvent({Kind::NewSegment, nullptr, tStart, tStop, dRate});
}

void COutputQueue::EOS()
{
    QueueEvent({Kind::EndOfStream, nullptr, 0, 0, 0.0});
}

void COutputQueue::SendAnyway()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        wake = m_lItems != 0 && TakeWake();
    }
    Wake(wake);
}

void COutputQueue::BeginFlush()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr)
            return;
        m_bFlushing = true;
    }
    // One item at a time, so that no sample is released under the lock (its release may reach its allocator).
    for (;;)
    {
        Item item{};
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            if (m_lItems == 0)
                break;
            item = Pop();
        }
        if (item.pSample != nullptr)
            item.pSample->Release();
    }
    m_pPin->BeginFlush();
}

void COutputQueue::EndFlush()
{
    {
        // A delivery begun before BeginFlush may still be downstream (downstream's BeginFlush made it return or
        // will); it must be over before downstream's EndFlush.
        std::unique_lock<std::mutex> lock(m_QueueLock);
        if (m_pPin == nullptr)
            return;
        ++m_lIdleWaiters;
        m_Idle.wait(lock, [this] { return !m_bDelivering; });
        --m_lIdleWaiters;
    }
    m_pPin->EndFlush();
    std::lock_guard<std::mutex> lock(m_QueueLock);
    m_bFlushing = false;
    m_hr = S_OK;
}

DWORD COutputQueue::ThreadProc()
{
    std::unique_lock<std::mutex> lock(m_QueueLock);
    for (;;)
    {
        if (m_bDelivering)
        {
            m_bDelivering = false;
            if (m_lIdleWaiters != 0)
                m_Idle.notify_all();
        }
        while (m_lItems == 0 && !m_bTerminate)
        {
            m_bThreadWaiting = true;
            m_Work.wait(lock);
        }
        m_bThreadWaiting = false;
        if (m_lItems == 0)
            return 0; // ending, and everything queued has gone
        const Item item = Pop();
        // While flushing everything is dropped; after a refusal only samples are.
        const bool deliver = !m_bFlushing && (item.kind != Kind::Sample || m_hr == S_OK);
        m_bDelivering = deliver;
        lock.unlock();
        HRESULT hr = S_OK;
        if (deliver)
        {
            switch (item.kind)
            {
            case Kind::Sample:
                hr = m_pInputPin->Receive(item.pSample);
                break;
            case Kind::NewSegment:
                m_pPin->NewSegment(item.tStart, item.tStop, item.dRate);
                break;
            case Kind::EndOfStream:
                m_pPin->EndOfStream();
                break;
            }
        }
        if (item.pSample != nullptr)
            item.pSample->Release();
        lock.lock();
        if (hr != S_OK && m_hr == S_OK)
            m_hr = hr;
    }
}
