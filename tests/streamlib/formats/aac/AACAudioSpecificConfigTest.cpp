/*
 * Checks that AudioSpecificConfig records are read from bytes, written back and read again without
 * losing their signalling. The cases cover table and escaped sampling rates, both ways of
 * announcing SBR, rejected rates and data that ends early. Written turns a record into bytes for
 * the round trips. The last test runs the sub-configuration readers alone and measures how many
 * bits they consume, because a wrong count would shift everything read after them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AACTestFrames.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"
#include "streamlib/formats/aac/AACGASpecificConfig.h"
#include "streamlib/formats/aac/AACStructuredAudioSpecificConfig.h"

namespace
{
using namespace SPL_AAC;

std::vector<BYTE> Written(const AACAudioSpecificConfig& asc)
{
    // Sixteen bytes hold the longest record written here, and the result is cut to the size the
    // writer reports.
    BYTE buffer[16] = {};
    SPL::BitstreamWriter bw;
    bw.Init(buffer, sizeof(buffer));
    EXPECT_TRUE(asc.Write(bw));
    return std::vector<BYTE>(buffer, buffer + bw.GetSize());
}

TEST(AACAudioSpecificConfig, NewRecordIsLcAt24kStereoWithoutExtension)
{
    // The defaults are filled in from the start, yet the record does not count as valid before a
    // successful read.
    AACAudioSpecificConfig asc;
    EXPECT_FALSE(asc.IsValid());
    EXPECT_EQ(asc.audioObjectType, 2);
    EXPECT_EQ(asc.samplingFrequency, 24000u);
    EXPECT_EQ(asc.channelConfiguration, 2);
    EXPECT_EQ(asc.extensionAudioObjectType, AACAudioSpecificConfig::NO_EXTENSION);
    EXPECT_EQ(asc.sbrPresentFlag, 0);
}

TEST(AACAudioSpecificConfig, ReadsBaseAndSbrSignalling)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool ok;
        unsigned type, rate, channels, extType, sbr, extRate, explicitSbr;
    };
    // The fields are 5 bits of object type, 4 of rate index and 4 of channels, then three flags:
    // 13 10 is 00010 0110 0010 000, or type 2, index 6 (24000 Hz), 2 channels. Index 15 is
    // followed by a 24-bit rate. Hierarchical SBR puts type 5 (or 29) first, with the extension
    // rate and the real type after the channels. The backward-compatible form appends the 11-bit
    // sync 0x2B7, type 5, a presence flag and a rate index.
    const Case cases[] = {
        {"lc 24 kHz stereo", {0x13, 0x10}, true, 2, 24000, 2, 0xFF, 0, 0, 0},
        {"lc 48 kHz stereo", {0x11, 0x90}, true, 2, 48000, 2, 0xFF, 0, 0, 0},
        {"lc 44.1 kHz 5.1", {0x12, 0x30}, true, 2, 44100, 6, 0xFF, 0, 0, 0},
        {"index 12 is 7350 here", {0x16, 0x08}, true, 2, 7350, 1, 0xFF, 0, 0, 0},
        {"escaped rate", {0x17, 0x80, 0x3E, 0x80, 0x10}, true, 2, 32000, 2, 0xFF, 0, 0, 0},
        {"hierarchical sbr", {0x2B, 0x91, 0x88, 0x00}, true, 2, 22050, 2, 5, 1, 48000, 0},
        {"parametric stereo first", {0xEB, 0x91, 0x88, 0x00}, true, 2, 22050, 2, 5, 1, 48000, 0},
        {"backward-compatible sbr", {0x13, 0x10, 0x56, 0xE5, 0x98}, true, 2, 24000, 2, 5, 1, 48000, 1},
        {"backward-compatible, sbr absent", {0x13, 0x10, 0x56, 0xE5, 0x00}, true, 2, 24000, 2, 5, 0, 0, 1},
        {"sync extension of another type", {0x13, 0x10, 0x56, 0xE0, 0x00}, true, 2, 24000, 2, 0xFF, 0, 0, 0},
        {"main, core coder delay", {0x09, 0x92, 0x00, 0x00}, true, 1, 48000, 2, 0xFF, 0, 0, 0},
        {"reserved index 13", {0x16, 0x90}, false, 0, 0, 0, 0, 0, 0, 0},
        {"reserved index 14", {0x17, 0x10}, false, 0, 0, 0, 0, 0, 0, 0},
        {"escaped rate 0", {0x17, 0x80, 0x00, 0x00, 0x10}, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AACAudioSpecificConfig asc;
        ASSERT_EQ(asc.ReadFromBytes(c.bytes.data(), static_cast<UINT32>(c.bytes.size())), c.ok);
        EXPECT_EQ(asc.IsValid(), c.ok);
        // Rejected rows hold zeros as placeholders, so their fields are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(asc.audioObjectType, c.type);
        EXPECT_EQ(asc.samplingFrequency, c.rate);
        EXPECT_EQ(asc.channelConfiguration, c.channels);
        EXPECT_EQ(asc.extensionAudioObjectType, c.extType);
        EXPECT_EQ(asc.sbrPresentFlag, c.sbr);
        // Without SBR the extension rate carries no meaning, so it is compared just when the flag
        // is set.
        if (c.sbr != 0)
        {
            EXPECT_EQ(asc.extensionSamplingFrequency, c.extRate);
        }
        EXPECT_EQ(asc.m_bExplicitSBR, c.explicitSbr);
    }
}

TEST(AACAudioSpecificConfig, ShortDataReadsAsZeroBitsWithoutFailing)
{
    // Only the object type and 3 bits of the index are there; the rest reads as zero bits.
    AACAudioSpecificConfig asc;
    const BYTE bytes[] = {0x10};
    EXPECT_TRUE(asc.ReadFromBytes(bytes, 1));
    EXPECT_EQ(asc.audioObjectType, 2);
    EXPECT_EQ(asc.samplingFrequency, 96000u); // index 0 from the missing bits
    // The channel bits are missing as well, so they too read as 0.
    EXPECT_EQ(asc.channelConfiguration, 0);
}

// The expected bytes follow the field order of the read cases. For rate 32001 the 24-bit value
// ends in a 1, which becomes the top bit of the last byte: 1 0010 000 is 0x90. Type 13 stops after
// the 13 bits 01101 0011 0001, and three padding bits complete 69 88.
TEST(AACAudioSpecificConfig, WritesEverySignallingAsItReadsBack)
{
    // The documented example: object type 2, 48000 Hz, 2 channels.
    EXPECT_EQ(Written(aac_test::Asc(2, 48000, 2)), (std::vector<BYTE>{0x11, 0x90}));
    // A rate outside the table is escaped, once.
    EXPECT_EQ(Written(aac_test::Asc(2, 32001, 2)), (std::vector<BYTE>{0x17, 0x80, 0x3E, 0x80, 0x90}));
    // Object types without a GASpecificConfig write none.
    EXPECT_EQ(Written(aac_test::Asc(13, 48000, 1)), (std::vector<BYTE>{0x69, 0x88}));

    // Read, written, read again: the same record, in both SBR signallings, and the same bytes where the bytes
    // read hold nothing the writer leaves at 0.
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool sameBytes;
    };
    // The scalable row reads as type 6, rate index 1, 1 channel, flags 1 0 1, layerNr 5 and one
    // more extension bit, then the sync, type 5 and the SBR flag. Three bits, 101, remain for the
    // extension's rate index; the missing fourth reads as 0, giving index 10, or 11025 Hz. Such a
    // record can be compared by its fields but not by its bytes.
    const Case cases[] = {
        {"lc stereo", {0x13, 0x10}, true},
        {"lc 5.1", {0x12, 0x30}, true},
        {"hierarchical sbr", {0x2B, 0x91, 0x88, 0x00}, true},
        {"backward-compatible sbr", {0x13, 0x10, 0x56, 0xE5, 0x98}, true},
        {"escaped rate", {0x17, 0x80, 0x3E, 0x80, 0x90}, true},
        // AAC scalable, whose layerNr stands between its GASpecificConfig flags and a backward-compatible SBR
        // extension; the extension's rate index runs past the data.
        {"scalable with layerNr before the extension", {0x30, 0x8D, 0xA5, 0x6E, 0x5D}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE>& bytes = c.bytes;
        // Comparing two records rather than a record with fixed numbers shows that the writer
        // loses nothing the reader took in.
        AACAudioSpecificConfig first, second;
        ASSERT_TRUE(first.ReadFromBytes(bytes.data(), static_cast<UINT32>(bytes.size())));
        const std::vector<BYTE> written = Written(first);
        ASSERT_TRUE(second.ReadFromBytes(written.data(), static_cast<UINT32>(written.size())));
        EXPECT_EQ(second.audioObjectType, first.audioObjectType);
        EXPECT_EQ(second.samplingFrequency, first.samplingFrequency);
        EXPECT_EQ(second.channelConfiguration, first.channelConfiguration);
        EXPECT_EQ(second.extensionAudioObjectType, first.extensionAudioObjectType);
        EXPECT_EQ(second.sbrPresentFlag, first.sbrPresentFlag);
        EXPECT_EQ(second.extensionSamplingFrequency, first.extensionSamplingFrequency);
        EXPECT_EQ(second.m_bExplicitSBR, first.m_bExplicitSBR);
        if (!c.sameBytes)
            continue;
        // Trailing zero bits aside, the bytes are those read.
        std::vector<BYTE> trimmed = bytes;
        // Zero bytes are dropped just while the input is longer than the output, so a zero byte
        // that belongs to the record is kept.
        while (trimmed.size() > written.size() && trimmed.back() == 0)
            trimmed.pop_back();
        EXPECT_EQ(written, trimmed);
    }

    // A writer without room reports it.
    BYTE one[1];
    // This record needs 16 bits, so a one-byte buffer runs out partway and Write must return
    // false.
    SPL::BitstreamWriter bw;
    bw.Init(one, 1);
    EXPECT_FALSE(aac_test::Asc(2, 48000, 2).Write(bw));
}

TEST(AACAudioSpecificConfig, SubConfigurationsMoveTheReaderOverTheirSyntax)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        BYTE type;
        INT32 bits;
    };
    // Three flags come first. The second adds a 14-bit delay, so 0x40 gives 3 + 14 = 17 bits.
    // Types 6 and 20 add 3 bits of layerNr. The third flag adds 16 bits for type 22 or 3 for type
    // 20, and one closing bit in each case, which is all that type 2 gets.
    const Case ga[] = {
        {"plain", {0x00}, 2, 3},
        {"core coder delay", {0x40, 0x00, 0x00}, 2, 17},
        {"layerNr for type 6", {0x00}, 6, 6},
        {"extension of type 22", {0x20, 0x00, 0x00, 0x00}, 22, 3 + 16 + 1},
        {"extension of type 20", {0x20, 0x00}, 20, 3 + 3 + 3 + 1},
        {"extension of type 2", {0x20}, 2, 4},
    };
    for (const Case& c : ga)
    {
        SCOPED_TRACE(c.name);
        SPL::BitstreamReader br;
        br.Init(c.bytes.data(), static_cast<INT32>(c.bytes.size()));
        // Taking the difference in bits left checks the reader's movement itself, which the return
        // value would not show.
        const INT32 before = br.GetBitsLeft();
        AACGASpecificConfig config;
        EXPECT_TRUE(config.Read(br, 2, c.type));
        EXPECT_TRUE(config.IsValid());
        EXPECT_EQ(before - br.GetBitsLeft(), c.bits);
    }
    // Structured audio: groups of 3 bits while the continuation bit is 1; an end of data ends it.
    const BYTE sa[] = {0x11, 0x10}; // 000 1, 000 1, 000 1, 000 0
    SPL::BitstreamReader br;
    br.Init(sa, 2);
    AACStructuredAudioSpecificConfig structured;
    EXPECT_TRUE(structured.Read(br));
    EXPECT_EQ(br.GetBitsLeft(), 0);
    // Every continuation bit is 1 here, so nothing but the end of the data can stop the groups,
    // and that still counts as success.
    const BYTE endless[] = {0xFF, 0xFF};
    EXPECT_TRUE(structured.ReadFromBytes(endless, 2));
}
} // namespace
