/*
 * Serves a stream of bytes, held in a file or in memory, to a downstream filter that pulls them by
 * position. The pin hands out the reader embedded in it, and the filter passes its control calls
 * on to that same reader. One mutex guards the reader's state: a read past the present end sleeps
 * on a condition variable, while appended bytes, the end of growth and a flush bump a change
 * counter and wake it. Creation sets the alignment first and then the bytes; a fixed file source
 * without a path gets them later through Load. The first failure answered is kept for the host to
 * ask about.
 */
#include "host/SourceFilter.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/AsyncReaderBase.h"
#include "platform/CBasePin.h"
#include "platform/FileAsyncReader.h"
#include "platform/MediaGuids.h"

namespace kolbrin::host
{
namespace
{
// How often a read waiting on a growing file looks at its length again.
constexpr auto kFilePoll = std::chrono::milliseconds(2);
// Memory wakes its readers itself; the time-out is only a safety net.
constexpr auto kMemoryPoll = std::chrono::milliseconds(100);
} // namespace

// The IAsyncReader of the pin: one positioned read over the mode's bytes, a FileAsyncReader's or a vector's. Its
// IUnknown is the pin's.
class SourceReader final : public AsyncReaderBase
{
public:
    // The owner is kept without a reference: the reader is a member of the pin, so counting it
    // would keep the pin alive forever.
    explicit SourceReader(IUnknown* pOwner) : m_pOwner(pOwner), m_pFilled(std::make_shared<FilledRange>()) {}
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;
    ~SourceReader()
    {
        if (m_pFile != nullptr)
            m_pFile->Release();
    }

    // All three go to the pin, so a client holding only IAsyncReader keeps the pin, and with it
    // this reader, alive, and can query its way to the pin's other interfaces.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_pOwner->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }

    using AsyncReaderBase::SetAlignment;

    bool HasSource()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_bSource;
    }

    HRESULT OpenFile(const std::wstring& path, bool bGrowing, DWORD dwQuietMs)
    {
        FileAsyncReader::Options options;
        options.bGrowing = bGrowing;
        options.dwQuietMs = dwQuietMs;
        FileAsyncReader* pFile = nullptr;
        // Opened before the lock is taken, so a slow open holds up no other call. A failure
        // changes nothing here, which leaves Load free to try another path.
        const HRESULT hr = FileAsyncReader::Open(path.c_str(), options, &pFile);
        if (FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> lock(m_Lock);
        // Takes over the reference that Open handed out; the destructor gives it back.
        m_pFile = pFile;
        m_bSource = true;
        return S_OK;
    }

    void SetBytes(std::vector<BYTE> bytes, bool bGrowing)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Bytes = std::move(bytes);
        m_bGrowing = bGrowing;
        m_bSource = true;
    }

    void Append(const BYTE* pData, size_t cb)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            // Ignored without an error for files and fixed bytes, and also after EndGrowing, so a
            // length once reported as final stays final.
            if (m_pFile != nullptr || !m_bGrowing)
                return;
            // This may move the whole buffer, which is why ReadAt copies out of it under the same
            // lock.
            m_Bytes.insert(m_Bytes.end(), pData, pData + cb);
            ++m_ulChanges;
        }
        m_Changed.notify_all();
    }

    void EndGrowing()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            if (m_pFile != nullptr)
                m_pFile->EndGrowing();
            m_bGrowing = false;
            // Wakes file readers too, so they notice the end of growth without waiting out their
            // poll.
            ++m_ulChanges;
        }
        m_Changed.notify_all();
    }

    void Inject(const SourceFailure& failure)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Both counters restart, so n = 1 means the next call after the injection. A failure
        // already recorded stays recorded.
        m_Failure = failure;
        m_llReads = 0;
        m_llLengths = 0;
    }

    HRESULT GetFailure()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_hrFailure;
    }

    HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead) override
    {
        *pcbRead = 0;
        // One past the last byte wanted: a read of 50 at 100 ends at 150, so a failure at byte 149
        // hits it and one at 150 does not.
        const LONGLONG llEnd = llPosition + lLength;
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!m_bSource)
            return E_UNEXPECTED;
        // Counted once per call and before any waiting, so an injected failure answers at once
        // even when the bytes have yet to come.
        ++m_llReads;
        if ((m_Failure.kind == SourceFailure::Kind::ReadTouching && m_Failure.llWhere >= llPosition &&
             m_Failure.llWhere < llEnd) ||
            (m_Failure.kind == SourceFailure::Kind::NthRead && m_Failure.llWhere == m_llReads))
            return FailLocked(m_Failure.hr);

        LONGLONG llPresent = 0;
        // With 1000 bytes present, a read of 200 at 900 needs 1100 and waits. 100 more bytes
        // satisfy it; if growth ends at 1050 instead, it goes on and returns 150.
        for (;;)
        {
            bool bGrowing = false;
            PresentLocked(&llPresent, &bGrowing);
            if (!bGrowing || llPresent >= llEnd)
                break;
            // A read given up for a flush is no failure of the source's.
            if (IsFlushing())
                return VFW_E_WRONG_STATE;
            // Taken under the lock, which the wait gives up only as it goes to sleep, so no change
            // slips in between. A file growing on disk bumps no counter: there the time-out ends
            // the wait and the loop asks for the length again.
            const ULONG seen = m_ulChanges;
            m_Changed.wait_for(lock, m_pFile != nullptr ? kFilePoll : kMemoryPoll, [&] { return m_ulChanges != seen; });
        }

        if (m_pFile != nullptr)
        {
            // The file is read without the lock, so other calls go on meanwhile. The pointer stays
            // good because the file is released only in the destructor.
            FileAsyncReader* pFile = m_pFile;
            lock.unlock();
            const HRESULT hr = pFile->ReadAt(llPosition, lLength, pBuffer, pcbRead);
            if (FAILED(hr))
            {
                // FailLocked needs the lock that was given up for the read.
                lock.lock();
                return FailLocked(hr);
            }
            return hr;
        }
        // A read starting at or past the final end succeeds with zero bytes.
        if (llPosition < llPresent)
        {
            // Cut to what is there: 1000 present and 200 wanted at 900 gives 100.
            const LONGLONG n = llPresent - llPosition < lLength ? llPresent - llPosition : lLength;
            std::memcpy(pBuffer, m_Bytes.data() + llPosition, static_cast<size_t>(n));
            *pcbRead = static_cast<LONG>(n);
        }
        return S_OK;
    }

    HRESULT SyncReadAligned(IMediaSample* pSample) override
    {
        const HRESULT hr = AsyncReaderBase::SyncReadAligned(pSample);
        if (SUCCEEDED(hr))
        {
            BYTE* pData = nullptr;
            // The sample's actual length, not its buffer size, so a short read at the end adds
            // only the bytes it delivered and an empty one adds nothing.
            const LONG lLength = pSample->GetActualDataLength();
            if (SUCCEEDED(pSample->GetPointer(&pData)) && lLength > 0)
                m_pFilled->Add(pData, static_cast<size_t>(lLength));
        }
        return hr;
    }

    std::shared_ptr<const FilledRange> GetFilledRange() const { return m_pFilled; }

    HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) override
    {
        if (pTotal == nullptr || pAvailable == nullptr)
            return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_bSource)
            return E_UNEXPECTED;
        // Counted apart from the reads, and only once there is a source.
        ++m_llLengths;
        if (m_Failure.kind == SourceFailure::Kind::NthLength && m_Failure.llWhere == m_llLengths)
            return FailLocked(m_Failure.hr);
        LONGLONG llPresent = 0;
        bool bGrowing = false;
        PresentLocked(&llPresent, &bGrowing);
        *pAvailable = llPresent;
        *pTotal = bGrowing ? llPresent + 1 : llPresent;
        return bGrowing ? VFW_S_ESTIMATED : S_OK;
    }

    HRESULT BeginFlush() override
    {
        // The base goes first, so that a reader woken by the counter finds IsFlushing true. In the
        // other order it could wake, see no flush and go back to waiting.
        AsyncReaderBase::BeginFlush();
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            ++m_ulChanges;
        }
        m_Changed.notify_all();
        return S_OK;
    }

private:
    // The end of the bytes present now, and whether more may come.
    void PresentLocked(LONGLONG* pllPresent, bool* pbGrowing)
    {
        if (m_pFile != nullptr)
        {
            LONGLONG llTotal = 0;
            // Any answer but VFW_S_ESTIMATED counts as no more growth, so a file whose length
            // fails ends the wait in ReadAt and its own read then gives the result.
            const HRESULT hr = m_pFile->Length(&llTotal, pllPresent);
            *pbGrowing = hr == VFW_S_ESTIMATED;
            return;
        }
        *pllPresent = static_cast<LONGLONG>(m_Bytes.size());
        *pbGrowing = m_bGrowing;
    }

    HRESULT FailLocked(HRESULT hr)
    {
        // Only the first code is kept; later ones still go to their callers. The caller holds
        // m_Lock.
        if (m_hrFailure == S_OK)
            m_hrFailure = hr;
        return hr;
    }

    IUnknown* const m_pOwner;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    ULONG m_ulChanges = 0; // bytes came, growth ended or a flush began
    bool m_bSource = false;
    FileAsyncReader* m_pFile = nullptr; // the file modes, referenced
    std::vector<BYTE> m_Bytes;          // the memory modes
    bool m_bGrowing = false;            // memory
    SourceFailure m_Failure;
    LONGLONG m_llReads = 0;
    LONGLONG m_llLengths = 0;
    HRESULT m_hrFailure = S_OK;
    const std::shared_ptr<FilledRange> m_pFilled;
};

class SourcePin final : public CBasePin
{
public:
    // The base is built before the members, so GetOwner can already be asked when the reader is
    // made.
    SourcePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
        : CBasePin(L"SourceFilter output", pFilter, pLock, phr, L"Output", PINDIR_OUTPUT), m_Reader(GetOwner())
    {
    }

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // The reader is an object of its own, not a base of the pin, so the pointer handed out is
        // the member's.
        if (riid == IID_IAsyncReader)
            return GetInterface(static_cast<IAsyncReader*>(&m_Reader), ppv);
        return CBasePin::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // Only the major type counts; any subtype is accepted.
        return pmt->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override
    {
        return OnlyMediaType(iPosition, pMediaType, MEDIATYPE_Stream);
    }

    // A source's output takes no stream calls.
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }
    HRESULT EndOfStream() override { return E_UNEXPECTED; }

    SourceReader& Reader() { return m_Reader; }

private:
    SourceReader m_Reader;
};

HRESULT SourceFilter::Create(const SourceOptions& options, SourceFilter** ppFilter)
{
    if (ppFilter == nullptr)
        return E_POINTER;
    *ppFilter = nullptr;
    HRESULT hr = S_OK;
    auto* pFilter = new (std::nothrow) SourceFilter(options, &hr);
    if (pFilter == nullptr)
        return E_OUTOFMEMORY;
    // From here the filter is owned by this reference, so the failure path below frees it with
    // Release rather than delete.
    pFilter->AddRef();
    // The constructor cannot return a failed allocation of the pin, so it shows up here as a null
    // pointer.
    if (SUCCEEDED(hr) && pFilter->m_pPin == nullptr)
        hr = E_OUTOFMEMORY;
    // Checked before the source is set, so a bad alignment fails without opening a file.
    if (SUCCEEDED(hr) && !pFilter->m_pPin->Reader().SetAlignment(options.lAlignment))
        hr = E_INVALIDARG;
    if (SUCCEEDED(hr))
    {
        SourceReader& reader = pFilter->m_pPin->Reader();
        switch (options.mode)
        {
        case SourceMode::File:
            // Without a path the reader stays without a source: creation succeeds, reads and
            // Length answer E_UNEXPECTED, and Load can still supply the file.
            if (!options.strPath.empty())
                hr = reader.OpenFile(options.strPath, false, 0);
            break;
        case SourceMode::GrowingFile:
            hr = reader.OpenFile(options.strPath, true, options.dwQuietMs);
            break;
        case SourceMode::Memory:
            reader.SetBytes(options.bytes, false);
            break;
        case SourceMode::GrowingMemory:
            reader.SetBytes(options.bytes, true);
            break;
        }
    }
    if (FAILED(hr))
    {
        pFilter->Release();
        return hr;
    }
    *ppFilter = pFilter;
    return S_OK;
}

SourceFilter::SourceFilter(const SourceOptions& options, HRESULT* phr)
    : CBaseFilter(L"SourceFilter", nullptr, &m_Lock, GUID_NULL, phr), m_strPath(options.strPath),
      m_strName(options.strName), m_bFileSourceFilter(options.bFileSourceFilter)
{
    // The pin reports into the same phr, so a failure in its constructor also reaches Create.
    m_pPin.reset(new (std::nothrow) SourcePin(this, &m_Lock, phr));
}

SourceFilter::~SourceFilter() = default;

HRESULT SourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSourceFilter && m_bFileSourceFilter)
        return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int SourceFilter::GetPinCount()
{
    return m_pPin != nullptr ? 1 : 0;
}

CBasePin* SourceFilter::GetPin(int n)
{
    return n == 0 ? m_pPin.get() : nullptr;
}

HRESULT SourceFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*)
{
    if (pszFileName == nullptr)
        return E_POINTER;
    // Held across the check and the open, so two concurrent Loads cannot both find the reader
    // empty.
    CAutoLock lock(&m_Lock);
    if (m_pPin->Reader().HasSource())
        return E_UNEXPECTED;
    const HRESULT hr = m_pPin->Reader().OpenFile(pszFileName, false, 0);
    // Changed only on success, so GetCurFile does not name a file that failed to open.
    if (SUCCEEDED(hr))
        m_strPath = pszFileName;
    return hr;
}

HRESULT SourceFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt)
{
    if (ppszFileName == nullptr)
        return E_POINTER;
    *ppszFileName = nullptr;
    CAutoLock lock(&m_Lock);
    // A name given at creation wins even after Load has set another path.
    const std::wstring& name = m_strName.empty() ? m_strPath : m_strName;
    *ppszFileName = kolbrin::CoTaskMemText(name);
    // The text is the caller's to free with CoTaskMemFree. When it cannot be allocated, pmt is
    // left untouched.
    if (*ppszFileName == nullptr)
        return E_OUTOFMEMORY;
    if (pmt != nullptr)
    {
        *pmt = AM_MEDIA_TYPE{};
        pmt->majortype = MEDIATYPE_Stream;
    }
    return S_OK;
}

void SourceFilter::Append(const BYTE* pData, size_t cb)
{
    m_pPin->Reader().Append(pData, cb);
}

void SourceFilter::EndGrowing()
{
    m_pPin->Reader().EndGrowing();
}

void SourceFilter::InjectFailure(const SourceFailure& failure)
{
    m_pPin->Reader().Inject(failure);
}

HRESULT SourceFilter::GetFailure() const
{
    return m_pPin->Reader().GetFailure();
}

std::shared_ptr<const FilledRange> SourceFilter::GetFilledRange() const
{
    return m_pPin->Reader().GetFilledRange();
}
} // namespace kolbrin::host
