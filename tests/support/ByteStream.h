// An IStream over a byte vector for the persistence tests, which can hide its size (Stat fails, as a stream of a
// pipe would) and fail or shorten its writes.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ComInterfaces.h"
#include "platform/MemoryStream.h"

namespace kolbrin_test
{
// Keeps the whole stream in one vector with a single position that Read, Write and Seek share, so
// a reader must seek back to see what was just written. The vector, the position and the write
// mode are public, so a test can inspect or change them between calls. Reference counts are
// constants and nothing deletes the object, so its creator owns its lifetime.
class ByteStream : public IStream
{
public:
    enum class WriteMode
    {
        Normal,
        Fail,
        Short,
    };

    explicit ByteStream(std::vector<BYTE> bytes = {}, bool bSized = true) : data(std::move(bytes)), m_bSized(bSized) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream)
        {
            *ppv = static_cast<IStream*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // Testing the position first keeps the unsigned subtraction from wrapping after a seek
        // past the end. With 10 bytes and position 8, a request for 4 yields 2; at the end it
        // yields 0, still with S_OK, so callers must check the count.
        const std::size_t n = position < data.size() ? std::min<std::size_t>(cb, data.size() - position) : 0;
        if (n != 0)
            std::memcpy(pv, data.data() + position, n);
        position += n;
        if (pcbRead != nullptr)
            *pcbRead = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (writeMode == WriteMode::Fail)
            return STG_E_MEDIUMFULL;
        // A short write also returns S_OK: of 5 bytes it stores 2, and only the written count
        // shows it.
        const ULONG n = writeMode == WriteMode::Short ? cb / 2 : cb;
        // Grows but never truncates; a gap left by seeking past the end is filled with zeros.
        if (data.size() < position + n)
            data.resize(position + n);
        std::memcpy(data.data() + position, pv, n);
        position += n;
        if (pcbWritten != nullptr)
            *pcbWritten = n;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pos) override
    {
        if (!m_bSized)
            return E_NOTIMPL;
        const long long base = origin == STREAM_SEEK_SET   ? 0
                               : origin == STREAM_SEEK_CUR ? static_cast<long long>(position)
                                                           : static_cast<long long>(data.size());
        // A refused seek leaves the position alone: from 4, moving by -5 gives -1 and fails.
        if (base + move.QuadPart < 0)
            return STG_E_INVALIDFUNCTION;
        position = static_cast<std::size_t>(base + move.QuadPart);
        if (pos != nullptr)
            pos->QuadPart = position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD) override
    {
        if (!m_bSized)
            return E_NOTIMPL;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // The full length, whatever the current position.
        stat->cbSize.QuadPart = data.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<BYTE> data;
    std::size_t position = 0;
    WriteMode writeMode = WriteMode::Normal;

private:
    bool m_bSized;
};
} // namespace kolbrin_test
