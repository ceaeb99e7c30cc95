// First-sample deliverers over real frames: audio starts on the frame that ends after time 0, at the position
// ffprobe lists for it; MPEG-2 video gets the sequence header found at detection ahead of a first GOP.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/DataDilivererAudioAAC.h"
#include "core/DataDilivererAudioAACLATM.h"
#include "core/DataDilivererAudioAC3.h"
#include "core/DataDilivererAudioAES.h"
#include "core/DataDilivererAudioAES3.h"
#include "core/DataDilivererVideoVES.h"
#include "support/RecordingPinOutput.h"
#include "support/TestStreams.h"

namespace
{
using kolbrin_test::ProbePacket;
using kolbrin_test::RecordingPinOutput;

constexpr REFERENCE_TIME kMs = 10000;
using Bytes = std::vector<BYTE>;

DMX::SampleInfo Info(LONGLONG position, REFERENCE_TIME time, LONGLONG mediaTime)
{
    DMX::SampleInfo info;
    info.m_llPosition = position;
    info.m_rtStreamTime = time;
    info.m_llMediaTime = mediaTime;
    return info;
}

struct AudioFile
{
    const char* name;
    std::function<std::unique_ptr<DMX::DataDilivererAudio>(const DMX::DemuxerSettings*)> make;
    // Frames of a chunk at -50 ms that end at or before 0.
    size_t dropped;
    // Samples per frame and sampling rate: the 90 kHz ticks of the dropped frames.
    LONGLONG samples;
    LONGLONG rate;
};

const AudioFile kAudioFiles[] = {
    {"mp2_48k.mp2", [](const DMX::DemuxerSettings* s) { return std::make_unique<DMX::DataDilivererAudioAES>(s); }, 2,
     1152, 48000},
    {"ac3_stereo.ac3", [](const DMX::DemuxerSettings* s) { return std::make_unique<DMX::DataDilivererAudioAC3>(s); }, 1,
     1536, 48000},
    {"aac_lc_48k_stereo.aac",
     [](const DMX::DemuxerSettings* s) { return std::make_unique<DMX::DataDilivererAudioAAC>(s); }, 2, 1024, 48000},
};

// One audio file with its frames as ffprobe lists them.
struct Frames
{
    Bytes file;
    std::vector<ProbePacket> frames;
    LONGLONG End(size_t frame) const { return frames[frame].pos + frames[frame].size; }
};

Frames ReadFrames(const std::string& path)
{
    Frames f{kolbrin_test::ReadFile(path), kolbrin_test::ReadProbePackets(path)};
    EXPECT_GT(f.frames.size(), 20u);
    return f;
}

// Hands the deliverer the file's bytes [from, to) as one chunk with the given time.
HRESULT DeliverRange(DMX::DataDelivererBase& deliverer, RecordingPinOutput& out, const Frames& f, LONGLONG from,
                     LONGLONG to, REFERENCE_TIME time, LONGLONG mediaTime)
{
    const DMX::SampleInfo info = Info(from, time, mediaTime);
    return deliverer.Deliver(&out, f.file.data() + from, static_cast<UINT32>(to - from), &info);
}

// The single sample delivered: it starts on the frame, runs to the chunk's end, and is a discontinuity.
void ExpectStartsOn(const RecordingPinOutput& out, const Frames& f, size_t frame, LONGLONG chunkEnd,
                    REFERENCE_TIME time)
{
    ASSERT_EQ(out.m_Samples.size(), 1u);
    const RecordingPinOutput::Sample& s = out.m_Samples[0];
    EXPECT_EQ(s.pData, f.file.data() + f.frames[frame].pos);
    EXPECT_EQ(static_cast<LONGLONG>(s.bytes.size()), chunkEnd - f.frames[frame].pos);
    EXPECT_EQ(s.info.m_llPosition, f.frames[frame].pos);
    EXPECT_EQ(s.info.m_rtStreamTime, time);
    EXPECT_EQ(s.info.m_bDiscontinuity, 1);
    EXPECT_EQ(s.info.m_bCopy, 0);
}

// The frame the chunks of the audio tests begin on.
constexpr size_t kFirst = 3;

// The check over each audio file that was generated, with its frames.
void ForEachAudioFile(const std::function<void(const AudioFile&, const Frames&)>& check)
{
    for (const AudioFile& a : kAudioFiles)
    {
        SCOPED_TRACE(a.name);
        const std::string path = kolbrin_test::GeneratedStream(a.name);
        if (!path.empty())
            check(a, ReadFrames(path));
    }
}

TEST(AudioDeliverers, StartOnTheFirstFrameThatEndsAfterTimeZero)
{
    ForEachAudioFile(
        [](const AudioFile& a, const Frames& f)
        {
            const size_t first = kFirst;
            const LONGLONG from = f.frames[first].pos;
            const LONGLONG to = f.End(first + 10);

            // -50 ms: the frames before it are dropped, the one across 0 starts the stream at 0; in byte mode the
            // media time is its position.
            DMX::DemuxerSettings settings;
            auto deliverer = a.make(&settings);
            RecordingPinOutput out;
            EXPECT_EQ(DeliverRange(*deliverer, out, f, from, to, -50 * kMs, from), S_OK);
            ExpectStartsOn(out, f, first + a.dropped, to, 0);
            EXPECT_EQ(out.m_Samples[0].info.m_llMediaTime, f.frames[first + a.dropped].pos);

            // Later chunks pass as they come, untimed too.
            const DMX::SampleInfo later = Info(to, TIME_NOT_SET, TIME_NOT_SET);
            EXPECT_EQ(deliverer->Deliver(&out, f.file.data() + to, 7, &later), S_OK);
            ASSERT_EQ(out.m_Samples.size(), 2u);
            EXPECT_EQ(out.m_Samples[1].pData, f.file.data() + to);
            EXPECT_EQ(out.m_Samples[1].bytes.size(), 7u);
            EXPECT_EQ(out.m_Samples[1].info.m_llPosition, to);
            EXPECT_EQ(out.m_Samples[1].info.m_rtStreamTime, TIME_NOT_SET);
            EXPECT_EQ(out.m_Samples[1].info.m_bDiscontinuity, 0);

            // After a reset, a chunk at +0.3 s keeps its time; in PTS mode the media time is the chunk's raw PTS.
            settings.m_dwMediaTimeMode = DMX::E_MODE_MEDIA_TIME_PTS;
            deliverer->Reset();
            out.m_Samples.clear();
            EXPECT_EQ(DeliverRange(*deliverer, out, f, from, to, 300 * kMs, 900000), S_OK);
            ExpectStartsOn(out, f, first, to, 300 * kMs);
            EXPECT_EQ(out.m_Samples[0].info.m_llMediaTime, 900000);

            // In PTS mode the raw PTS of a chunk at -50 ms moves by the dropped frames, to a tick.
            deliverer->Reset();
            out.m_Samples.clear();
            DeliverRange(*deliverer, out, f, from, to, -50 * kMs, 900000);
            ExpectStartsOn(out, f, first + a.dropped, to, 0);
            const LONGLONG moved = static_cast<LONGLONG>(a.dropped) * a.samples * 90000 / a.rate;
            EXPECT_LE(std::llabs(out.m_Samples[0].info.m_llMediaTime - (900000 + moved)), 1);
        });
}

TEST(AudioDeliverers, FindTheNextSyncAndSkipTheRestOfADroppedFrame)
{
    ForEachAudioFile(
        [](const AudioFile& a, const Frames& f)
        {
            const size_t first = kFirst;

            // A chunk that begins inside a frame starts on the next one.
            auto deliverer = a.make(nullptr);
            RecordingPinOutput out;
            const LONGLONG inside = f.frames[first].pos + 5;
            DeliverRange(*deliverer, out, f, inside, f.End(first + 5), 0, inside);
            ExpectStartsOn(out, f, first + 1, f.End(first + 5), 0);

            // The last dropped frame runs past its chunk: nothing is delivered, and the next chunk, untimed, skips
            // the frame's rest before it searches, so the frame clock carries over and the next frame starts.
            deliverer->Reset();
            out.m_Samples.clear();
            const size_t last = first + a.dropped - 1;
            const LONGLONG cut = f.frames[last].pos + f.frames[last].size / 2;
            EXPECT_EQ(DeliverRange(*deliverer, out, f, f.frames[first].pos, cut, -50 * kMs, 0), S_OK);
            EXPECT_TRUE(out.m_Samples.empty());
            EXPECT_EQ(DeliverRange(*deliverer, out, f, cut, f.End(last + 4), TIME_NOT_SET, TIME_NOT_SET), S_OK);
            ExpectStartsOn(out, f, last + 1, f.End(last + 4), 0);
        });
}

TEST(AudioDeliverers, LatmStartsAtTheFirstLoasSync)
{
    KOLBRIN_STREAM_OR_SKIP(path, "aac_lc.latm");
    const Frames f = ReadFrames(path);
    struct Case
    {
        const char* name;
        LONGLONG from;
        REFERENCE_TIME time;
        size_t frame;
        REFERENCE_TIME delivered;
    };
    const Case cases[] = {
        {"on a frame, before 0", f.frames[2].pos, -50 * kMs, 2, 0},
        {"inside a frame", f.frames[2].pos + 3, -50 * kMs, 3, 0},
        {"after 0", f.frames[2].pos, 300 * kMs, 2, 300 * kMs},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DMX::DataDilivererAudioAACLATM deliverer(nullptr);
        RecordingPinOutput out;
        DeliverRange(deliverer, out, f, c.from, f.End(8), c.time, c.from);
        ExpectStartsOn(out, f, c.frame, f.End(8), c.delivered);
        // LATM leaves the media time as it came.
        EXPECT_EQ(out.m_Samples[0].info.m_llMediaTime, c.from);
    }
}

TEST(AudioDeliverers, DropChunksWithoutAFrameAndAnswerTheOutputsFailure)
{
    DMX::DataDilivererAudioAES deliverer(nullptr);
    RecordingPinOutput out;
    const Bytes noise(300, 0x11);
    DMX::SampleInfo info = Info(0, 0, 0);
    EXPECT_EQ(deliverer.Deliver(&out, noise.data(), static_cast<UINT32>(noise.size()), &info), S_OK);
    EXPECT_TRUE(out.m_Samples.empty());

    // A sync whose header does not read is stepped over one byte at a time.
    Bytes frames = {0xFF, 0xE0, 0x00, 0x00};
    // MPEG-1 Layer II, 192 kbit/s, 48 kHz: 576 bytes.
    Bytes frame(576, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFD;
    frame[2] = 0xA4;
    frame[3] = 0x00;
    frames.insert(frames.end(), frame.begin(), frame.end());
    frames.insert(frames.end(), frame.begin(), frame.begin() + 8);
    out.m_hrDeliver = E_FAIL;
    EXPECT_EQ(deliverer.Deliver(&out, frames.data(), static_cast<UINT32>(frames.size()), &info), E_FAIL);
    // Started all the same: the next chunk passes.
    out.m_hrDeliver = S_OK;
    EXPECT_EQ(deliverer.Deliver(&out, noise.data(), 10, &info), S_OK);
    ASSERT_EQ(out.m_Samples.size(), 1u);
    EXPECT_EQ(out.m_Samples[0].pData, noise.data());
}

TEST(AudioDeliverers, Aes3PassesEverySample)
{
    DMX::DataDilivererAudioAES3 deliverer;
    RecordingPinOutput out;
    const Bytes payload(40, 0x55);
    const DMX::SampleInfo info = Info(100, -50 * kMs, 7);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(deliverer.Deliver(&out, payload.data(), 40, &info), S_OK);
        deliverer.Reset();
    }
    ASSERT_EQ(out.m_Samples.size(), 2u);
    for (const RecordingPinOutput::Sample& s : out.m_Samples)
    {
        EXPECT_EQ(s.pData, payload.data());
        EXPECT_EQ(s.info.m_rtStreamTime, -50 * kMs);
        EXPECT_EQ(s.info.m_llPosition, 100);
        EXPECT_EQ(s.info.m_bDiscontinuity, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// MPEG-2 video

// The offsets of the units of the file that start with the code.
std::vector<size_t> StartCodes(const Bytes& file, BYTE code)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1 && file[i + 3] == code)
            at.push_back(i);
    return at;
}

TEST(VideoDeliverer, PutsTheStoredSequenceHeaderAheadOfAFirstGop)
{
    KOLBRIN_STREAM_OR_SKIP(path, "mpeg2_closed_gop.m2v");
    const Bytes file = kolbrin_test::ReadFile(path);
    SPL_VES::VESStreamDetector detector;
    ASSERT_TRUE(detector.Detect(file.data(), static_cast<UINT32>(std::min<size_t>(file.size(), 65536))));
    ASSERT_NE(detector.GetDataSize(), 0u);
    const std::vector<size_t> gops = StartCodes(file, 0xB8);
    const std::vector<size_t> sequences = StartCodes(file, 0xB3);
    ASSERT_GE(gops.size(), 3u);
    const size_t gop = gops[1];
    const size_t next = *std::upper_bound(sequences.begin(), sequences.end(), gop);
    // The deliverer keeps its own copy of the detector.
    auto deliverer = std::make_unique<DMX::DataDilivererVideoVES>(detector);
    const Bytes header(detector.GetData(), detector.GetData() + detector.GetDataSize());
    detector.Reset();

    struct Case
    {
        const char* name;
        size_t from;
        size_t to;
        bool inserted;
    };
    const Case cases[] = {
        {"a GOP without sequence header", gop, next, true},
        {"bytes ahead of the GOP", gop - 9, next, true},
        {"a chunk that holds a sequence header", sequences[1], gop + 100, false},
    };
    RecordingPinOutput out;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        deliverer->Reset();
        out.m_Samples.clear();
        DMX::SampleInfo info = Info(static_cast<LONGLONG>(c.from), 40 * kMs, 33);
        info.m_bDiscontinuity = 1;
        EXPECT_EQ(deliverer->Deliver(&out, file.data() + c.from, static_cast<UINT32>(c.to - c.from), &info), S_OK);
        // Started: the next chunk passes whatever it holds.
        const DMX::SampleInfo later = Info(static_cast<LONGLONG>(c.to), TIME_NOT_SET, 0);
        EXPECT_EQ(deliverer->Deliver(&out, file.data() + c.to, 100, &later), S_OK);

        // What went out, in order: (data, size, position, copy).
        std::vector<std::tuple<const BYTE*, size_t, LONGLONG, BYTE>> expected;
        if (c.inserted)
        {
            const size_t lead = gop - c.from;
            if (lead != 0)
                expected.emplace_back(file.data() + c.from, lead, c.from, 0);
            expected.emplace_back(nullptr, header.size(), c.from, 1);
            expected.emplace_back(file.data() + gop, c.to - gop, gop, 0);
        }
        else
            expected.emplace_back(file.data() + c.from, c.to - c.from, c.from, 0);
        ASSERT_EQ(out.m_Samples.size(), expected.size() + 1);
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const auto& [data, size, position, copy] = expected[i];
            const RecordingPinOutput::Sample& s = out.m_Samples[i];
            if (copy != 0)
                EXPECT_EQ(s.bytes, header);
            else
                EXPECT_EQ(s.pData, data);
            EXPECT_EQ(s.bytes.size(), size);
            EXPECT_EQ(s.info.m_llPosition, position);
            EXPECT_EQ(s.info.m_bCopy, copy);
            EXPECT_EQ(s.info.m_rtStreamTime, 40 * kMs);
            EXPECT_EQ(s.info.m_llMediaTime, 33);
            EXPECT_EQ(s.info.m_bDiscontinuity, 1);
        }
        EXPECT_EQ(out.m_Samples.back().pData, file.data() + c.to);
        EXPECT_EQ(out.m_Samples.back().info.m_bCopy, 0);
    }
}

TEST(VideoDeliverer, InsertsNothingWithoutAGopOrAStoredHeader)
{
    // A GOP start code, a picture start code, and bytes with neither.
    const Bytes gop = {0x12, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40, 0x00};
    const Bytes none = {0x12, 0x00, 0x00, 0x01, 0xB5, 0x00, 0x08, 0x00, 0x40, 0x00};
    const DMX::SampleInfo info = Info(0, 0, 0);

    // A first chunk without GOP or picture starts the deliverer: nothing is inserted later.
    SPL_VES::VESStreamDetector detected;
    const BYTE sequenceHeader[] = {0x00, 0x00, 0x01, 0xB3, 0x14, 0x00, 0xF0, 0x13};
    detected.SetData(sequenceHeader, sizeof(sequenceHeader));
    detected.SetDetected(true);
    DMX::DataDilivererVideoVES deliverer(detected);
    RecordingPinOutput out;
    deliverer.Deliver(&out, none.data(), static_cast<UINT32>(none.size()), &info);
    deliverer.Deliver(&out, gop.data(), static_cast<UINT32>(gop.size()), &info);
    ASSERT_EQ(out.m_Samples.size(), 2u);
    EXPECT_EQ(out.m_Samples[1].pData, gop.data());

    // A descriptor without configuration bytes has no header to insert.
    DMX::DataDilivererVideoVES empty{SPL_VES::VESStreamDetector()};
    out.m_Samples.clear();
    empty.Deliver(&out, gop.data(), static_cast<UINT32>(gop.size()), &info);
    ASSERT_EQ(out.m_Samples.size(), 2u);
    EXPECT_EQ(out.m_Samples[0].bytes.size(), 1u);
    EXPECT_EQ(out.m_Samples[1].pData, gop.data() + 1);

    // A failing output: its code is answered and the rest is not delivered.
    deliverer.Reset();
    out.m_Samples.clear();
    out.m_hrDeliver = E_FAIL;
    EXPECT_EQ(deliverer.Deliver(&out, gop.data(), static_cast<UINT32>(gop.size()), &info), E_FAIL);
}
} // namespace
