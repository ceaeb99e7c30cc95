// Input: a flags byte (bit 0 the stream parser, bits 1-2 the "Init data length": 4 MiB, 64 KiB, 188 bytes or 0),
// a seed byte for the window sizes, then the source. The data dispatcher's initial parse runs over the source
// through a reader in memory on a clock that never waits; when it succeeds the source goes through the windows the
// filter would pass (each one the unconsumed tail and the next buffer), the last one to EndOfData. Every sample
// that is not a copy must be the source's bytes at its position.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AcceptAll.h"
#include "core/DataDispatcher.h"
#include "core/IDemuxerPinOutput.h"
#include "core/IDemuxerPullCallback.h"
#include "core/IInputStreamReader.h"
#include "core/ParserClock.h"
#include "core/SRRoot.h"

namespace
{
const BYTE* g_pBase = nullptr;
size_t g_nSize = 0;

class Output : public DMX::IDemuxerPinOutput
{
public:
    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
    {
        if (pInfo == nullptr)
            __builtin_trap();
        volatile BYTE sum = 0;
        for (UINT32 i = 0; i < dwLength; ++i)
            sum = static_cast<BYTE>(sum + pData[i]);
        if (pInfo->m_bCopy != 0 || dwLength == 0)
            return S_OK;
        if (pInfo->m_llPosition < 0 || static_cast<size_t>(pInfo->m_llPosition) + dwLength > g_nSize ||
            pData != g_pBase + pInfo->m_llPosition)
            __builtin_trap();
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }
    bool IsPESOutput() override { return false; }
    bool IsConnected() override { return true; }
    HRESULT QuerySink() override { return 0; }
};

using Filter = fuzz::AcceptAll<Output>;

// The source in memory: all-or-nothing reads, whole and available at once.
class MemoryReader : public DMX::IInputStreamReader
{
public:
    MemoryReader(const BYTE* data, size_t size) : m_pData(data), m_nSize(size) {}
    INT32 SyncRead(BYTE* pBuffer, INT32 lLength, UINT32* pdwRead) override
    {
        if (pdwRead != nullptr)
            *pdwRead = 0;
        if (lLength == 0)
            return READ_OK;
        if (lLength < 0 || m_llPosition + lLength > static_cast<LONGLONG>(m_nSize))
            return READ_END;
        std::memcpy(pBuffer, m_pData + m_llPosition, static_cast<size_t>(lLength));
        m_llPosition += lLength;
        if (pdwRead != nullptr)
            *pdwRead = static_cast<UINT32>(lLength);
        return READ_OK;
    }
    LONGLONG GetLength() override { return static_cast<LONGLONG>(m_nSize); }
    LONGLONG GetAvailable() override { return static_cast<LONGLONG>(m_nSize); }
    HRESULT SetPosition(LONGLONG llPosition) override
    {
        if (llPosition >= 0 && llPosition != TIME_NOT_SET)
            m_llPosition = llPosition;
        return S_OK;
    }
    LONGLONG GetPosition() override { return m_llPosition; }

private:
    const BYTE* m_pData;
    size_t m_nSize;
    LONGLONG m_llPosition = 0;
};

class NoWaitClock : public DMX::ParserClock
{
public:
    void Sleep(DWORD ms) override { m_dwTick += ms; }
    DWORD GetTickCount() override { return m_dwTick; }

private:
    DWORD m_dwTick = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x400000)
        return 0;
    const BYTE flags = data[0];
    std::uint32_t seed = data[1] * 2654435761u + 1;
    const std::vector<BYTE> source(data + 2, data + size);
    g_pBase = source.data();
    g_nSize = source.size();

    DMX::DemuxerSettings settings;
    settings.m_bSubpictureSupport = 1;
    const UINT32 limits[] = {0x400000, 0x10000, 188, 0};
    Filter filter;
    DMX::SRRoot root(&settings);
    MemoryReader reader(source.data(), source.size());
    NoWaitClock clock;
    {
        DMX::DataDispatcher dispatcher(&settings, &filter, &root, flags & 1);
        dispatcher.GetDataParser().SetClock(&clock);
        if (dispatcher.Init(&reader, limits[(flags >> 1) & 3]) == S_OK)
        {
            dispatcher.ResetTime();
            size_t start = 0;    // the first byte not consumed
            size_t received = 0; // the end of what the source has handed over
            while (received < source.size())
            {
                seed = seed * 1103515245u + 12345u;
                const size_t buffer = 1 + (seed >> 8) % 70000;
                received = std::min(source.size(), received + buffer);
                if (received - start <= 188 && received < source.size())
                    continue;
                if (received == source.size())
                    break;
                UINT32 length = static_cast<UINT32>(received - start);
                dispatcher.ProcessData(static_cast<LONGLONG>(start), source.data() + start, &length);
                if (length > received - start)
                    __builtin_trap();
                start += length;
            }
            dispatcher.EndOfData(static_cast<LONGLONG>(start), source.data() + start,
                                 static_cast<UINT32>(source.size() - start));
            dispatcher.EndOfStream();
        }
        dispatcher.Reset();
    }
    root.Reset();
    return 0;
}
