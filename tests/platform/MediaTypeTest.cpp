/*
 * Pins down how CMediaType owns its two resources, the format block and the reference in pUnk,
 * through construction, copy, move, assignment and failed allocation. Most tests start from one
 * helper that builds an MPEG-2 video type with a filled block, then compare whole types with the
 * equality operator or look at the raw fields. Allocation failures are switched on by a scoped
 * object, so types that need memory are built before it and retried after it. The allocator's own
 * failure counter has a test as well.
 */
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

#include "platform/ComBase.h"
#include "platform/FormatStructs.h"
#include "platform/MediaGuids.h"
#include "platform/MediaType.h"
#include "support/CountedUnknown.h"
#include "support/NoTaskMemory.h"

namespace
{
using kolbrin_test::CountedUnknown;
using NoMemory = kolbrin_test::NoTaskMemory;

// Builds a type whose format block carries a four-byte sequence header behind the fixed part. Two
// calls give equal types, because the block starts zeroed and the same fields are then set. The
// block is written without a null check, so call this only while allocation works.
CMediaType VideoWithBlock()
{
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    mt.SetFormatType(&FORMAT_MPEG2Video);
    // The four extra bytes guarantee room for the sequence header, which starts at
    // MPEG2VIDEOINFO_HEADER_OFFSET; cbSequenceHeader has to state the same four.
    BYTE* block = mt.AllocFormatBuffer(sizeof(MPEG2VIDEOINFO) + 4);
    auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
    info->hdr.bmiHeader.biWidth = 720;
    info->cbSequenceHeader = 4;
    std::memcpy(block + MPEG2VIDEOINFO_HEADER_OFFSET, "\x00\x00\x01\xB3", 4);
    return mt;
}

TEST(CMediaType, FreshTypeHasFixedSamplesOfOneAndNoFormat)
{
    const CMediaType mt;
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(mt.lSampleSize, 1u);
    EXPECT_FALSE(mt.IsTemporalCompressed());
    EXPECT_EQ(mt.majortype, GUID_NULL);
    EXPECT_EQ(mt.subtype, GUID_NULL);
    EXPECT_EQ(mt.formattype, GUID_NULL);
    EXPECT_EQ(mt.pUnk, nullptr);
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pbFormat, nullptr);
    EXPECT_FALSE(mt.IsValid());
}

TEST(CMediaType, SampleSizeZeroMeansVariable)
{
    CMediaType mt;
    mt.SetSampleSize(65535);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(mt.GetSampleSize(), 65535u);
    mt.SetSampleSize(0);
    EXPECT_FALSE(mt.IsFixedSize());
    EXPECT_EQ(mt.GetSampleSize(), 0u);
    // Any nonzero argument is stored as TRUE, so 7 must not come through as 7.
    mt.SetTemporalCompression(7);
    EXPECT_EQ(mt.bTemporalCompression, TRUE);
}

TEST(CMediaType, FormatBlockStartsZeroed)
{
    CMediaType mt;
    // A block of leftover bytes first, so that a reused allocation would show them.
    std::memset(mt.AllocFormatBuffer(64), 0xAB, 64);
    const BYTE* block = mt.AllocFormatBuffer(64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mt.FormatLength(), 64u);
    for (ULONG i = 0; i < 64; ++i)
        EXPECT_EQ(block[i], 0) << i;
    // Asking for zero bytes drops the current block. Null is the proper result here, not a sign of
    // failure, and length and pointer are cleared together.
    EXPECT_EQ(mt.AllocFormatBuffer(0), nullptr);
    EXPECT_EQ(mt.cbFormat, 0u);
    EXPECT_EQ(mt.pbFormat, nullptr);
}

TEST(CMediaType, CopiesOwnTheirFormatBlock)
{
    CMediaType original = VideoWithBlock();
    CMediaType copy(original);
    ASSERT_EQ(copy.cbFormat, original.cbFormat);
    EXPECT_NE(copy.pbFormat, original.pbFormat);
    EXPECT_EQ(copy, original);

    // A change to one block is not seen in the other, and each frees its own (ASan checks the frees).
    copy.pbFormat[0] = 0x55;
    EXPECT_NE(copy, original);

    CMediaType assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
    // On self-assignment, source and target share one block, so freeing the old block before
    // copying would read freed memory.
    assigned = static_cast<const CMediaType&>(assigned);
    EXPECT_EQ(assigned, original);

    // Seen through the base struct, the object selects the constructor that takes a plain
    // AM_MEDIA_TYPE, which must copy the block too.
    const AM_MEDIA_TYPE& plain = original;
    CMediaType fromPlain(plain);
    EXPECT_EQ(fromPlain, original);
    EXPECT_NE(fromPlain.pbFormat, original.pbFormat);

    // The moved-from object goes back to the state of a fresh type, sample size 1 included, and no
    // longer points at the block it gave away.
    CMediaType moved(std::move(original));
    EXPECT_EQ(moved, fromPlain);
    EXPECT_EQ(original.pbFormat, nullptr);
    EXPECT_TRUE(original.IsFixedSize());
    EXPECT_EQ(original.lSampleSize, 1u);

    // This target already owns a block, so move assignment has to let go of that one as well as
    // take over the new one.
    CMediaType target = VideoWithBlock();
    target = std::move(moved);
    EXPECT_EQ(target, fromPlain);
    EXPECT_EQ(moved.cbFormat, 0u);
}

TEST(CMediaType, EqualityLooksAtTheFormatBytesNotTheSampleFlags)
{
    CMediaType a = VideoWithBlock();
    CMediaType b = VideoWithBlock();
    // Fixed or variable sample size doesn't count in the comparison; the format type set next
    // does, even with the same bytes in the block.
    b.SetVariableSize();
    EXPECT_EQ(a, b);
    b.SetFormatType(&FORMAT_VideoInfo2);
    EXPECT_NE(a, b);
}

TEST(CMediaType, OutOfMemoryLeavesTypesWhole)
{
    CMediaType original = VideoWithBlock();
    CMediaType target;
    target.SetType(&MEDIATYPE_Audio);
    ASSERT_TRUE(target.SetFormat(reinterpret_cast<const BYTE*>("abc"), 3));
    const BYTE* oldBlock = target.pbFormat;
    {
        // From here to the end of the scope allocations fail. Set must therefore get its new block
        // before it changes anything: the audio type and the old block pointer are both still
        // there afterwards.
        NoMemory noMemory;
        EXPECT_EQ(target.Set(original), E_OUTOFMEMORY);
        EXPECT_EQ(target.majortype, MEDIATYPE_Audio);
        EXPECT_EQ(target.pbFormat, oldBlock);

        EXPECT_EQ(target.AllocFormatBuffer(10), nullptr);
        EXPECT_EQ(target.SetFormat(reinterpret_cast<const BYTE*>("xy"), 2), FALSE);
        EXPECT_EQ(target.pbFormat, oldBlock);
        EXPECT_EQ(target.cbFormat, 3u);

        // A plain copy cannot answer; it comes out without format block.
        CMediaType copy(original);
        EXPECT_EQ(copy.majortype, MEDIATYPE_Video);
        EXPECT_EQ(copy.cbFormat, 0u);
        EXPECT_EQ(copy.pbFormat, nullptr);

        // The struct is left uninitialised, so after the failure CopyMediaType itself must have
        // cleared the block fields; otherwise FreeMediaType would work on stray values.
        AM_MEDIA_TYPE raw;
        EXPECT_EQ(CopyMediaType(&raw, &original), E_OUTOFMEMORY);
        EXPECT_EQ(raw.cbFormat, 0u);
        EXPECT_EQ(raw.pbFormat, nullptr);
        FreeMediaType(raw);

        // A type without format block needs no memory.
        CMediaType bare;
        bare.SetType(&MEDIATYPE_Stream);
        EXPECT_EQ(target.Set(bare), S_OK);
        EXPECT_EQ(target.majortype, MEDIATYPE_Stream);
    }
    EXPECT_EQ(target.Set(original), S_OK);
    EXPECT_EQ(target, original);
}

TEST(CoTaskMem, FailsAfterTheGivenNumberOfCalls)
{
    // Two calls succeed and the later ones fail. The request for zero bytes counts as one of the
    // two and still gives a pointer that must be freed.
    NoMemory noMemory(2);
    void* a = CoTaskMemAlloc(8);
    void* b = CoTaskMemAlloc(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(CoTaskMemAlloc(8), nullptr);
    EXPECT_EQ(CoTaskMemAlloc(8), nullptr);
    CoTaskMemFree(a);
    CoTaskMemFree(b);
    CoTaskMemFree(nullptr);
    // A negative count lifts the limit although noMemory is still in scope.
    kolbrin::SetCoTaskMemFailAfter(-1);
    void* c = CoTaskMemAlloc(8);
    EXPECT_NE(c, nullptr);
    CoTaskMemFree(c);
}

TEST(CMediaType, HoldsAReferenceOnItsUnknown)
{
    CountedUnknown unknown;
    {
        CMediaType mt;
        mt.pUnk = &unknown;
        // Assigning pUnk directly takes no reference, so this one is added by hand for the
        // destructor of mt to release. The count runs 1, 2 with mt, 3 with the copy, then back to
        // 2 and 1.
        unknown.AddRef();
        {
            CMediaType copy(mt);
            EXPECT_EQ(unknown.refs, 3u);
        }
        EXPECT_EQ(unknown.refs, 2u);
    }
    EXPECT_EQ(unknown.refs, 1u);
}
} // namespace
