/*
 * Tests the in-memory IStream and the movable memory block beneath it. A fixture gives each stream
 * test a new, empty stream and helpers that read position, size and content through the public
 * calls; separate tests cover blocks supplied by the caller and streams of another class. Position
 * and size are independent: seeking may go far past the end, and only a write of at least one byte
 * or SetSize changes the size. The block may move when it grows, so a pointer into it is good only
 * while it is locked. Failed calls are checked for leaving content and position as they were.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CUnknown.h"
#include "platform/MemoryStream.h"
#include "support/NoTaskMemory.h"
#include "support/TestFiles.h"

namespace
{
using NoMemory = kolbrin_test::NoTaskMemory;

LARGE_INTEGER Move(LONGLONG value)
{
    LARGE_INTEGER move;
    move.QuadPart = value;
    return move;
}

ULARGE_INTEGER Size(ULONGLONG value)
{
    ULARGE_INTEGER size;
    size.QuadPart = value;
    return size;
}

// Holds one reference to a stream that owns its block. Tests may take more references but must
// give them back before they end, because TearDown expects the last Release to return 0.
class MemoryStream : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &m_pStream), S_OK); }
    void TearDown() override
    {
        // The pointer is still null if SetUp failed, and TearDown runs even then.
        if (m_pStream != nullptr)
        {
            EXPECT_EQ(m_pStream->Release(), 0u);
        }
    }

    // A move of zero from the current position reports where the stream is without changing it.
    ULONGLONG Position() const
    {
        ULARGE_INTEGER at{};
        EXPECT_EQ(m_pStream->Seek(Move(0), STREAM_SEEK_CUR, &at), S_OK);
        return at.QuadPart;
    }
    // With STATFLAG_NONAME the name stays null, so there is no string for the caller to free.
    ULONGLONG StreamSize() const
    {
        STATSTG stat{};
        EXPECT_EQ(m_pStream->Stat(&stat, STATFLAG_NONAME), S_OK);
        EXPECT_EQ(stat.type, STGTY_STREAM);
        EXPECT_EQ(stat.pwcsName, nullptr);
        return stat.cbSize.QuadPart;
    }
    // Writes at the current position and moves past the bytes. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void Write(const std::vector<std::uint8_t>& bytes) const
    {
        ULONG written = 0;
        ASSERT_EQ(m_pStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written), S_OK);
        ASSERT_EQ(written, bytes.size());
    }
    // Leaves the position behind the bytes it read, so a later write goes there unless the test
    // seeks first. The result is cut to the count reported, which is how callers see a short read.
    std::vector<std::uint8_t> ReadAt(ULONGLONG position, ULONG count) const
    {
        EXPECT_EQ(m_pStream->Seek(Move(static_cast<LONGLONG>(position)), STREAM_SEEK_SET, nullptr), S_OK);
        std::vector<std::uint8_t> bytes(count);
        ULONG read = 0;
        EXPECT_EQ(m_pStream->Read(bytes.data(), count, &read), S_OK);
        bytes.resize(read);
        return bytes;
    }
    // Copies the content straight from the block, without going through Read or moving the
    // position. The length comes from the stream, because the block may be larger than what was
    // written. The lock is released before returning, since a locked block can't grow.
    std::vector<std::uint8_t> BlockBytes() const
    {
        HGLOBAL block = nullptr;
        EXPECT_EQ(GetHGlobalFromStream(m_pStream, &block), S_OK);
        const auto* data = static_cast<const std::uint8_t*>(GlobalLock(block));
        std::vector<std::uint8_t> bytes(data, data + StreamSize());
        GlobalUnlock(block);
        return bytes;
    }

    IStream* m_pStream = nullptr;
};

TEST_F(MemoryStream, GrowsAsWrittenAndReadsShortAtTheEnd)
{
    const std::vector<std::uint8_t> bytes = kolbrin_test::PatternBytes(100000);
    Write(bytes);
    EXPECT_EQ(StreamSize(), bytes.size());
    EXPECT_EQ(Position(), bytes.size());
    EXPECT_EQ(BlockBytes(), bytes);
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(m_pStream, &block), S_OK);
    EXPECT_GE(GlobalSize(block), bytes.size());

    // A read past the end answers S_OK with the bytes there were.
    EXPECT_EQ(ReadAt(99990, 50), std::vector<std::uint8_t>(bytes.end() - 10, bytes.end()));
    // Starting at the end or beyond it isn't an error: the read succeeds with zero bytes.
    EXPECT_EQ(ReadAt(100000, 50).size(), 0u);
    EXPECT_EQ(ReadAt(200000, 50).size(), 0u);
    // Preset to a nonzero value, so that the zero below must have been written by the call. A null
    // buffer is accepted only when no bytes are asked for.
    ULONG read = 7;
    EXPECT_EQ(m_pStream->Read(nullptr, 0, &read), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(m_pStream->Read(nullptr, 1, &read), STG_E_INVALIDPOINTER);
}

TEST_F(MemoryStream, SeeksFromEachOriginAndRefusesPositionsOutsideSixtyFourBits)
{
    Write(kolbrin_test::PatternBytes(100));
    struct Case
    {
        const char* name;
        DWORD origin;
        LONGLONG move;
        HRESULT hr;
        ULONGLONG position; // afterwards
    };
    // The rows run in order on one stream of 100 bytes, each starting where the one before ended,
    // so a row can't be moved or removed alone. From 10, a move of -3 gives 7, and -8 from there
    // would give -1 and is refused. INT64_MAX twice gives 2^64 - 2, one more gives 2^64 - 1, and
    // the next step would wrap to 0. Positions are thus unsigned while moves are signed.
    const Case cases[] = {
        {"set", STREAM_SEEK_SET, 10, S_OK, 10},
        {"back from here", STREAM_SEEK_CUR, -3, S_OK, 7},
        {"before the start", STREAM_SEEK_CUR, -8, STG_E_INVALIDFUNCTION, 7},
        {"negative set", STREAM_SEEK_SET, -1, STG_E_INVALIDFUNCTION, 7},
        {"the lowest move", STREAM_SEEK_END, INT64_MIN, STG_E_INVALIDFUNCTION, 7},
        {"end", STREAM_SEEK_END, 0, S_OK, 100},
        {"past the end", STREAM_SEEK_END, 5, S_OK, 105},
        {"far out", STREAM_SEEK_SET, INT64_MAX, S_OK, 0x7FFFFFFFFFFFFFFFull},
        {"farther", STREAM_SEEK_CUR, INT64_MAX, S_OK, 0xFFFFFFFFFFFFFFFEull},
        {"the last position", STREAM_SEEK_CUR, 1, S_OK, 0xFFFFFFFFFFFFFFFFull},
        {"beyond 64 bits", STREAM_SEEK_CUR, 1, STG_E_INVALIDFUNCTION, 0xFFFFFFFFFFFFFFFFull},
        {"back home", STREAM_SEEK_SET, 0, S_OK, 0},
        {"another origin", 3, 0, STG_E_INVALIDFUNCTION, 0},
    };
    for (const Case& c : cases)
    {
        // The reported position is compared only after success; what a refused seek leaves in it
        // is not laid down here.
        ULARGE_INTEGER at;
        at.QuadPart = 12345;
        EXPECT_EQ(m_pStream->Seek(Move(c.move), c.origin, &at), c.hr) << c.name;
        if (SUCCEEDED(c.hr))
        {
            EXPECT_EQ(at.QuadPart, c.position) << c.name;
        }
        // Asked of the stream itself after refused moves too, which must leave the position where
        // it was.
        EXPECT_EQ(Position(), c.position) << c.name;
    }
    EXPECT_EQ(StreamSize(), 100u); // seeking never changes the size
}

TEST_F(MemoryStream, WritePastTheEndFillsTheGapWithZeros)
{
    Write({1, 2, 3});
    // Five past the end of three bytes is position 8, so the single byte makes the size 9 and
    // positions 3 to 7 must read as zero.
    ASSERT_EQ(m_pStream->Seek(Move(5), STREAM_SEEK_END, nullptr), S_OK);
    Write({9});
    EXPECT_EQ(BlockBytes(), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0, 9}));

    // Shrinking and growing again does not bring old bytes back.
    ASSERT_EQ(m_pStream->SetSize(Size(2)), S_OK);
    // Shrinking doesn't pull the position back; it stays at 9, now beyond the end.
    EXPECT_EQ(Position(), 9u);
    EXPECT_EQ(ReadAt(0, 10), (std::vector<std::uint8_t>{1, 2}));
    ASSERT_EQ(m_pStream->SetSize(Size(4)), S_OK);
    EXPECT_EQ(BlockBytes(), (std::vector<std::uint8_t>{1, 2, 0, 0}));

    // A write of nothing changes nothing; one that needs more than memory can hold fails whole.
    ASSERT_EQ(m_pStream->Seek(Move(1000), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 5;
    EXPECT_EQ(m_pStream->Write("x", 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(StreamSize(), 4u);
    // One signed move can't reach this far, so two are added: the position becomes
    // 0xFFFFFFFFFFFFFFE0. Forty bytes more would pass 2^64 and wrap to 8, which an unchecked sum
    // would take for a small, valid size.
    ASSERT_EQ(m_pStream->Seek(Move(0x7FFFFFFFFFFFFFF0LL), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_pStream->Seek(Move(0x7FFFFFFFFFFFFFF0LL), STREAM_SEEK_CUR, nullptr), S_OK);
    EXPECT_EQ(m_pStream->Write("0123456789012345678901234567890123456789", 40, &written), E_OUTOFMEMORY);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(StreamSize(), 4u);
    {
        // The source bytes are prepared before allocation is made to fail, so the failure meets
        // the stream's growth alone.
        const std::vector<std::uint8_t> big = kolbrin_test::PatternBytes(1 << 20);
        NoMemory noMemory;
        ASSERT_EQ(m_pStream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(m_pStream->Write(big.data(), 1 << 20, &written), E_OUTOFMEMORY);
        EXPECT_EQ(m_pStream->SetSize(Size(0xFFFFFFFFFFFFFFF0ull)), E_OUTOFMEMORY);
    }
    EXPECT_EQ(BlockBytes(), (std::vector<std::uint8_t>{1, 2, 0, 0}));
}

TEST_F(MemoryStream, CopiesToAnotherStreamAndToItself)
{
    const std::vector<std::uint8_t> bytes = kolbrin_test::PatternBytes(40000);
    Write(bytes);
    IStream* target = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &target), S_OK);
    ASSERT_EQ(m_pStream->Seek(Move(100), STREAM_SEEK_SET, nullptr), S_OK);
    ULARGE_INTEGER read{};
    ULARGE_INTEGER written{};
    // Far more is asked for than there is. The copy stops at the end of the source, 40000 - 100 =
    // 39900 bytes, and still answers S_OK.
    ASSERT_EQ(m_pStream->CopyTo(target, Size(1000000), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 39900u);
    EXPECT_EQ(written.QuadPart, 39900u);
    EXPECT_EQ(Position(), 40000u);
    HGLOBAL block = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(target, &block), S_OK);
    EXPECT_EQ(std::memcmp(GlobalLock(block), bytes.data() + 100, 39900), 0);
    GlobalUnlock(block);
    target->Release();

    // Onto itself: each piece read is written at the position after it, past the end at last, so the block
    // grows and moves under the copy.
    ASSERT_EQ(m_pStream->Seek(Move(30000), STREAM_SEEK_SET, nullptr), S_OK);
    ASSERT_EQ(m_pStream->CopyTo(m_pStream, Size(10000), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 10000u);
    EXPECT_EQ(written.QuadPart, 10000u);
    // The result is 50000 bytes: the first 40000 unchanged, then bytes 30000 to 39999 once more.
    // Reading and writing share one position, so this holds only while the 10000 bytes are read in
    // one piece; with smaller pieces the first write would land on source bytes not yet read.
    std::vector<std::uint8_t> expected = bytes;
    expected.insert(expected.end(), bytes.begin() + 30000, bytes.end());
    EXPECT_EQ(BlockBytes(), expected);
    EXPECT_EQ(m_pStream->CopyTo(nullptr, Size(1), &read, &written), STG_E_INVALIDPOINTER);
}

TEST_F(MemoryStream, HasNoTransactionsRegionLocksOrClones)
{
    EXPECT_EQ(m_pStream->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(m_pStream->Revert(), S_OK);
    EXPECT_EQ(m_pStream->LockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(m_pStream->UnlockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);
    // Starts as a valid pointer, to show that Clone clears its output even though it fails.
    IStream* clone = m_pStream;
    EXPECT_EQ(m_pStream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(m_pStream->Stat(nullptr, STATFLAG_DEFAULT), STG_E_INVALIDPOINTER);

    void* pv = nullptr;
    // QueryInterface adds a reference, which is given back at once; otherwise the count in
    // TearDown would not reach 0.
    ASSERT_EQ(m_pStream->QueryInterface(IID_ISequentialStream, &pv), S_OK);
    EXPECT_EQ(pv, static_cast<void*>(m_pStream));
    static_cast<IUnknown*>(pv)->Release();
    EXPECT_EQ(m_pStream->QueryInterface(IID_IPersist, &pv), E_NOINTERFACE);
}

TEST(MemoryBlock, StreamOverAnExistingBlockKeepsOrFreesIt)
{
    // Live objects are counted relative to this value, so objects that exist already don't matter.
    const LONG before = CBaseObject::ObjectsActive();
    HGLOBAL block = GlobalAlloc(GHND, 6);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 6u);
    auto* data = static_cast<BYTE*>(GlobalLock(block));
    EXPECT_EQ(data[5], 0); // zero-initialised
    std::memcpy(data, "abcdef", 6);
    // FALSE means the block is no longer locked, not that the call failed; TRUE further down means
    // one lock remains.
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GlobalUnlock(block), FALSE); // not locked

    IStream* stream = nullptr;
    // FALSE leaves the block with the caller, who must free it after the stream is gone. The
    // stream starts with the size of the block, 6 bytes, as its content.
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 1);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    char text[7] = {};
    ULONG read = 0;
    ASSERT_EQ(stream->Read(text, 6, &read), S_OK);
    EXPECT_STREQ(text, "abcdef");

    // A locked block stays where it is: writes within it go through, growth is refused.
    data = static_cast<BYTE*>(GlobalLock(block));
    EXPECT_EQ(GlobalLock(block), data);
    EXPECT_EQ(GlobalUnlock(block), TRUE);
    ASSERT_EQ(stream->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 0;
    EXPECT_EQ(stream->Write("XY", 2, &written), S_OK);
    EXPECT_EQ(std::memcmp(data, "XYcdef", 6), 0);
    // The position is 2 after "XY", so ten more bytes need 12 and the block holds 6. Growing could
    // move it under the pointer in data, hence the refusal while one lock is left.
    EXPECT_EQ(stream->Write("0123456789", 10, &written), STG_E_MEDIUMFULL);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    // The same write succeeds once the lock is gone. It starts at 2 again, as the refused one
    // didn't move the position, and ends at the 12 bytes checked below.
    EXPECT_EQ(stream->Write("0123456789", 10, &written), S_OK);

    HGLOBAL under = nullptr;
    ASSERT_EQ(GetHGlobalFromStream(stream, &under), S_OK);
    EXPECT_EQ(under, block);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
    // Not the stream's to free.
    EXPECT_EQ(GlobalSize(block), 12u);
    EXPECT_EQ(GlobalFree(block), nullptr);

    // With fDeleteOnRelease the stream frees it (the sanitizer run sees a leak or a double free otherwise).
    ASSERT_EQ(CreateStreamOnHGlobal(GlobalAlloc(GMEM_MOVEABLE, 0), TRUE, &stream), S_OK);
    EXPECT_EQ(stream->Write("x", 1, &written), S_OK);
    stream->Release();
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

// A stream of someone else's.
class CForeignStream : public CUnknown, public IStream
{
public:
    CForeignStream() : CUnknown(L"CForeignStream", nullptr) {}
    // Supplies the IUnknown methods that IStream requires and passes them to the owner; without it
    // the class would stay abstract.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override
    {
        // Only IStream is answered here, and the base class handles the rest. The cast picks the
        // IStream part of the object, which has more than one base.
        if (riid == IID_IStream)
            return GetInterface(static_cast<IStream*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

TEST(MemoryBlock, OnlyOwnStreamsHaveABlock)
{
    CForeignStream foreign;
    // The object lives on the stack and must not be deleted by a Release that reaches zero. This
    // reference is never given back, so calls that add and release one in between can't trigger
    // that.
    foreign.NonDelegatingAddRef();
    // Any non-null value would do; it shows that the output is cleared on failure.
    HGLOBAL block = &block;
    EXPECT_EQ(GetHGlobalFromStream(&foreign, &block), E_INVALIDARG);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(GetHGlobalFromStream(nullptr, &block), E_INVALIDARG);
    // Null handles are accepted by all three calls: no pointer, size 0, and null from GlobalFree,
    // which is also its answer for success.
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    {
        NoMemory noMemory;
        EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
        IStream* stream = nullptr;
        // Asked to create its own block, the stream can't be made without memory, and the output
        // must be null rather than a half-built object.
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), E_OUTOFMEMORY);
        EXPECT_EQ(stream, nullptr);
    }
}
} // namespace
