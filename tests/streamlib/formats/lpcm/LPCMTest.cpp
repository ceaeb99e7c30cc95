/*
 * Checks how the 6-byte DVD and 4-byte Blu-ray LPCM headers are decoded, judged and turned into
 * stream events. The header tests push tables of raw bytes through Read and compare the derived
 * values. The stream tests subscribe an Events recorder to an LPCMStream, feed payloads to Process
 * and then inspect what the recorder copied. The last two tests cut payloads out of generated
 * files with the PesPayloads helpers and hold the headers against ffprobe's figures. A stream
 * starts in the DVD form, so SetHDMV(true) has to precede Blu-ray payloads.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "PesPayloads.h"
#include "streamlib/formats/FormatTestSupport.h"
#include "streamlib/formats/lpcm/LPCMHDMVHdr.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"
#include "streamlib/formats/lpcm/LPCMStream.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"

namespace
{
using namespace SPL_LPCM;
using namespace kolbrin_test;
using format_test::ExactCopy;
using format_test::Size;

// Byte 4 packs the format: two bits of quantization, two of sampling frequency, a bit the cases
// leave clear, and the channel count less one. In the 5.1 case 0x45 is 01 00 0 101, which gives 20
// bits, 48 kHz and 5 + 1 = 6 channels.
TEST(LPCMHdr, ReadsTheDvdHeaderAndJudgesItsPlausibility)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool ok;
        // Kept apart from ok because a header can decode fully and still be implausible; a refused
        // header must be implausible too.
        bool plausible;
        // Duration is in 100 ns units and comes from byte 0, the number of frames of 1/600 s. One
        // frame is cut to 16666 before multiplying, so 7 frames give 116662, where rounding at the
        // end would give 116666.
        unsigned channels, rate, bits, duration;
    };
    // The 96 kHz cases bracket a bit rate ceiling: 4 channels of 16 bits make 6,144,000 bit/s and
    // pass, while 3 channels of 24 bits make 6,912,000 and fail. The rows with an unreadable
    // header carry zeros that are not compared.
    const Case cases[] = {
        {"16-bit 48 kHz stereo", {0x07, 0x00, 0x04, 0x00, 0x01, 0x80}, true, true, 2, 48000, 16, 116662},
        {"24-bit 96 kHz stereo", {0x02, 0x00, 0x04, 0x00, 0x91, 0x80}, true, true, 2, 96000, 24, 33332},
        {"20-bit 48 kHz 5.1", {0x01, 0x00, 0x10, 0x1F, 0x45, 0x80}, true, true, 6, 48000, 20, 16666},
        {"96 kHz, 4 channels of 16 bits", {0x01, 0x00, 0x04, 0x00, 0x13, 0x80}, true, true, 4, 96000, 16, 16666},
        {"96 kHz, 4 channels of 20 bits", {0x01, 0x00, 0x04, 0x00, 0x53, 0x80}, true, false, 4, 96000, 20, 16666},
        {"96 kHz, 3 channels of 20 bits", {0x01, 0x00, 0x04, 0x00, 0x52, 0x80}, true, true, 3, 96000, 20, 16666},
        {"96 kHz, 3 channels of 24 bits", {0x01, 0x00, 0x04, 0x00, 0x92, 0x80}, true, false, 3, 96000, 24, 16666},
        {"96 kHz, 5 channels", {0x01, 0x00, 0x04, 0x00, 0x14, 0x80}, true, false, 5, 96000, 16, 16666},
        {"pointer below 4", {0x01, 0x00, 0x03, 0x00, 0x01, 0x80}, true, false, 2, 48000, 16, 16666},
        // 16 bits stereo: 502 sample groups of 4 bytes, the pointer below 2008.
        {"pointer at the limit", {0x01, 0x07, 0xD8, 0x00, 0x01, 0x80}, true, false, 2, 48000, 16, 16666},
        {"pointer below the limit", {0x01, 0x07, 0xD7, 0x00, 0x01, 0x80}, true, true, 2, 48000, 16, 16666},
        {"quantization 3", {0x07, 0x00, 0x04, 0x00, 0xC1, 0x80}, false, false, 0, 0, 0, 0},
        {"sampling frequency 2", {0x07, 0x00, 0x04, 0x00, 0x21, 0x80}, false, false, 0, 0, 0, 0},
        {"sampling frequency 3", {0x07, 0x00, 0x04, 0x00, 0x31, 0x80}, false, false, 0, 0, 0, 0},
        {"reserved bit set", {0x07, 0x00, 0x04, 0x20, 0x01, 0x80}, false, false, 0, 0, 0, 0},
        {"five bytes", {0x07, 0x00, 0x04, 0x00, 0x01}, false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LPCMHdr hdr;
        // The copy made here lasts only to the end of the statement, so the checks below rest on
        // values the header took out of the buffer.
        ASSERT_EQ(hdr.Read(ExactCopy(c.bytes).get(), Size(c.bytes)), c.ok);
        EXPECT_EQ(hdr.IsValid(), c.ok);
        EXPECT_EQ(hdr.IsPlausible(), c.plausible);
        // After a refused read only the two verdicts above count; the fields are not looked at.
        if (!c.ok)
            continue;
        EXPECT_EQ(hdr.m_bChannels, c.channels);
        EXPECT_EQ(hdr.m_dwSamplingRate, c.rate);
        EXPECT_EQ(hdr.m_dwBitsPerSample, c.bits);
        EXPECT_EQ(hdr.m_dwDuration, c.duration);
    }
    LPCMHdr a, b;
    const BYTE first[] = {0x07, 0x00, 0x04, 0x00, 0x01, 0x80};
    // Differs from the first header in frame count (3), pointer (0x0100 = 256), frame number (0x1E
    // = 30) and dynamic range, but byte 4 is the same, and that is where rate, sample size and
    // channels are held.
    const BYTE second[] = {0x03, 0x01, 0x00, 0x1E, 0x01, 0x00}; // other frame fields, same format
    const BYTE other[] = {0x07, 0x00, 0x04, 0x00, 0x11, 0x80};
    ASSERT_TRUE(a.Read(first, 6));
    EXPECT_EQ(a.first_access_unit_pointer, 4);
    EXPECT_EQ(a.dynamic_range_control, 0x80);
    ASSERT_TRUE(b.Read(second, 6));
    EXPECT_EQ(b.audio_frame_number, 30);
    EXPECT_TRUE(a.IsSameFormat(b));
    // Reads over the earlier contents of b. 0x11 instead of 0x01 changes only the frequency code,
    // from 48 to 96 kHz, which is enough to make the formats differ.
    ASSERT_TRUE(b.Read(other, 6));
    EXPECT_FALSE(a.IsSameFormat(b));
    // A header that was never read matches no valid one, so the first header of a stream counts as
    // a new format.
    EXPECT_FALSE(a.IsSameFormat(LPCMHdr()));
}

// Bytes 0 and 1 hold the payload size, byte 2 the channel assignment and frequency code, and the
// top two bits of byte 3 the sample size. The first case has 0x05A0 = 1440 bytes; at 2 channels x
// 2 bytes x 48000 Hz that lasts 7.5 ms, or 75000 units of 100 ns.
TEST(LPCMHDMVHdr, ReadsTheBluRayHeader)
{
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool ok;
        // The assignment is a code and not a count: code 1 is mono but is carried as two channels,
        // code 9 gives 6 channels and code 11 gives 8. Size and duration follow the coded
        // channels.
        unsigned payload, assignment, channels, rate, bits;
        long long duration;
    };
    const Case cases[] = {
        {"stereo 48 kHz 16 bits", {0x05, 0xA0, 0x31, 0x40}, true, 1440, 3, 2, 48000, 16, 75000},
        {"mono is two coded channels", {0x03, 0xC0, 0x11, 0x40}, true, 960, 1, 2, 48000, 16, 50000},
        {"5.1 96 kHz 24 bits", {0x10, 0xE0, 0x94, 0xC0}, true, 4320, 9, 6, 96000, 24, 25000},
        {"7.1 192 kHz 20 bits", {0x1E, 0x00, 0xB5, 0x80}, true, 7680, 11, 8, 192000, 20, 20000},
        {"4 channels, start flag", {0x02, 0x80, 0x41, 0x60}, true, 640, 4, 4, 48000, 16, 16666},
        {"channel assignment 0", {0x05, 0xA0, 0x01, 0x40}, false, 0, 0, 0, 0, 0, 0},
        {"channel assignment 12", {0x05, 0xA0, 0xC1, 0x40}, false, 0, 0, 0, 0, 0, 0},
        {"sampling frequency 2", {0x05, 0xA0, 0x32, 0x40}, false, 0, 0, 0, 0, 0, 0},
        {"bits code 0", {0x05, 0xA0, 0x31, 0x00}, false, 0, 0, 0, 0, 0, 0},
        {"three bytes", {0x05, 0xA0, 0x31}, false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LPCMHDMVHdr hdr;
        ASSERT_EQ(hdr.Read(ExactCopy(c.bytes).get(), Size(c.bytes)), c.ok);
        EXPECT_EQ(hdr.IsValid(), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(hdr.audio_data_payload_size, c.payload);
        EXPECT_EQ(hdr.channel_assignment, c.assignment);
        EXPECT_EQ(hdr.m_bChannels, c.channels);
        EXPECT_EQ(hdr.m_dwSamplingRate, c.rate);
        EXPECT_EQ(hdr.m_bBitsPerSample, c.bits);
        EXPECT_EQ(hdr.m_rtDuration, c.duration);
    }
}

// Copies what a notification offers, so that a test can inspect it after Process has returned.
// States and positions pile up over the whole run, while the headers and the discontinuity flag
// show only the latest event that set them.
struct Events : SPL::BaseNotify
{
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The cast is unchecked, so this recorder may be subscribed to an LPCMStream only.
        auto* stream = static_cast<LPCMStream*>(source);
        states.push_back(stream->GetState());
        SPL::BaseEvent* event = stream->GetEvent();
        pos.push_back(event->m_llPosition);
        EXPECT_EQ(event->m_bUnitStart, 1);
        // The header type of the event tells the two forms apart. The header of the other form
        // keeps its former value, so a test should look only at the one it expects.
        if (auto* dvd = dynamic_cast<SPL::BaseEventParser<LPCMHdr>*>(event))
            dvdHdr = *dvd->GetHeader();
        if (auto* bd = dynamic_cast<SPL::BaseEventParser<LPCMHDMVHdr>*>(event))
            hdmvHdr = *bd->GetHeader();
        discontinuity = event->m_bDiscontinuity;
    }
    std::vector<E_LPCMStreamState> states;
    std::vector<LONGLONG> pos;
    LPCMHdr dvdHdr;
    LPCMHDMVHdr hdmvHdr;
    BYTE discontinuity = 0;
};

// The last two arguments of Process are the discontinuity flag and the payload start flag. One
// stream is used throughout, which lets the position list prove both that events came and that the
// refused calls added none.
TEST(LPCMStream, OneEventPerPayloadStartInTheConfiguredForm)
{
    const BYTE dvd[] = {0x07, 0x00, 0x04, 0x00, 0x01, 0x80, 0x12, 0x34};
    const BYTE bd[] = {0x05, 0xA0, 0x31, 0x40, 0x12, 0x34};
    LPCMStream stream;
    Events events;
    stream.Subscribe(&events);
    EXPECT_FALSE(stream.IsHDMV());
    EXPECT_TRUE(stream.Process(100, dvd, sizeof(dvd), 1, 1));
    EXPECT_EQ(events.dvdHdr.m_bChannels, 2);
    EXPECT_EQ(events.discontinuity, 1);
    // A continuation, a short chunk, a header that does not read: no event.
    EXPECT_FALSE(stream.Process(200, dvd, sizeof(dvd), 0, 0));
    EXPECT_FALSE(stream.Process(200, dvd, 3, 0, 1));
    // Five bytes is one short of the DVD header, so this covers the boundary that the 3-byte chunk
    // does not reach.
    EXPECT_FALSE(stream.Process(200, dvd, 5, 0, 1));
    const BYTE bad[] = {0x07, 0x00, 0x04, 0x00, 0xC1, 0x80};
    EXPECT_FALSE(stream.Process(200, bad, sizeof(bad), 0, 1));
    EXPECT_EQ(events.pos, std::vector<LONGLONG>{100});

    // Switches the same stream over. The 6-byte Blu-ray chunk is then read with its 4-byte header,
    // and the two bytes left over are sample data.
    stream.SetHDMV(true);
    EXPECT_TRUE(stream.Process(300, bd, sizeof(bd), 0, 1));
    EXPECT_EQ(events.hdmvHdr.audio_data_payload_size, 1440);
    EXPECT_EQ(events.discontinuity, 0);
    EXPECT_EQ(events.states,
              (std::vector<E_LPCMStreamState>{E_LPCMStreamState::Header, E_LPCMStreamState::HDMVHeader}));
    EXPECT_EQ(events.pos, (std::vector<LONGLONG>{100, 300}));
    // Payloads are handled whole in each call, so nothing is carried over to the next one.
    EXPECT_EQ(stream.GetProcessed(), 0u);
    EXPECT_EQ(stream.GetUnconsumed(), 0u);

    // Events from a consumer: only DVD headers are taken.
    LPCMHdr hdr;
    ASSERT_TRUE(hdr.Read(dvd, sizeof(dvd)));
    // OnEvent is tried with a ready-made event in place of raw bytes. The DVD header is taken
    // although the stream is still set to HDMV.
    SPL::BaseEventParser<LPCMHdr> event(&hdr);
    event.Set(400, dvd, sizeof(dvd), 0);
    event.m_bUnitStart = 1;
    SPL::SkipInfo info;
    EXPECT_TRUE(stream.OnEvent(&event, &info));
    SPL::BaseEvent plain;
    EXPECT_FALSE(stream.OnEvent(&plain, &info));
    // Positions 100, 300 and the accepted event make three; the plain event was refused without a
    // notification.
    EXPECT_EQ(events.pos.size(), 3u);
}

TEST(LPCMStreamDescriptor, CopiesCarryBothHeaders)
{
    LPCMStreamDescriptor d;
    const BYTE dvd[] = {0x07, 0x00, 0x04, 0x00, 0x01, 0x80};
    const BYTE bd[] = {0x05, 0xA0, 0x31, 0x40};
    ASSERT_TRUE(d.m_Hdr.Read(dvd, sizeof(dvd)));
    ASSERT_TRUE(d.m_HDMVHdr.Read(bd, sizeof(bd)));
    d.SetDetected(true);
    // Clone hands over a raw pointer that the caller must delete, hence the unique_ptr. The cast
    // below proves that the copy has the derived type and was not cut down to the base.
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    auto* copy = dynamic_cast<LPCMStreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsDetected());
    EXPECT_TRUE(copy->m_Hdr.IsSameFormat(d.m_Hdr));
    EXPECT_EQ(copy->m_HDMVHdr.m_rtDuration, 75000);
}

// DVD LPCM in program streams: one header per PES packet, after the sub-stream id.
TEST(LPCMStream, DvdPayloadsOfGeneratedStreamsReadAsFfprobeSays)
{
    // Expected values come from ffprobe, so the test is skipped without it. A file that was not
    // generated is passed over, and the test is skipped as a whole only if none was checked.
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    int checked = 0;
    for (const char* name : {"vob_mpeg2_lpcm16_stereo.vob", "vob_mpeg2_lpcm24_96k.vob", "vob_mpeg2_lpcm_6ch.vob",
                             "vob_mpeg2_ac3_lpcm_dvdsub.vob"})
    {
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const ProbeAudio audio = ProbeFirstAudio(path);
        int index = audio.index;
        ProbeAudio lpcm = audio;
        // When the first audio stream is not LPCM, index and format are taken from the pcm_dvd
        // entry instead. The sample size is then set by hand to 16.
        if (audio.codec != "pcm_dvd")
        {
            // The AC-3 stream comes first in the stream with subtitles.
            for (const ProbeStream& s : ReadProbeStreams(path))
                if (s.codec_name == "pcm_dvd")
                {
                    index = s.index;
                    lpcm.sampleRate = s.sample_rate;
                    lpcm.channels = s.channels;
                    lpcm.bits = 16;
                }
        }
        const std::vector<std::uint8_t> file = ReadFile(path);
        const std::vector<ProbePacket> packets = ReadProbePackets(path);
        std::uint8_t subStreamId = 0;
        // The chunks point into file, which must stay alive and unchanged while they are used.
        const std::vector<PayloadChunk> payloads = PrivateStreamPayloads(file, packets, index, &subStreamId);
        ASSERT_FALSE(payloads.empty());
        EXPECT_EQ(subStreamId, 0xA0);

        LPCMStream stream;
        Events events;
        stream.Subscribe(&events);
        LPCMHdr first;
        for (const PayloadChunk& p : payloads)
        {
            // Each chunk begins right behind the sub-stream id, at the LPCM header, so it is
            // passed as a payload start.
            ASSERT_TRUE(stream.Process(p.pos, p.data, p.size, 0, 1));
            const LPCMHdr& hdr = events.dvdHdr;
            ASSERT_TRUE(hdr.IsPlausible());
            EXPECT_EQ(hdr.m_dwSamplingRate, static_cast<UINT32>(lpcm.sampleRate));
            EXPECT_EQ(hdr.m_bChannels, lpcm.channels);
            EXPECT_EQ(hdr.m_dwBitsPerSample, static_cast<UINT32>(lpcm.bits));
            // The first header becomes the reference for the rest of the file, so a format change
            // between payloads would fail here.
            if (!first.IsValid())
                first = hdr;
            EXPECT_TRUE(hdr.IsSameFormat(first));
            // A continuation of the same payload gives nothing.
            EXPECT_FALSE(stream.Process(p.pos + 6, p.data + 6, p.size - 6, 0, 0));
        }
        // Equal counts show that the continuation calls in the loop added no events.
        EXPECT_EQ(events.pos.size(), payloads.size());
        EXPECT_EQ(events.pos.front(), payloads.front().pos);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no DVD LPCM stream generated";
}

// Blu-ray LPCM in an M2TS: ffmpeg writes the payloads back to back, each with its 4-byte header.
TEST(LPCMStream, BluRayPayloadsOfAGeneratedStreamReadAsFfprobeSays)
{
    KOLBRIN_STREAM_OR_SKIP(path, "m2ts_h264_lpcm.m2ts");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    const ProbeAudio audio = ProbeFirstAudio(path);
    ASSERT_EQ(audio.codec, "pcm_bluray");
    const std::vector<std::uint8_t> bytes = AudioPacketsByFfmpeg(path);
    const std::vector<PayloadChunk> payloads = SplitByProbeSizes(bytes, ReadProbePackets(path), audio.index);
    // Also catches a failed ffmpeg run or packet sizes that do not add up, since both end in an
    // empty list.
    ASSERT_FALSE(payloads.empty());
    LPCMStream stream;
    stream.SetHDMV(true);
    Events events;
    stream.Subscribe(&events);
    // Sums units of 100 ns: 2 s is 20,000,000, and the tolerance at the end is 1 percent, or 20
    // ms.
    LONGLONG duration = 0;
    for (const PayloadChunk& p : payloads)
    {
        ASSERT_TRUE(stream.Process(p.pos, p.data, p.size, 0, 1));
        const LPCMHDMVHdr& hdr = events.hdmvHdr;
        // The size field leaves out the header itself: a packet of 1444 bytes must state 1440.
        EXPECT_EQ(hdr.audio_data_payload_size, p.size - LPCMHDMVHdr::HEADER_SIZE);
        EXPECT_EQ(hdr.m_dwSamplingRate, static_cast<UINT32>(audio.sampleRate));
        EXPECT_EQ(hdr.m_bChannels, audio.channels);
        EXPECT_EQ(hdr.m_bBitsPerSample, audio.bits);
        duration += hdr.m_rtDuration;
    }
    EXPECT_EQ(events.pos.size(), payloads.size());
    EXPECT_EQ(events.states.back(), E_LPCMStreamState::HDMVHeader);
    // 2 s of audio.
    EXPECT_NEAR(static_cast<double>(duration), 2e7, 2e5);
}
} // namespace
