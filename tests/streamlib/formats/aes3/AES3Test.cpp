/*
 * Checks how the 4-byte header of an AES3 payload is read, how a descriptor confirms the format
 * over a run of payloads, and how a stream turns payload starts into events. The first tests feed
 * hand-made bytes straight to the header and the descriptor. The later ones subscribe a listener
 * to the stream before calling Process, so that it sees every event. The last test drives stream
 * and descriptor side by side over payloads taken out by ffmpeg and compares them with what
 * ffprobe reports. Durations count units of 100 ns.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../lpcm/PesPayloads.h"
#include "streamlib/formats/FormatTestSupport.h"
#include "streamlib/formats/aes3/AES3Hdr.h"
#include "streamlib/formats/aes3/AES3Stream.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"

namespace
{
using namespace SPL_AES3;
using namespace kolbrin_test;

// The header packs 16 bits of size, 2 of channel code, 8 of identification, 2 of bits code and 4
// alignment bits. 05 A0 20 10 gives 0x05A0 = 1440 bytes, code 0 for 2 channels, identification
// 0x80 and code 1 for 20 bits.
TEST(AES3Hdr, ReadsTheDataHeader)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool ok;
        unsigned size, channels, identification, bits;
        long long duration;
    };
    // Each sample takes 4 bits more than its depth: 1440 x 8 / (2 x 24) = 240 samples per channel,
    // or 5 ms at 48 kHz. The expected durations are multiples of 16, so 5120 bytes give 16 x 13333
    // = 213328, not 213333.
    const Case cases[] = {
        {"stereo 20 bits", {0x05, 0xA0, 0x20, 0x10}, true, 1440, 2, 0x80, 20, 50000},
        {"stereo 16 bits", {0x14, 0x00, 0x00, 0x00}, true, 5120, 2, 0x00, 16, 213328},
        {"8 channels 24 bits", {0x1E, 0x00, 0xC0, 0x60}, true, 7680, 8, 0x01, 24, 57136},
        {"alignment bits set", {0x05, 0xA0, 0x20, 0x11}, false, 0, 0, 0, 0, 0},
        {"bits code 3", {0x05, 0xA0, 0x20, 0x30}, false, 0, 0, 0, 0, 0},
        {"no audio", {0x00, 0x00, 0x20, 0x10}, false, 0, 0, 0, 0, 0},
        {"three bytes", {0x05, 0xA0, 0x20}, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AES3Hdr hdr;
        // The temporary copy is freed at the end of this statement, so the checks below can rely
        // only on values held in the header.
        ASSERT_EQ(hdr.Read(format_test::ExactCopy(c.bytes).get(), format_test::Size(c.bytes)), c.ok);
        EXPECT_EQ(hdr.IsValid(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(hdr.audio_packet_size, c.size);
        EXPECT_EQ(hdr.m_bChannels, c.channels);
        EXPECT_EQ(hdr.channel_identification, c.identification);
        EXPECT_EQ(hdr.m_bBitsPerSample, c.bits);
        EXPECT_EQ(hdr.m_rtDuration, c.duration);
    }
}

TEST(AES3StreamDescriptor, ConfirmsOnTheSecondMatchingPayloadAndRestartsOnAChange)
{
    const BYTE stereo[] = {0x05, 0xA0, 0x20, 0x10};
    const BYTE longer[] = {0x07, 0x80, 0x20, 0x10}; // another size, the same format
    // 0x60 has channel code 1 in its top two bits, which stands for 4 channels; size and depth
    // equal those of stereo.
    const BYTE quad[] = {0x05, 0xA0, 0x60, 0x10};
    const BYTE bad[] = {0x05, 0xA0, 0x20, 0x11};
    AES3StreamDescriptor d;
    EXPECT_FALSE(d.Detect(stereo, 4, true));
    EXPECT_FALSE(d.IsConfirmed());
    // The size may differ (1920 against 1440 bytes) without breaking the run, since payloads of
    // one stream vary in length.
    EXPECT_TRUE(d.Detect(longer, 4, true));
    EXPECT_TRUE(d.IsConfirmed());
    EXPECT_TRUE(d.IsDetected());
    // A change of channel count starts a new run.
    EXPECT_FALSE(d.Detect(quad, 4, false));
    // The payload that breaks a run counts as the first of the next one, so the count is 1 and not
    // 0.
    EXPECT_EQ(d.m_dwCount, 1u);
    EXPECT_EQ(d.m_Hdr.m_bChannels, 4);
    EXPECT_TRUE(d.Detect(quad, 4, false));
    // A payload whose header fails clears run and flag.
    EXPECT_FALSE(d.Detect(bad, 4, true));
    EXPECT_EQ(d.m_dwCount, 0u);
    EXPECT_FALSE(d.IsDetected());

    // Copies take the header, not the run.
    EXPECT_FALSE(d.Detect(stereo, 4, true));
    EXPECT_TRUE(d.Detect(stereo, 4, true));
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<AES3StreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_EQ(copy->m_dwCount, 0u);
    EXPECT_EQ(copy->m_Hdr.audio_packet_size, 1440);
    d.Reset();
    EXPECT_EQ(d.m_dwCount, 0u);
    EXPECT_FALSE(d.IsDetected());
}

TEST(AES3StreamDescriptor, CheckFrameReadsBehindFourBytesAndNeedsEight)
{
    const auto bytes = format_test::ExactCopy({0x47, 0x01, 0x00, 0x10, 0x05, 0xA0, 0x20, 0x10});
    EXPECT_TRUE(AES3StreamDescriptor::CheckFrame(bytes.get(), 8));
    // Six bytes hold two of the header: no header, and nothing read past them.
    EXPECT_FALSE(AES3StreamDescriptor::CheckFrame(bytes.get(), 6));
    // Seven bytes leave three behind the four skipped ones, one short of a header.
    EXPECT_FALSE(AES3StreamDescriptor::CheckFrame(bytes.get(), 7));
    EXPECT_FALSE(AES3StreamDescriptor::CheckFrame(bytes.get(), 0));
}

struct Events : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<AES3Stream*>(source);
        EXPECT_EQ(stream->GetState(), E_AES3StreamState::Header);
        auto* event = static_cast<SPL::BaseEventParser<AES3Hdr>*>(stream->GetEvent());
        EXPECT_EQ(event->m_bUnitStart, 0);
        // The header is copied by value, so a test can still look at it after Process has
        // returned.
        hdr = *event->GetHeader();
        pos.push_back(event->m_llPosition);
    }
    AES3Hdr hdr;
    std::vector<LONGLONG> pos;
};

TEST(AES3Stream, OneEventPerPayloadStartWhoseHeaderReads)
{
    const BYTE payload[] = {0x05, 0xA0, 0x20, 0x10, 0x11, 0x22};
    const BYTE bad[] = {0x05, 0xA0, 0x20, 0x11, 0x11, 0x22};
    AES3Stream stream;
    Events events;
    stream.Subscribe(&events);
    EXPECT_TRUE(stream.Process(10, payload, sizeof(payload), 0, 1));
    // The last argument marks a payload start. Without it the same good bytes give no event, as do
    // a start with three bytes and one whose alignment bits are set; just position 10 is recorded.
    EXPECT_FALSE(stream.Process(20, payload, sizeof(payload), 0, 0));
    EXPECT_FALSE(stream.Process(30, payload, 3, 0, 1));
    EXPECT_FALSE(stream.Process(40, bad, sizeof(bad), 0, 1));
    EXPECT_EQ(events.pos, std::vector<LONGLONG>{10});
}

// SMPTE 302M in a transport stream: ffmpeg writes the payloads back to back, each with its 4-byte header.
TEST(AES3Stream, PayloadsOfAGeneratedStreamReadAsFfprobeSays)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_s302m.ts");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    const ProbeAudio audio = ProbeFirstAudio(path);
    ASSERT_EQ(audio.codec, "s302m");
    const std::vector<std::uint8_t> bytes = AudioPacketsByFfmpeg(path);
    const std::vector<PayloadChunk> payloads = SplitByProbeSizes(bytes, ReadProbePackets(path), audio.index);
    // With more than two payloads the loop sees both the unconfirmed first one and confirmed later
    // ones.
    ASSERT_GT(payloads.size(), 2u);
    AES3Stream stream;
    Events events;
    stream.Subscribe(&events);
    AES3StreamDescriptor descriptor;
    LONGLONG duration = 0;
    for (size_t i = 0; i < payloads.size(); ++i)
    {
        const PayloadChunk& p = payloads[i];
        ASSERT_TRUE(stream.Process(p.pos, p.data, p.size, 0, 1));
        // The size field counts the audio data without the 4-byte header in front of it.
        EXPECT_EQ(events.hdr.audio_packet_size, p.size - AES3Hdr::HEADER_SIZE);
        EXPECT_EQ(events.hdr.m_bChannels, audio.channels);
        EXPECT_EQ(events.hdr.m_bBitsPerSample, audio.bits);
        EXPECT_EQ(descriptor.Detect(p.data, p.size, true), i > 0);
        // The sum must come within 1 percent (20 ms) of 2 s, which leaves room for the rounding of
        // each payload's duration.
        duration += events.hdr.m_rtDuration;
    }
    EXPECT_EQ(AES3Hdr::SAMPLING_RATE, static_cast<UINT32>(audio.sampleRate));
    EXPECT_EQ(events.pos.size(), payloads.size());
    // 2 s of audio.
    EXPECT_NEAR(static_cast<double>(duration), 2e7, 2e5);
}
} // namespace
