/*
 * Checks the sync layer header by writing one under a configuration, reading the bytes back under
 * the same configuration and comparing fields and size. The configuration decides which bits exist
 * at all, so both directions must be given the same one. One header is also put together bit by
 * bit, because a round trip alone would miss a mistake that Read and Write share. The remaining
 * tests cover configurations that must be refused or give an empty header, and the conversion of a
 * composition stamp to a time.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
#include "containers/ts/SLStreamGenerator.h"
#include "streamlib/StreamKey.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_MPEG4::MPEG4DescriptorSLConfig;
using SPL_MPEG4::MPEG4HdrSyncLayer;

// Every field of the SL header switched on, at odd widths.
MPEG4DescriptorSLConfig FullConfig()
{
    MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = sl.useAccessUnitEndFlag = sl.useRandomAccessPointFlag = 1;
    sl.usePaddingFlag = sl.useTimeStampsFlag = sl.useIdleFlag = 1;
    sl.timeStampResolution = 90000;
    sl.timeStampLength = 33;
    sl.OCRLength = 40;
    sl.AU_Length = 24;
    sl.instantBitrateLength = 20;
    sl.degradationPriorityLength = 4;
    sl.AU_seqNumLength = 8;
    sl.packetSeqNumLength = 12;
    return sl;
}

// The header comes out in whole bytes, so the payload starts on a byte boundary: a header of 18
// bits takes 3 bytes. A failed Write is reported but does not stop the test, as a googletest
// ASSERT cannot be used in a function that returns a value.
Bytes Write(const MPEG4HdrSyncLayer& h, const MPEG4DescriptorSLConfig& sl, const Bytes& payload)
{
    BitBuffer b;
    EXPECT_TRUE(h.Write(b.W(), sl));
    Bytes out = b.Take();
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Compares fields that are absent from the packet too: those must come back with the value a fresh
// header object holds, not with stray bits.
void ExpectSameFields(const MPEG4HdrSyncLayer& a, const MPEG4HdrSyncLayer& b)
{
    EXPECT_EQ(a.accessUnitStartFlag, b.accessUnitStartFlag);
    EXPECT_EQ(a.accessUnitEndFlag, b.accessUnitEndFlag);
    EXPECT_EQ(a.OCRflag, b.OCRflag);
    EXPECT_EQ(a.idleFlag, b.idleFlag);
    EXPECT_EQ(a.paddingFlag, b.paddingFlag);
    EXPECT_EQ(a.paddingBits, b.paddingBits);
    EXPECT_EQ(a.packetSequenceNumber, b.packetSequenceNumber);
    EXPECT_EQ(a.DegPrioflag, b.DegPrioflag);
    EXPECT_EQ(a.degradationPriority, b.degradationPriority);
    EXPECT_EQ(a.objectClockReference, b.objectClockReference);
    EXPECT_EQ(a.randomAccessPointFlag, b.randomAccessPointFlag);
    EXPECT_EQ(a.AU_sequenceNumber, b.AU_sequenceNumber);
    EXPECT_EQ(a.decodingTimeStampFlag, b.decodingTimeStampFlag);
    EXPECT_EQ(a.compositionTimeStampFlag, b.compositionTimeStampFlag);
    EXPECT_EQ(a.instantBitrateFlag, b.instantBitrateFlag);
    EXPECT_EQ(a.decodingTimeStamp, b.decodingTimeStamp);
    EXPECT_EQ(a.compositionTimeStamp, b.compositionTimeStamp);
    EXPECT_EQ(a.accessUnitLength, b.accessUnitLength);
    EXPECT_EQ(a.instantBitrate, b.instantBitrate);
}

TEST(MPEG4HdrSyncLayer, ReadsTheFieldsItsConfigurationSwitchesOn)
{
    const MPEG4DescriptorSLConfig full = FullConfig();
    MPEG4HdrSyncLayer all;
    all.accessUnitStartFlag = all.accessUnitEndFlag = all.OCRflag = 1;
    all.packetSequenceNumber = 0xABC;
    all.DegPrioflag = 1;
    all.degradationPriority = 9;
    all.objectClockReference = 0xFEDCBA9876ull;
    all.randomAccessPointFlag = 1;
    all.AU_sequenceNumber = 0x5A;
    all.decodingTimeStampFlag = all.compositionTimeStampFlag = all.instantBitrateFlag = 1;
    // 33 ones, and below only the top and bottom bits of the 33. Cut to 32 bits, the second stamp
    // would read as 1.
    all.decodingTimeStamp = 0x1FFFFFFFFull;
    all.compositionTimeStamp = 0x100000001ull;
    all.accessUnitLength = 0x123456;
    all.instantBitrate = 0xFFFFF;
    MPEG4HdrSyncLayer padded;
    padded.paddingFlag = 1;
    padded.paddingBits = 0; // the whole packet is padding: no more fields
    // Only the 5 flag bits are written, which round up to 1 byte. The padding header adds 3 bits
    // for paddingBits and fills its byte exactly.
    MPEG4HdrSyncLayer idle;
    idle.idleFlag = 1;
    MPEG4HdrSyncLayer continuation; // no access unit start: no time stamps
    // 5 flags, 12 bits of sequence number and a clear DegPrioflag make 18 bits, so 3 bytes.
    continuation.packetSequenceNumber = 7;
    MPEG4DescriptorSLConfig wide = full;
    // The clock reference grows by 24 bits and the two stamps by 31 each: 184 + 24 + 62 = 270
    // bits, so 34 bytes.
    wide.timeStampLength = wide.OCRLength = 64;
    MPEG4HdrSyncLayer wideStamps = all;
    wideStamps.compositionTimeStamp = 0xFEDCBA9876543210ull;
    wideStamps.objectClockReference = 0x8000000000000001ull;
    struct Case
    {
        const char* name;
        MPEG4DescriptorSLConfig sl;
        MPEG4HdrSyncLayer header;
        UINT32 headerSize;
    };
    const std::vector<Case> cases = {
        // 5 flags, 12 + 1 + 4 + 40, then 1 + 8 + 3 + 33 + 33 + 24 + 20: 184 bits.
        {"every field", full, all, 23},
        {"padding only", full, padded, 1},
        {"idle", full, idle, 1},
        {"a continuation", full, continuation, 3},
        {"64-bit stamps and clock reference", wide, wideStamps, 34},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes packet = Write(c.header, c.sl, {0xAA, 0xBB});
        MPEG4HdrSyncLayer h;
        ASSERT_TRUE(h.Read(packet.data(), static_cast<UINT32>(packet.size()), c.sl));
        EXPECT_TRUE(h.IsValid());
        EXPECT_EQ(h.GetHeaderSize(), c.headerSize);
        EXPECT_EQ(packet.size(), c.headerSize + 2u);
        ExpectSameFields(h, c.header);
        // Exactly the header and no payload still reads; one byte short does not.
        EXPECT_TRUE(h.Read(packet.data(), c.headerSize, c.sl));
        EXPECT_FALSE(h.Read(packet.data(), c.headerSize - 1, c.sl));
        // The reads before this one left h valid, so a failed read has to take that state back.
        EXPECT_FALSE(h.IsValid());
    }

    // Hand-made: start and end, random access, 4-bit sequence number 9, CTS only, 33 bits.
    MPEG4DescriptorSLConfig sl = full;
    sl.usePaddingFlag = sl.useIdleFlag = 0;
    // A length of zero removes the field and also the flag that would announce it, as with
    // OCRflag, DegPrioflag and instantBitrateFlag. Were one of those flags still expected, the
    // bits below would be read out of step.
    sl.OCRLength = sl.AU_Length = sl.instantBitrateLength = sl.degradationPriorityLength = sl.packetSeqNumLength = 0;
    sl.AU_seqNumLength = 4;
    BitBuffer b;
    b.Bits(0b111, 3);
    b.Bits(9, 4);
    b.Bits(0b01, 2);
    b.Bits(0x123456789ull, 33);
    const Bytes bytes = b.Take();
    MPEG4HdrSyncLayer h;
    ASSERT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), sl));
    // 3 + 4 + 2 + 33 = 42 bits, rounded up to 6 bytes.
    EXPECT_EQ(h.GetHeaderSize(), 6u);
    EXPECT_EQ(h.randomAccessPointFlag, 1);
    EXPECT_EQ(h.AU_sequenceNumber, 9);
    EXPECT_EQ(h.decodingTimeStampFlag, 0);
    EXPECT_EQ(h.compositionTimeStamp, 0x123456789ull);
}

TEST(MPEG4HdrSyncLayer, ReadsNothingWithoutAUsableConfiguration)
{
    // All ones, so a flag read by mistake would show up as 1 instead of 0.
    const Bytes packet = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    MPEG4HdrSyncLayer h;
    EXPECT_FALSE(h.Read(packet.data(), 5));

    // Predefined 1 and 2 do not use accessUnitStartFlag, so the header has no field and carries no time stamp.
    MPEG4DescriptorSLConfig predefined;
    for (BYTE value : std::initializer_list<BYTE>{1, 2})
    {
        predefined.SetPredefined(value);
        // An empty header is a successful read of size 0, unlike the refusal above where no
        // configuration was given.
        ASSERT_TRUE(h.Read(packet.data(), 5, predefined));
        EXPECT_EQ(h.GetHeaderSize(), 0u);
        EXPECT_EQ(h.compositionTimeStampFlag, 0);
        EXPECT_EQ(h.GetCompositionTime(predefined), TIME_NOT_SET);
    }

    // A length wider than its field is refused, not cut.
    MPEG4DescriptorSLConfig sl = FullConfig();
    Bytes big(64, 0xFF);
    // One bit more than the 64-bit stamps read in the first test. The 64 bytes are far more than
    // such a header needs, so the refusal cannot come from a short buffer.
    sl.timeStampLength = 65;
    EXPECT_FALSE(h.Read(big.data(), 64, sl));
    sl = FullConfig();
    sl.AU_seqNumLength = 17;
    EXPECT_FALSE(h.Read(big.data(), 64, sl));
    BitBuffer out;
    // The 17-bit length is still set: Write must refuse what Read refuses, or it could produce
    // headers that cannot be read back.
    EXPECT_FALSE(h.Write(out.W(), sl));
}

TEST(MPEG4HdrSyncLayer, CompositionTimeCountsTicksOfTheStampResolution)
{
    MPEG4DescriptorSLConfig sl = FullConfig();
    sl.usePaddingFlag = sl.useIdleFlag = 0;
    sl.OCRLength = 0;
    MPEG4HdrSyncLayer h;
    // Stamps are carried only where an access unit starts, so without this flag no case would have
    // a time.
    h.accessUnitStartFlag = 1;
    h.compositionTimeStampFlag = 1;
    struct Case
    {
        UINT32 resolution;
        UINT64 cts;
        LONGLONG time;
    };
    // Times are in units of 100 ns, so time = cts * 10000000 / resolution: 40 ticks at 1000 give
    // 400000, and 1024 at 48000 give 213333 from 213333.3. The large stamps need 64-bit
    // arithmetic. A resolution of 0 gives TIME_NOT_SET instead of a division by zero.
    const std::vector<Case> cases = {
        {90000, 90000, 10000000}, {90000, 0x1FFFFFFFFull, SPL::PTSToReferenceTime(0x1FFFFFFFFll)},
        {1000, 40, 400000},       {1000, 0xFFFFFFFFull, 0xFFFFFFFFll * 10000},
        {48000, 1024, 213333},    {0, 1000, TIME_NOT_SET},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.resolution);
        sl.timeStampResolution = c.resolution;
        h.compositionTimeStamp = c.cts;
        const Bytes packet = Write(h, sl, {});
        MPEG4HdrSyncLayer read;
        ASSERT_TRUE(read.Read(packet.data(), static_cast<UINT32>(packet.size()), sl));
        EXPECT_EQ(read.GetCompositionTime(sl), c.time);
    }
    // Without a composition time stamp there is no time.
    h.compositionTimeStampFlag = 0;
    // The last case left the resolution at 0, which gives TIME_NOT_SET by itself. With a usable
    // one back in place, only the missing stamp can explain the result.
    sl.timeStampResolution = 90000;
    const Bytes packet = Write(h, sl, {});
    MPEG4HdrSyncLayer read;
    ASSERT_TRUE(read.Read(packet.data(), static_cast<UINT32>(packet.size()), sl));
    EXPECT_EQ(read.GetCompositionTime(sl), TIME_NOT_SET);
}
} // namespace
} // namespace kolbrin_test::ts
