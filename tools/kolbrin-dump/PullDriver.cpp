#include "PullDriver.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace dump
{
PullDriver::PullDriver(DMX::IDemuxerPull* pCore) : m_pCore(pCore) {}

PullDriver::~PullDriver()
{
    if (m_pCore != nullptr)
        m_pCore->Release();
}

HRESULT PullDriver::Connect(DMX::IInputStreamReader* pReader, const wchar_t* pszSourceName,
                            const std::vector<std::pair<WORD, WORD>>& overrides)
{
    for (const auto& [type, replacement] : overrides)
        m_pCore->SetStreamTypeOverride(type, replacement);
    const HRESULT hr = m_pCore->CompleteConnect(pReader, pszSourceName);
    if (SUCCEEDED(hr))
        m_pCore->ResetTime();
    return hr;
}

void PullDriver::Fail(const std::string& why)
{
    if (m_Failure.empty())
        m_Failure = why;
}

void PullDriver::FailSample(UINT32 dwLength, LONGLONG llPosition)
{
    const Window& w = m_Window;
    Fail("a sample of " + std::to_string(dwLength) + " bytes at " + std::to_string(llPosition) +
         " is not in its window (" + std::to_string(w.position) + ", " + std::to_string(w.length) + " bytes)");
}

UINT32 PullDriver::Process(const BYTE* data, UINT64 start, UINT64 end, Memory memory)
{
    // A window longer than a length can say goes in as far as it can.
    UINT32 length = static_cast<UINT32>(std::min<UINT64>(end - start, 0xFFFFFFFFu));
    const BYTE* window = data + start;
    if (memory == Memory::ExactHeap)
    {
        m_pHeap.reset(new (std::nothrow) BYTE[std::max<UINT32>(length, 1)]);
        if (m_pHeap == nullptr)
        {
            Fail("no memory for a window of " + std::to_string(length) + " bytes");
            return 0;
        }
        if (length != 0)
            std::memcpy(m_pHeap.get(), window, length);
        window = m_pHeap.get();
    }
    m_Window = Window{window, static_cast<LONGLONG>(start), length};
    const UINT32 offered = length;
    m_pCore->ProcessData(static_cast<LONGLONG>(start), window, &length);
    m_Window = Window{};
    m_pHeap.reset();
    if (length > offered)
    {
        Fail("the core consumed " + std::to_string(length) + " bytes of a window of " + std::to_string(offered));
        length = offered;
    }
    return length;
}

UINT32 PullDriver::Run(const BYTE* data, UINT64 size, const Plan& plan)
{
    UINT64 start = 0;    // the first byte of the window: the tail the core did not consume
    UINT64 received = 0; // the end of what the source has handed over
    unsigned stuck = 0;  // long windows in a row the core left whole
    while (received < size && !Failed())
    {
        const UINT64 buffer = plan.nextBuffer ? std::max<std::uint32_t>(plan.nextBuffer(), 1) : size;
        const UINT64 before = received;
        received += std::min<UINT64>(buffer, size - received);
        if (before < plan.resetAt && received >= plan.resetAt && plan.resetAt < size)
        {
            // As after a seek: what the core held is dropped with the time state; reading goes on from there.
            m_pCore->ResetTime();
            if (plan.onReset)
                plan.onReset(plan.resetAt);
            start = plan.resetAt;
            if (received - start == 0)
                continue;
        }
        if (received - start <= SHORTEST_WINDOW && received < size)
            continue;
        if (received == size)
            break; // the last window goes in below, whatever its length
        if (plan.before)
            plan.before(start);
        const UINT32 consumed = Process(data, start, received, plan.memory);
        if (consumed == 0 && received - start > LONGEST_STUCK_WINDOW)
        {
            if (++stuck == 2)
                Fail("a window of " + std::to_string(received - start) + " bytes at " + std::to_string(start) +
                     " was left whole twice");
        }
        else if (consumed != 0)
            stuck = 0;
        start += consumed;
        if (plan.done)
            plan.done(start);
    }
    if (Failed())
        return 0;
    // The end of the data: what is left, however short, then the core's end of the input.
    if (start < size)
    {
        if (plan.before)
            plan.before(start);
        start += Process(data, start, size, plan.memory);
        if (plan.done)
            plan.done(start);
    }
    return m_pCore->CheckPlayBackward();
}
} // namespace dump
