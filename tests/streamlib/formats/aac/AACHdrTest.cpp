/*
 * Checks ADTS reading at three levels: the fields and derived values of one header, the sync scan,
 * and a byte stream cut into frames. The stream test feeds chunks with their positions to an
 * in-place processor, whose stream calls a Recorder that has to be subscribed before the first
 * Process. What it recorded is then compared with the positions and lengths noted while the data
 * was built.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AACTestFrames.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/aac/AACHdr.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACParserConsumer.h"
#include "streamlib/formats/aac/AACStream.h"

namespace
{
using namespace SPL_AAC;
using aac_test::Adts;
using aac_test::AdtsFrame;

// Fields are compared only in rows that should parse, so the zeros in refused rows are fillers.
// Durations are in 100 ns units and truncated: 1024 samples at 44100 Hz give 10240000000 / 44100 =
// 232199.
TEST(AACHdr, ReadsTheFieldsAndDerivesRateChannelsAndDuration)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
        unsigned profile, sfi, channelConfiguration, length, rate, channels;
        // Truncation comes before the multiplication: four blocks at 48 kHz last 4 * 213333 =
        // 853332, while dividing all 4096 samples at once would give 853333.
        long long duration;
    };
    const Case cases[] = {
        {"lc 44.1 kHz stereo", {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC}, true, 1, 4, 2, 16, 44100, 2, 232199},
        {"48 kHz", AdtsFrame({1, 3, 2, 64}), true, 1, 3, 2, 64, 48000, 2, 213333},
        {"four raw data blocks", AdtsFrame({1, 3, 2, 64, 3}), true, 1, 3, 2, 64, 48000, 2, 4 * 213333},
        {"main 8 kHz mono", AdtsFrame({0, 11, 1, 30}), true, 0, 11, 1, 30, 8000, 1, 1280000},
        {"index 12 reads 96000, not 7350", AdtsFrame({1, 12, 1, 30}), true, 1, 12, 1, 30, 96000, 1, 106666},
        {"index 15 reads 96000", AdtsFrame({1, 15, 1, 30}), true, 1, 15, 1, 30, 96000, 1, 106666},
        {"channel configuration 7 counts 2", AdtsFrame({1, 3, 7, 64}), true, 1, 3, 7, 64, 48000, 2, 213333},
        {"channel configuration 0 counts 0", AdtsFrame({1, 3, 0, 64}), true, 1, 3, 0, 64, 48000, 0, 213333},
        {"layer 1", AdtsFrame({1, 3, 2, 64, 0, 1}), false, 0, 0, 0, 0, 0, 0, 0},
        {"frame length 0", {0xFF, 0xF1, 0x50, 0x80, 0x00, 0x1F, 0xFC}, false, 0, 0, 0, 0, 0, 0, 0},
        {"no sync", {0xFF, 0xE1, 0x50, 0x80, 0x02, 0x1F, 0xFC}, false, 0, 0, 0, 0, 0, 0, 0},
        {"six bytes", {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F}, false, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AACHdr hdr;
        ASSERT_EQ(hdr.Read(c.bytes.data(), static_cast<UINT32>(c.bytes.size())), c.ok);
        EXPECT_EQ(hdr.IsValid(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(hdr.profile, c.profile);
        EXPECT_EQ(hdr.sampling_frequency_index, c.sfi);
        EXPECT_EQ(hdr.channel_configuration, c.channelConfiguration);
        EXPECT_EQ(hdr.aac_frame_length, c.length);
        EXPECT_EQ(hdr.m_dwSamplingRate, c.rate);
        EXPECT_EQ(hdr.m_bChannels, c.channels);
        EXPECT_EQ(hdr.m_rtFrameDuration, c.duration);
    }
    // The first case field by field.
    AACHdr hdr;
    // Byte 2, 0x50, is binary 01 0100 0 0: profile 1, then rate index 4. The length takes two bits
    // of byte 3, all of byte 4 and three bits of byte 5: 0 + (0x02 << 3) + (0x1F >> 5) = 16.
    const std::uint8_t bytes[] = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC};
    ASSERT_TRUE(hdr.Read(bytes, sizeof(bytes)));
    EXPECT_EQ(hdr.ID, 0u);
    EXPECT_EQ(hdr.protection_absent, 1);
    EXPECT_EQ(hdr.adts_buffer_fullness, 0x7FF);
    EXPECT_EQ(hdr.number_of_raw_data_blocks_in_frame, 0u);
}

TEST(AACHdr, DiffersOnRateChannelsOrInvalidityAndFillsIndexesFromRate)
{
    AACHdr a, b;
    const auto fa = AdtsFrame({1, 3, 2, 64});
    const auto fb = AdtsFrame({0, 3, 2, 100}); // other profile and length: not a difference
    // Seven bytes of a 64-byte frame are enough, as Read needs the header and not the payload.
    ASSERT_TRUE(a.Read(fa.data(), 7));
    ASSERT_TRUE(b.Read(fb.data(), 7));
    EXPECT_FALSE(a.IsDifferent(b));
    const auto fc = AdtsFrame({1, 4, 2, 64});
    ASSERT_TRUE(b.Read(fc.data(), 7));
    EXPECT_TRUE(a.IsDifferent(b));
    const auto fd = AdtsFrame({1, 3, 1, 64});
    ASSERT_TRUE(b.Read(fd.data(), 7));
    EXPECT_TRUE(a.IsDifferent(b));
    AACHdr invalid;
    EXPECT_TRUE(a.IsDifferent(invalid));
    EXPECT_TRUE(invalid.IsDifferent(a));

    AACHdr filled;
    filled.m_dwSamplingRate = 22050;
    filled.m_bChannels = 6;
    filled.sampling_frequency_index = 9;
    filled.SetIndexesFromRate();
    EXPECT_EQ(filled.sampling_frequency_index, 7);
    EXPECT_EQ(filled.channel_configuration, 6);
    filled.m_dwSamplingRate = 7350; // no ADTS rate: the index stays
    // The 7 expected here is left over from the call above, so the order of the two calls matters.
    filled.SetIndexesFromRate();
    EXPECT_EQ(filled.sampling_frequency_index, 7);
}

// Random bytes of which a third are the sync's first byte; skips up to 40 bytes, sometimes past the chunk.
template <class Fast> void ExpectSameHitsAsTheByteScan(BYTE first)
{
    format_test::ExpectSameHitsAsTheByteScan<Fast>(7, 200, 300, 40,
                                                   [first](std::mt19937& random, auto& data)
                                                   {
                                                       // Uniform bytes would hit the first sync byte about
                                                       // once in 256. Forcing it in a third of the draws
                                                       // makes true syncs, near misses and runs of that
                                                       // byte frequent.
                                                       for (BYTE& b : data)
                                                           b = random() % 3 == 0 ? first : static_cast<BYTE>(random());
                                                   });
}

TEST(AACParser, SyncScansFindWhatTheByteScanFinds)
{
    ExpectSameHitsAsTheByteScan<AACParser>(0xFF);
    ExpectSameHitsAsTheByteScan<AACLatmParser>(0x56);
    // The advance past a hit and the tail the scans leave.
    EXPECT_EQ(AACParser().GetAdvance(), 4u);
    EXPECT_EQ(AACParser().GetMinimumTail(), 10u);
    EXPECT_EQ(AACLatmParser().GetAdvance(), 2u);
    EXPECT_EQ(AACLatmParser().GetMinimumTail(), 6u);
    // The ADTS sync is twelve set bits, so the high nibble of the second byte must be F; 0xE9
    // misses one bit.
    EXPECT_TRUE(AACParser::IsSyncAt(std::vector<BYTE>{0xFF, 0xF9}.data()));
    EXPECT_FALSE(AACParser::IsSyncAt(std::vector<BYTE>{0xFF, 0xE9}.data()));
    // The LOAS sync is eleven bits, 0x2B7: 0x56 and then three set bits. 0xE0 has them, 0xC0 has
    // only two.
    EXPECT_TRUE(AACLatmParser::IsSyncAt(std::vector<BYTE>{0x56, 0xE0}.data()));
    EXPECT_FALSE(AACLatmParser::IsSyncAt(std::vector<BYTE>{0x56, 0xC0}.data()));
}

// Keeps the position and frame length of each notification as plain values, to be compared after
// Process has returned. The casts hold only for an AACStream whose event carries an AACHdr, so it
// must not be subscribed to another stream type.
struct Recorder : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<AACStream*>(source);
        EXPECT_EQ(stream->GetState(), E_AACStreamState::Header);
        auto* event = static_cast<SPL::BaseEventParser<AACHdr>*>(stream->GetEvent());
        frames.push_back({event->m_llPosition, event->GetHeader()->aac_frame_length});
    }
    std::vector<std::pair<LONGLONG, unsigned>> frames;
};

TEST(AACStream, SkipsEachFrameWholeAndResynchronisesAfterGarbage)
{
    // Three frames, garbage holding a false sync, two more frames; a false sync inside a frame is never seen.
    std::vector<BYTE> data;
    std::vector<std::pair<LONGLONG, unsigned>> expected;
    auto add = [&](unsigned length)
    {
        expected.push_back({static_cast<LONGLONG>(data.size()), length});
        auto frame = AdtsFrame({1, 3, 2, length});
        // Counting from the end puts the pair at offsets 9 and 10 in the shortest frame, 17 bytes.
        // A length under 15 would overwrite the header itself.
        frame[length - 8] = 0xFF; // a sync-like pair inside the payload
        frame[length - 7] = 0xF1;
        aac_test::Append(data, frame);
    };
    add(40);
    add(90);
    add(17);
    aac_test::Append(data, {0x12, 0xFF, 0xF1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34}); // layer 0, length 0: no frame
    // The garbage fills 147 to 155, so this frame must be found at 156 and the next at 206.
    add(50);
    add(64);
    data.resize(data.size() + 16, 0);

    // 0 means the whole buffer in one call. With 1 no call holds a whole header, so the processor
    // has to join bytes across calls.
    for (UINT32 chunk : {0u, 1u, 7u, 64u})
    {
        SCOPED_TRACE(chunk);
        SPL::ParserProcessorInPlace<AACParser, AACParserConsumer, AACStream> processor;
        Recorder recorder;
        processor.GetStream().Subscribe(&recorder);
        const UINT32 step = chunk == 0 ? static_cast<UINT32>(data.size()) : chunk;
        for (UINT32 at = 0; at < data.size(); at += step)
            processor.Process(at, data.data() + at, std::min<UINT32>(step, static_cast<UINT32>(data.size()) - at), 0,
                              0);
        EXPECT_EQ(recorder.frames, expected);
    }
}
} // namespace
