/*
 * Tests the reading of 4-byte MPEG audio headers, the search for them in a byte run and the stream
 * that steps from frame to frame. The AESHdr tests build headers from raw field codes or literal
 * bytes and check derived values, refusals and the comparison of two headers. The parser test
 * compares its scan with a plain byte scan on random data. The last test joins parser, consumer
 * and stream in a ParserProcessor and records where frames are reported.
 */
#include <vector>

#include <gtest/gtest.h>

#include "MpaFrames.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpa/AESHdr.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESParserConsumer.h"
#include "streamlib/formats/mpa/AESStream.h"

namespace
{
using mpa_test::FrameFields;
using SPL_AES::AESHdr;

FrameFields Fields(BYTE version, BYTE layer, BYTE bitrateIndex, BYTE samplingFrequency, BYTE padding = 0)
{
    FrameFields s;
    s.version = version;
    s.layer = layer;
    s.bitrateIndex = bitrateIndex;
    s.samplingFrequency = samplingFrequency;
    s.padding = padding;
    return s;
}

TEST(AESHdr, ReadsTheDerivedValuesOfEachVersionAndLayer)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        INT32 rate;
        UINT32 bitrate;
        UINT32 frameSize;
        // In 100 ns units, from samples per frame over rate: 1152 / 44100 s gives 261224. MPEG-2
        // Layer III has 576 samples, so half the rate gives the same duration, while MPEG-2 Layer
        // II keeps 1152 and lasts twice as long.
        LONGLONG duration;
    };
    const Case cases[] = {
        {"MPEG-1 Layer III 128k 44.1k", {0xFF, 0xFB, 0x90, 0x64}, 44100, 128000, 417, 261224},
        {"MPEG-1 Layer III 128k 44.1k padded", mpa_test::Header(Fields(3, 1, 9, 0, 1)), 44100, 128000, 418, 261224},
        {"MPEG-1 Layer I 32k 44.1k padded", mpa_test::Header(Fields(3, 3, 1, 0, 1)), 44100, 32000, 36, 87074},
        {"MPEG-1 Layer I 448k 48k", mpa_test::Header(Fields(3, 3, 14, 1)), 48000, 448000, 448, 80000},
        {"MPEG-1 Layer II 192k 48k", mpa_test::Header(Fields(3, 2, 10, 1)), 48000, 192000, 576, 240000},
        {"MPEG-1 Layer III 320k 32k", mpa_test::Header(Fields(3, 1, 14, 2)), 32000, 320000, 1440, 360000},
        {"MPEG-2 Layer III 64k 22.05k", mpa_test::Header(Fields(2, 1, 8, 0)), 22050, 64000, 208, 261224},
        {"MPEG-2 Layer II 64k 22.05k", mpa_test::Header(Fields(2, 2, 8, 0)), 22050, 64000, 417, 522448},
        {"MPEG-2 Layer I 256k 16k", mpa_test::Header(Fields(2, 3, 14, 2)), 16000, 256000, 768, 240000},
        {"MPEG-2 Layer III 8k 24k", mpa_test::Header(Fields(2, 1, 1, 1)), 24000, 8000, 24, 240000},
        {"MPEG-2.5 Layer III 8k 8k", mpa_test::Header(Fields(0, 1, 1, 2)), 8000, 8000, 72, 720000},
        {"MPEG-2.5 Layer III 160k 11.025k", mpa_test::Header(Fields(0, 1, 14, 0)), 11025, 160000, 1044, 522448},
    };
    for (const Case& c : cases)
    {
        AESHdr h;
        ASSERT_TRUE(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size()))) << c.name;
        EXPECT_TRUE(h.IsValid()) << c.name;
        EXPECT_EQ(h.GetSamplingRate(), c.rate) << c.name;
        EXPECT_EQ(h.GetBitrate(), c.bitrate) << c.name;
        EXPECT_EQ(h.GetFrameSize(), c.frameSize) << c.name;
        EXPECT_EQ(h.GetFrameDuration(), c.duration) << c.name;
    }
}

TEST(AESHdr, ReadsEveryFieldOfTheHeader)
{
    const BYTE bytes[] = {0xFF, 0xF2, 0x56, 0xFE}; // MPEG-2 Layer III with CRC, 40 kbit/s at 24 kHz, padded
    AESHdr h;
    ASSERT_TRUE(h.Read(bytes, 4));
    // Byte 1 is 0xF2 = 111 10 01 0: three sync bits, version 2, layer 1 and protection bit 0,
    // which means that a CRC follows.
    EXPECT_EQ(h.version, 2u);
    EXPECT_EQ(h.layer, 1u);
    EXPECT_EQ(h.protection_bit, 0);
    // Byte 2 is 0x56 = 0101 01 1 0: bitrate index 5, frequency code 1, padding, and a private bit
    // that is not checked.
    EXPECT_EQ(h.bitrate_index, 5);
    EXPECT_EQ(h.sampling_frequency, 1);
    EXPECT_EQ(h.padding_bit, 1);
    // Byte 3 is 0xFE = 11 11 1 1 10. Emphasis 2 is a reserved code, yet the header is still
    // accepted.
    EXPECT_EQ(h.mode, 3u);
    EXPECT_EQ(h.mode_extension, 3);
    EXPECT_EQ(h.copyright, 1);
    EXPECT_EQ(h.original_home, 1);
    EXPECT_EQ(h.emphasis, 2);
}

TEST(AESHdr, RefusesReservedAndFreeFormatHeaders)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
    };
    // Each row but the last spoils one thing in a header that would otherwise read. Free format is
    // refused because index 0 names no bitrate from which a frame size could be worked out. 0xCB
    // starts with 110, so the sync run stops at ten bits instead of eleven.
    const Case cases[] = {
        {"free format (bitrate index 0)", mpa_test::Header(Fields(3, 1, 0, 0))},
        {"bitrate index 15", mpa_test::Header(Fields(3, 1, 15, 0))},
        {"reserved version 1", mpa_test::Header(Fields(1, 1, 9, 0))},
        {"reserved layer 0", mpa_test::Header(Fields(3, 0, 9, 0))},
        {"reserved sampling frequency 3", mpa_test::Header(Fields(3, 1, 9, 3))},
        {"ten sync bits", {0xFF, 0xCB, 0x90, 0x64}},
        {"first byte not 0xFF", {0xFE, 0xFB, 0x90, 0x64}},
        {"three bytes", {0xFF, 0xFB, 0x90}},
    };
    for (const Case& c : cases)
    {
        AESHdr h;
        EXPECT_FALSE(h.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size()))) << c.name;
        EXPECT_FALSE(h.IsValid()) << c.name;
    }
    // A failed read leaves nothing of the frame read before.
    AESHdr h;
    const BYTE good[] = {0xFF, 0xFB, 0x90, 0x64};
    ASSERT_TRUE(h.Read(good, 4));
    // Reuses the free format row on a header that already holds a 417-byte frame; a stale size
    // here could make a caller skip data by mistake.
    EXPECT_FALSE(h.Read(cases[0].bytes.data(), 4));
    EXPECT_EQ(h.GetFrameSize(), 0u);
}

TEST(AESHdr, OnlyTheStreamFieldsMakeFramesDifferent)
{
    const FrameFields base;
    AESHdr a;
    const std::vector<BYTE> baseBytes = mpa_test::Header(base);
    ASSERT_TRUE(a.Read(baseBytes.data(), 4));
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(FrameFields&);
        bool different;
    };
    const Case cases[] = {
        {"bitrate", [](FrameFields& s) { s.bitrateIndex = 3; }, false},
        {"padding", [](FrameFields& s) { s.padding = 1; }, false},
        {"mode", [](FrameFields& s) { s.mode = 3; }, false},
        {"version", [](FrameFields& s) { s.version = 2; }, false},
        {"copyright", [](FrameFields& s) { s.copyright = 1; }, true},
        {"original", [](FrameFields& s) { s.original = 0; }, true},
        {"sampling frequency", [](FrameFields& s) { s.samplingFrequency = 1; }, true},
        {"protection", [](FrameFields& s) { s.protection = 0; }, true},
        {"layer", [](FrameFields& s) { s.layer = 2; }, true},
    };
    for (const Case& c : cases)
    {
        FrameFields s = base;
        c.change(s);
        const std::vector<BYTE> bytes = mpa_test::Header(s);
        AESHdr b;
        // A changed header must still be readable, or the comparison would test validity and not
        // the changed field.
        ASSERT_TRUE(b.Read(bytes.data(), 4)) << c.name;
        // Checked in both directions, since the answer must not depend on which header came first.
        EXPECT_EQ(a.IsDifferent(b), c.different) << c.name;
        EXPECT_EQ(b.IsDifferent(a), c.different) << c.name;
    }
    // A header that was never read differs from a valid one, whichever side it is on.
    AESHdr invalid;
    EXPECT_TRUE(a.IsDifferent(invalid));
    EXPECT_TRUE(invalid.IsDifferent(a));
}

// The memchr scan must find what the byte scan finds, leave the same position, and after a hit skip the same.
TEST(AESParser, FindsTheHitsAndPositionsOfTheByteScan)
{
    format_test::ExpectSameHitsAsTheByteScan<SPL_AES::AESParser>(
        7, 200, 300, 6,
        [](std::mt19937& rng, auto& data)
        {
            // Makes sync patterns common. A quarter of the bytes are 0xFF, and a third of the
            // others have their top three bits forced on, so about one neighbouring pair in seven
            // carries eleven sync bits; uniform bytes would give one in 2048.
            for (BYTE& b : data)
                b = rng() % 4 == 0 ? 0xFF : static_cast<BYTE>(rng() % 3 == 0 ? 0xE0 | rng() : rng());
        });
}

class FrameRecorder : public SPL_AES::AESStream
{
public:
    bool OnAESHdr(SPL::BaseEventParser<AESHdr>* event, UINT32* skip) override
    {
        positions.push_back(event->m_llPosition);
        // The base class still does the work and receives the skip pointer, so recording does not
        // change how the stream moves on.
        return AESStream::OnAESHdr(event, skip);
    }
    std::vector<LONGLONG> positions;
};

// The stream skips each frame whole: a sync inside a frame is never looked at, the junk between frames is.
TEST(AESStream, ResumesTheScanBehindTheFrame)
{
    std::vector<BYTE> bytes(10, 0);
    mpa_test::AppendFrames(bytes, FrameFields(), 2);
    const BYTE inner[] = {0xFF, 0xFB, 0x90, 0x64};
    // Plants a complete, readable header at offset 110, inside the first frame. If the scan went
    // on within the frame, 110 would show up among the positions.
    std::copy(inner, inner + 4, bytes.begin() + 10 + 100);
    bytes.insert(bytes.end(), 7, 0x11);
    mpa_test::AppendFrames(bytes, FrameFields(), 1);
    SPL::ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, FrameRecorder> p;
    p.Process(0, bytes.data(), static_cast<UINT32>(bytes.size()), 0, 0);
    // The frames are 417 bytes long: the first starts behind 10 zero bytes, the second at 427, and
    // the third at 851, after the 7 junk bytes that begin at 844.
    EXPECT_EQ(p.GetStream().positions, (std::vector<LONGLONG>{10, 10 + 417, 10 + 2 * 417 + 7}));
}
} // namespace
