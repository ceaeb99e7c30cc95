// An IAsyncReader over bytes in memory whose answers a test sets: a source that can be any length, grow, call its
// length an estimate, or answer any HRESULT to a read or a length query.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/AsyncReaderBase.h"

namespace kolbrin_test
{
// Owned by the test, not by its references: Release never deletes it, so a test can check that every reference
// taken was given back (RefCount() back at 1).
class ScriptedAsyncReader final : public kolbrin::AsyncReaderBase
{
public:
    struct Read
    {
        LONGLONG llPosition;
        LONG lLength;
    };

    explicit ScriptedAsyncReader(std::vector<BYTE> data = {}) : m_Data(std::move(data)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface<IAsyncReader>(this, IID_IAsyncReader, riid, ppv);
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override { return --m_cRef; }
    ULONG RefCount() const { return m_cRef; }

    using AsyncReaderBase::IsFlushing;
    using AsyncReaderBase::SetAlignment;

    // Without a forced answer: the bytes below the available length (the base answers S_OK when all were there,
    // S_FALSE with the rest zeroed when fewer were). Every read that reaches the source is recorded.
    HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead) override
    {
        m_Reads.push_back({llPosition, lLength});
        // A forced answer copies nothing and counts the whole length, so that the base answers it as it stands.
        *pcbRead = lLength;
        if (m_hrRead)
            return *m_hrRead;
        const LONGLONG end = std::min<LONGLONG>(Available(), static_cast<LONGLONG>(m_Data.size()));
        const LONGLONG n = llPosition < end ? std::min<LONGLONG>(lLength, end - llPosition) : 0;
        if (n > 0)
            std::memcpy(pBuffer, m_Data.data() + llPosition, static_cast<size_t>(n));
        *pcbRead = static_cast<LONG>(n);
        return S_OK;
    }

    // Total and available default to the bytes held.
    HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) override
    {
        ++m_dwLengthCalls;
        *pTotal = m_llTotal.value_or(static_cast<LONGLONG>(m_Data.size()));
        *pAvailable = Available();
        return m_hrLength;
    }

    void Append(const std::vector<BYTE>& bytes) { m_Data.insert(m_Data.end(), bytes.begin(), bytes.end()); }
    LONGLONG Available() const { return m_llAvailable.value_or(static_cast<LONGLONG>(m_Data.size())); }

    std::vector<BYTE> m_Data;
    std::optional<LONGLONG> m_llTotal;
    std::optional<LONGLONG> m_llAvailable;
    std::optional<HRESULT> m_hrRead; // answered to every read, which then copies nothing
    HRESULT m_hrLength = S_OK;
    std::vector<Read> m_Reads;
    DWORD m_dwLengthCalls = 0;

private:
    ULONG m_cRef = 1;
};
} // namespace kolbrin_test
