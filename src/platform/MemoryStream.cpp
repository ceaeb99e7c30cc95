/*
 * Implements memory handles as pointers to small heap records, each of which points to its bytes.
 * Growing swaps the bytes for a larger allocation while the record, and so the handle, stays where
 * it is. The stream works straight on such a record but keeps its own size and position, so spare
 * room in the block never counts as content. A write makes room first, then zeroes a gap, then
 * copies. The lock count ties the two halves together: while it is above zero the stream may not
 * move the bytes. Nothing here takes a mutex, so callers must serialise use of one block.
 */
#include "platform/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/CUnknown.h"

namespace
{
struct GlobalBlock
{
    BYTE* data; // at least one byte, so that a locked empty block is a valid pointer
    // The bytes asked for, which may be 0 although one byte is allocated.
    SIZE_T size;
    ULONG locks;
};

// Checks nothing, so callers rule out a null handle before they follow the pointer.
GlobalBlock* BlockOf(HGLOBAL hMem)
{
    return static_cast<GlobalBlock*>(hMem);
}

BYTE* AllocBytes(SIZE_T bytes)
{
    return static_cast<BYTE*>(CoTaskMemAlloc(bytes == 0 ? 1 : bytes));
}

// Moves the block to memory of the new size, keeping what fits; false (nothing changed) when memory is short.
bool ResizeBlock(GlobalBlock& block, SIZE_T bytes)
{
    // The new memory is obtained before the old is given up, so a failure leaves the block intact.
    BYTE* data = AllocBytes(bytes);
    if (data == nullptr)
        return false;
    // Growing from 10 to 15 copies 10 bytes and leaves the last 5 uninitialised; the stream zeroes
    // or overwrites them before they count as content.
    std::memcpy(data, block.data, std::min(bytes, block.size));
    CoTaskMemFree(block.data);
    block.data = data;
    block.size = bytes;
    return true;
}

// {5B9F3C1E-8A47-4D0E-A6C2-7E31D9B4F208}: how GetHGlobalFromStream recognises a stream of ours, through its
// interface alone, so that it needs to know nothing of the object behind it.
constexpr IID IID_IHGlobalStream = {0x5B9F3C1E, 0x8A47, 0x4D0E, {0xA6, 0xC2, 0x7E, 0x31, 0xD9, 0xB4, 0xF2, 0x08}};

struct IHGlobalStream : public IStream
{
    virtual HGLOBAL GetHGlobal() = 0;

protected:
    // Protected and not virtual: nobody can delete the object through this interface, only release
    // it.
    ~IHGlobalStream() = default;
};

class CMemoryStream final : public CUnknown, public IHGlobalStream
{
public:
    CMemoryStream(HGLOBAL hGlobal, bool bDeleteOnRelease)
        : CUnknown(L"CMemoryStream", nullptr), m_hGlobal(hGlobal), m_bDeleteOnRelease(bDeleteOnRelease),
          m_ullSize(BlockOf(hGlobal)->size)
    {
    }

    ~CMemoryStream() override
    {
        // Without the flag the block outlives the stream, and whoever holds the handle must free
        // it.
        if (m_bDeleteOnRelease)
            GlobalFree(m_hGlobal);
    }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // One pointer serves all three identifiers because the private interface extends IStream;
        // GetHGlobalFromStream relies on getting exactly this type back.
        if (riid == IID_IStream || riid == IID_ISequentialStream || riid == IID_IHGlobalStream)
            return GetInterface(static_cast<IHGlobalStream*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    HGLOBAL GetHGlobal() override { return m_hGlobal; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        if (pcbRead != nullptr)
            *pcbRead = 0;
        if (pv == nullptr && cb > 0)
            return STG_E_INVALIDPOINTER;
        // The position is compared first because the subtraction is unsigned and would wrap past
        // the end. With size 10, a read of 5 at position 8 gets 2 bytes, and at position 12 none.
        const ULONG n =
            m_ullPosition >= m_ullSize ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(cb, m_ullSize - m_ullPosition));
        if (n > 0)
            std::memcpy(pv, Block().data + m_ullPosition, n);
        m_ullPosition += n;
        if (pcbRead != nullptr)
            *pcbRead = n;
        return S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten != nullptr)
            *pcbWritten = 0;
        if (pv == nullptr && cb > 0)
            return STG_E_INVALIDPOINTER;
        // An empty write returns before the gap is filled, so it never lengthens the stream, even
        // at a position past the end.
        if (cb == 0)
            return S_OK;
        // Keeps the sum below from wrapping to a small end that Reserve would accept.
        if (m_ullPosition > UINT64_MAX - cb)
            return E_OUTOFMEMORY;
        const HRESULT hr = Reserve(m_ullPosition + cb);
        if (FAILED(hr))
            return hr;
        // Must follow Reserve, which may move the bytes, and precede the size update, since the
        // gap is measured from the old size. With size 10, writing 4 bytes at position 16 zeroes
        // bytes 10 to 15 and ends at size 20.
        ZeroGapTo(m_ullPosition);
        std::memcpy(Block().data + m_ullPosition, pv, cb);
        m_ullPosition += cb;
        m_ullSize = std::max(m_ullSize, m_ullPosition);
        if (pcbWritten != nullptr)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override
    {
        ULONGLONG base = 0;
        if (dwOrigin == STREAM_SEEK_CUR)
            base = m_ullPosition;
        else if (dwOrigin == STREAM_SEEK_END)
            base = m_ullSize;
        else if (dwOrigin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        const LONGLONG move = dlibMove.QuadPart;
        // The magnitude of a negative move, taken without negating INT64_MIN.
        const ULONGLONG back = move < 0 ? 0 - static_cast<ULONGLONG>(move) : 0;
        // Tested before any arithmetic on the position: from base 5 a move of -5 gives 0, while -6
        // is refused.
        if (move < 0 ? back > base : static_cast<ULONGLONG>(move) > UINT64_MAX - base)
            return STG_E_INVALIDFUNCTION;
        m_ullPosition = move < 0 ? base - back : base + static_cast<ULONGLONG>(move);
        if (plibNewPosition != nullptr)
            plibNewPosition->QuadPart = m_ullPosition;
        return S_OK;
    }

    HRESULT SetSize(ULARGE_INTEGER libNewSize) override
    {
        const ULONGLONG size = libNewSize.QuadPart;
        if (size > m_ullSize)
        {
            const HRESULT hr = Reserve(size);
            if (FAILED(hr))
                return hr;
            // Bytes left over from an earlier, longer content are cleared here: cutting 100 to 40
            // and then setting 80 zeroes bytes 40 to 79.
            ZeroGapTo(size);
        }
        // Shrinking changes only this number; the block keeps its memory and the position stays
        // put, possibly past the new end.
        m_ullSize = size;
        return S_OK;
    }

    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead != nullptr)
            pcbRead->QuadPart = 0;
        if (pcbWritten != nullptr)
            pcbWritten->QuadPart = 0;
        if (pstm == nullptr)
            return STG_E_INVALIDPOINTER;
        // Through a buffer of its own: the target may be this stream, whose block a write can move.
        BYTE chunk[16384];
        ULONGLONG left = cb.QuadPart;
        ULONGLONG read = 0;
        ULONGLONG written = 0;
        HRESULT hr = S_OK;
        while (left > 0)
        {
            ULONG got = 0;
            // The result can be ignored, as the buffer is never null; the count alone tells when
            // the source has ended.
            Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof(chunk))), &got);
            if (got == 0)
                break;
            read += got;
            left -= got;
            ULONG put = 0;
            hr = pstm->Write(chunk, got, &put);
            written += put;
            // A short write without an error ends the copy with success, so the caller must
            // compare the two counts. The source position has then already passed the bytes not
            // taken.
            if (FAILED(hr) || put < got)
                break;
        }
        if (pcbRead != nullptr)
            pcbRead->QuadPart = read;
        if (pcbWritten != nullptr)
            pcbWritten->QuadPart = written;
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* pstatstg, DWORD) override
    {
        if (pstatstg == nullptr)
            return STG_E_INVALIDPOINTER;
        *pstatstg = STATSTG{};
        pstatstg->type = STGTY_STREAM;
        pstatstg->cbSize.QuadPart = m_ullSize;
        return S_OK;
    }

    HRESULT Clone(IStream** ppstm) override
    {
        if (ppstm != nullptr)
            *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    // Fetch the data pointer anew after every Reserve; the record itself does not move.
    GlobalBlock& Block() const { return *BlockOf(m_hGlobal); }

    // Room for bytes up to the end given; the block grows at least by half at a time, so that a stream written
    // piece by piece is not copied for every piece.
    HRESULT Reserve(ULONGLONG end)
    {
        GlobalBlock& block = Block();
        // Comes before the lock test, so a locked block can still be written within its present
        // size.
        if (end <= block.size)
            return S_OK;
        if (end > SIZE_MAX)
            return E_OUTOFMEMORY;
        if (block.locks > 0)
            return STG_E_MEDIUMFULL;
        // From 100 bytes, a need of 101 grows the block to 150 and a need of 400 to exactly 400.
        // The test against half the maximum keeps the sum from overflowing.
        const SIZE_T grown = block.size > SIZE_MAX / 2 ? SIZE_MAX : block.size + block.size / 2;
        const auto wanted = static_cast<SIZE_T>(end);
        // If the generous size cannot be had, the exact one is tried before giving up.
        if (ResizeBlock(block, std::max(wanted, grown)) || ResizeBlock(block, wanted))
            return S_OK;
        return E_OUTOFMEMORY;
    }

    // Zeros from the stream's end up to the position (which Reserve has made room for).
    void ZeroGapTo(ULONGLONG position)
    {
        if (position > m_ullSize)
            std::memset(Block().data + m_ullSize, 0, static_cast<SIZE_T>(position - m_ullSize));
    }

    HGLOBAL m_hGlobal;
    bool m_bDeleteOnRelease;
    // The content's length, at most the block's size; reads stop here.
    ULONGLONG m_ullSize;
    // May lie beyond the size after a seek or a cut.
    ULONGLONG m_ullPosition = 0;
};
} // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    auto* block = new (std::nothrow) GlobalBlock{AllocBytes(dwBytes), dwBytes, 0};
    // When this allocation yields null the initialiser is not run, so there are no bytes to free.
    if (block == nullptr)
        return nullptr;
    if (block->data == nullptr)
    {
        delete block;
        return nullptr;
    }
    if ((uFlags & GMEM_ZEROINIT) != 0)
        std::memset(block->data, 0, dwBytes);
    return block;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    if (hMem == nullptr)
        return nullptr;
    ++BlockOf(hMem)->locks;
    return BlockOf(hMem)->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    // An unlock without a matching lock is refused, so the unsigned count cannot wrap.
    if (hMem == nullptr || BlockOf(hMem)->locks == 0)
        return FALSE;
    return --BlockOf(hMem)->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    return hMem != nullptr ? BlockOf(hMem)->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem != nullptr)
    {
        // The bytes go first, because their address is in the record.
        CoTaskMemFree(BlockOf(hMem)->data);
        delete BlockOf(hMem);
    }
    return nullptr;
}

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm)
{
    if (ppstm == nullptr)
        return E_INVALIDARG;
    *ppstm = nullptr;
    HGLOBAL block = hGlobal != nullptr ? hGlobal : GlobalAlloc(GMEM_MOVEABLE, 0);
    if (block == nullptr)
        return E_OUTOFMEMORY;
    auto* stream = new (std::nothrow) CMemoryStream(block, fDeleteOnRelease != FALSE);
    if (stream == nullptr)
    {
        // Only a block made here is freed; on failure the caller's own block remains the caller's.
        if (hGlobal == nullptr)
            GlobalFree(block);
        return E_OUTOFMEMORY;
    }
    return stream->NonDelegatingQueryInterface(IID_IStream, reinterpret_cast<void**>(ppstm));
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal)
{
    if (pstm == nullptr || phglobal == nullptr)
        return E_INVALIDARG;
    *phglobal = nullptr;
    IHGlobalStream* own = nullptr;
    if (FAILED(pstm->QueryInterface(IID_IHGlobalStream, reinterpret_cast<void**>(&own))))
        return E_INVALIDARG;
    *phglobal = own->GetHGlobal();
    // The handle carries no reference: with delete-on-release it dies with the stream's last
    // Release.
    own->Release();
    return S_OK;
}
