/*
 * Feeds hand-built packet payloads to the stream detector and checks what type it decides, at
 * which point, and which hooks it calls on the way. A recorder derived from the detector turns
 * hook calls into text, so one string comparison covers the calls, their order and their
 * repetition. Bytes enter through Feed with a payload start flag and a time, and Detect then asks
 * whether a decision stands. For private_stream_1 the detector hands payloads on to sub-stream
 * detectors, which report through the hooks of their owner; two tests build such a detector
 * directly with a recorder as owner. The sub-picture accumulator, the growth of the buffer and the
 * list of fixed types are tested by themselves.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/detect/DetectPrivatePS.h"
#include "containers/detect/DetectStreams.h"
#include "streamlib/formats/aac/AACTestFrames.h"
#include "streamlib/formats/ac3/Ac3Frames.h"
#include "streamlib/formats/dts/DtsFrames.h"
#include "streamlib/formats/mpa/MpaFrames.h"
#include "support/TestStreams.h"

namespace
{
using Bytes = std::vector<BYTE>;
using SPL::DetectPrivatePS;
using SPL::DetectStreams;

// Marks a chunk that carries no time stamp. Time 0 is a real time, so the cases that need a timed
// payload start can use 0.
constexpr LONGLONG kUnset = DetectStreams::TIME_UNSET;

// A detector that writes down every hook it is called with.
class HookRecorder : public DetectStreams
{
public:
    using DetectStreams::DetectStreams;

    void OnVideo(SPL_VES::VESStreamDetector&) override { hooks += "Video "; }
    void OnAudio(SPL_AES::AESStreamDescriptor&) override { hooks += "Audio "; }
    void OnAAC(SPL_AAC::AACStreamDescriptor&) override { hooks += "AAC "; }
    void OnAES3(SPL_AES3::AES3StreamDescriptor&) override { hooks += "AES3 "; }
    // The key is recorded because several sub-streams of one stream can reach the same hook; the
    // id in the text tells them apart.
    void OnAC3(SPL_AC3::AC3StreamDescriptor&, const SPL::StreamKey& key) override { Keyed("AC3", key); }
    void OnTrueHD(SPL_AC3::AC3StreamDescriptor&) override { hooks += "TrueHD "; }
    void OnDTS(SPL_DTS::DTSStreamDescriptor&, const SPL::StreamKey& key) override { Keyed("DTS", key); }
    void OnDTSOwnKey(SPL_DTS::DTSStreamDescriptor&) override { hooks += "DTSOwnKey "; }
    void OnLPCM(SPL_LPCM::LPCMStreamDescriptor&, const SPL::StreamKey& key) override { Keyed("LPCM", key); }
    void OnLPCMHeader(SPL_LPCM::LPCMStreamDescriptor&, UINT32 length) override
    {
        // The length tells the two LPCM headers apart: 4 bytes for Blu-ray, 6 for DVD-Video.
        hooks += "LPCMHeader:" + std::to_string(length) + " ";
    }
    void OnH264(SPL_H264::H264StreamDescriptor&) override { hooks += "H264 "; }
    void OnMPEG4(SPL_MPEG4::MPEG4StreamDescriptor&) override { hooks += "MPEG4 "; }
    void OnVC1(SPL_VC1::VC1StreamDescriptor&) override { hooks += "VC1 "; }
    void OnSubpicture(SPL_SUBP::SUBPStreamDescriptor&, const SPL::StreamKey& key) override { Keyed("Subpicture", key); }
    void OnSubtitle() override { hooks += "Subtitle "; }
    void OnTeletext() override { hooks += "Teletext "; }
    void OnPrivate() override { hooks += "Private "; }
    void OnSpliceInfo() override { hooks += "SpliceInfo "; }
    void OnPGS() override { hooks += "PGS "; }
    void OnPrivateStream2() override { hooks += "PrivateStream2 "; }

    // One word and a space per call, in call order. A hook that ran twice would show its word
    // twice, and an empty string means that none ran.
    std::string hooks;

private:
    void Keyed(const char* name, const SPL::StreamKey& key)
    {
        // The id is printed in decimal, so sub-stream 0x80 appears as "AC3:128 " and 0xA0 as
        // "LPCM:160 ".
        hooks += std::string(name) + ":" + std::to_string(key.m_bSubStreamId) + " ";
    }
};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes Ac3Frames(int count)
{
    Bytes b;
    ac3_test::AppendFrames(b, ac3_test::Ac3Fields{}, count);
    return b;
}

Bytes DtsFrames(int count)
{
    Bytes b;
    dts_test::AppendFrames(b, dts_test::FrameFields{}, count);
    return b;
}

Bytes MpaFrames(int count)
{
    Bytes b;
    mpa_test::AppendFrames(b, mpa_test::FrameFields{}, count);
    return b;
}

// DVD-Video LPCM audio header: 16-bit, 48 kHz, stereo, the first access unit 4 bytes after the pointer.
Bytes DvdLpcmHeader()
{
    // The first byte is the frame count and the next two are the pointer, 0x0004. The fifth byte
    // holds the channel count less one: 0x01 is stereo, and a later test puts 0x05 there for 6
    // channels.
    return {0x02, 0x00, 0x04, 0x00, 0x01, 0x80};
}

// Blu-ray LPCM header: 16-bit stereo at 48 kHz.
Bytes HdmvLpcmHeader()
{
    return {0x03, 0xC0, 0x31, 0x40};
}

// SMPTE 302M data header: audio_packet_size 0x0600, 2 channels, 16 bits.
Bytes Aes3Header()
{
    // The size announces 1536 bytes, but the cases put 100 bytes after each header, so the
    // decision cannot depend on a complete audio packet.
    return {0x06, 0x00, 0x00, 0x00};
}

// The defaults describe an untimed payload start. A case that writes just the bytes therefore
// tests a chunk without a time, and a continuation has to say 0 for payloadStart.
struct Chunk
{
    Bytes bytes;
    BYTE payloadStart = 1;
    LONGLONG time = kUnset;
};

const SPL::StreamKey kVideoKey(0, 0xE0, 0, 0, 0);
const SPL::StreamKey kAudioKey(0, 0xC0, 0, 0, 0);
// Sub-stream id 0x80 is part of this key. A sub-stream detector built directly with it therefore
// reports as "AC3:128 ".
const SPL::StreamKey kPrivateKey(0, 0xBD, 0x80, 0, 0);
const SPL::StreamKey kPIDKey(1, 0, 0, 0x100, 1);

// The requested type is the hint given to the detector and the decided type is its answer. They
// can differ: 27 becomes 2 or 6 by content, 30 becomes 3, and 8 becomes 4 or 31. A decided type of
// 0 means that nothing was settled.
struct Case
{
    const char* name;
    SPL::StreamKey key;
    UINT32 requested;
    std::vector<Chunk> chunks;
    bool detected; // Detect (false) after the last chunk
    UINT32 decided;
    const char* hooks;
};

// Each chunk is followed by Detect (false), as a container asks after every packet.
TEST(DetectStreams, DecidesEachRequestedType)
{
    const Bytes loas = aac_test::LoasFrame(aac_test::Loas{});
    // Ten frames in a row, because a run of frames is used as evidence for ADTS; the LOAS case
    // above gets by with a single frame.
    const Bytes adts = aac_test::AdtsFrames(aac_test::Adts{}, 10);
    const Case cases[] = {
        {"LATM from a LOAS frame at a payload start", kPIDKey, 7, {{loas}}, true, 7, "AAC "},
        {"LATM wants the StreamMuxConfig at a payload start", kPIDKey, 7, {{loas, 0}}, false, 0, ""},
        {"AES3 from the second timed payload start", kPIDKey, 16,
         {{Join({Aes3Header(), Bytes(100)}), 1, 0}, {Join({Aes3Header(), Bytes(100)}), 1, 3600}}, true, 16,
         "AES3 "},
        {"AES3 counts no untimed payload start", kPIDKey, 16,
         {{Join({Aes3Header(), Bytes(100)}), 1, 0}, {Join({Aes3Header(), Bytes(100)}), 1, kUnset}}, false, 0, ""},
        {"Blu-ray LPCM from its header", kPIDKey, 21, {{Join({HdmvLpcmHeader(), Bytes(64)}), 1, 0}}, true, 21,
         "LPCMHeader:4 "},
        {"Blu-ray LPCM wants a timed payload start", kPIDKey, 21, {{Join({HdmvLpcmHeader(), Bytes(64)})}}, false, 0,
         ""},
        {"DVD LPCM from its header", kPIDKey, 22, {{Join({DvdLpcmHeader(), Bytes(64)}), 1, 0}}, true, 22,
         "LPCMHeader:6 "},
        {"subtitling without looking", kPIDKey, 23, {{Bytes(3, 0x0F)}}, true, 23, "Subtitle "},
        {"teletext on the first Detect, with nothing fed", kPIDKey, 24, {}, true, 24, "Teletext "},
        {"teletext on the first chunk", kPIDKey, 24, {{Bytes(10, 0x10), 0}}, true, 24, "Teletext "},
        {"splice information", kPIDKey, 25, {{Bytes(10)}}, true, 25, "SpliceInfo "},
        {"stream_type 0x90 on the first Detect", kPIDKey, 29, {}, true, 29, "PGS "},
        {"AC-3 variant decided as AC-3", kPIDKey, 30, {{Ac3Frames(8)}}, true, 3, "TrueHD "},
        {"AC-3", kPIDKey, 3, {{Ac3Frames(8)}}, true, 3, "TrueHD "},
        {"DTS from stream_type 0x86, marked", kPIDKey, 5, {{DtsFrames(10)}}, true, 5, "DTSOwnKey "},
        {"DTS", kPIDKey, 4, {{DtsFrames(10)}}, true, 4, "DTSOwnKey "},
        {"MPEG audio", kPIDKey, 2, {{MpaFrames(12)}}, true, 2, "Audio "},
        {"audio to detect: MPEG audio", kAudioKey, 27, {{MpaFrames(12)}}, true, 2, "Audio "},
        {"audio to detect: ADTS", kAudioKey, 27, {{adts}}, true, 6, "AAC "},
        {"audio to detect only in a program stream", kPIDKey, 27, {{MpaFrames(12)}}, false, 0, ""},
        {"ADTS", kPIDKey, 6, {{adts}}, true, 6, "AAC "},
        {"private_stream_1: an unknown sub-stream gives the stream up", kPrivateKey, 8,
         {{Join({{0x10}, Bytes(100)})}}, true, 31, ""},
        {"private_stream_1: a sub-stream id of a known range is ignored", kPrivateKey, 8,
         {{Join({{0x70}, Bytes(100)})}}, false, 0, ""},
        {"private_stream_1: a payload starting 0xFF names no sub-stream", kPrivateKey, 8,
         {{Join({{0xFF}, Bytes(100, 3)})}}, false, 0, ""},
        {"private_stream_1 of bare DTS frames", kPrivateKey, 8, {{DtsFrames(10)}}, true, 4, "DTSOwnKey "},
        {"private_stream_2", SPL::StreamKey(0, 0xBF, 0, 0, 0), 9, {{Bytes(20, 1)}}, true, 9, "PrivateStream2 "},
        {"padding", SPL::StreamKey(0, 0xBE, 0, 0, 0), 10, {{Bytes(20, 0xFF)}}, true, 10, ""},
        {"video to detect only on a video stream_id", kAudioKey, 26, {{MpaFrames(12)}}, false, 0, ""},
        {"no hint: never decided", kVideoKey, 0, {{MpaFrames(12)}}, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HookRecorder d(c.key, c.requested);
        // Asked once before any bytes arrive. The cases without chunks, types 24 and 29, take
        // their expected result from this call.
        bool detected = d.Detect(false);
        for (const Chunk& chunk : c.chunks)
        {
            d.Feed(chunk.bytes.data(), static_cast<UINT32>(chunk.bytes.size()), chunk.payloadStart, chunk.time);
            detected = d.Detect(false);
        }
        // Holds the answer of the last Detect; earlier answers are overwritten, so a case says
        // nothing about the chunk at which the decision fell.
        EXPECT_EQ(detected, c.detected);
        EXPECT_EQ(d.GetDecidedType(), c.decided);
        EXPECT_EQ(d.hooks, c.hooks);
        // A decided type never changes, and no hook runs twice.
        d.Detect(true);
        EXPECT_EQ(d.hooks, c.hooks);
        // For undecided cases the type is not compared again after Detect (true); for them the
        // final call is just required to run no hook.
        if (c.decided != 0)
        {
            EXPECT_EQ(d.GetDecidedType(), c.decided);
        }
        // Requests 3 and 30 both end as type 3 and both run the TrueHD hook, so the stream kind is
        // where the difference in the hint survives.
        if (c.requested == 3 || c.requested == 30)
        {
            EXPECT_EQ(d.m_AC3.GetStreamKind(), c.requested == 30 ? SPL_AC3::AC3StreamDescriptor::kKindTrueHD
                                                                 : SPL_AC3::AC3StreamDescriptor::kKindAC3);
        }
        // The same holds for 4 and 5: one hook serves both, and the HD mark on the descriptor
        // carries the difference.
        if (c.requested == 4 || c.requested == 5)
        {
            EXPECT_EQ(d.m_DTS.IsDTSHD(), c.requested == 5);
        }
    }
}

TEST(DetectStreams, MpegAudioWinsOverAdtsForAudioToDetect)
{
    // Both detections would succeed: MPEG audio frames first, then ADTS frames.
    const Bytes both = Join({MpaFrames(12), aac_test::AdtsFrames(aac_test::Adts{}, 10)});
    // Both runs of frames go in with one Feed, so the single Detect sees them together and the
    // result shows its order of preference, not which bytes arrived first in time.
    HookRecorder d(kAudioKey, 27);
    d.Feed(both.data(), static_cast<UINT32>(both.size()), 1, kUnset);
    EXPECT_TRUE(d.Detect(false));
    EXPECT_EQ(d.GetDecidedType(), SPL::ES_TYPE_MPEG_AUDIO);
}

TEST(DetectStreams, VideoToDetectFindsMpegVideo)
{
    const Bytes m2v = kolbrin_test::ReadFile(kolbrin_test::SourceDir() + "/tests/data/sample.m2v");
    // With no data the loop below would never feed anything, and the failure would look like a
    // detection error instead of an unreadable sample.
    ASSERT_FALSE(m2v.empty());
    for (const SPL::StreamKey& key : {kVideoKey, kPIDKey})
    {
        // Detect runs before each piece and ends the feeding once it succeeds. The last piece is
        // cut to what remains: 4500 bytes would go in as 2000, 2000 and 500. No Detect follows the
        // last piece, so the decision has to fall before it.
        HookRecorder d(key, 26);
        // In packet-sized pieces, the first of them a payload start.
        for (size_t at = 0; at < m2v.size() && !d.Detect(false); at += 2000)
            d.Feed(m2v.data() + at, static_cast<UINT32>(std::min<size_t>(2000, m2v.size() - at)), at == 0, kUnset);
        EXPECT_EQ(d.GetDecidedType(), SPL::ES_TYPE_MPEG_VIDEO);
        EXPECT_EQ(d.hooks, "Video ");
        EXPECT_TRUE(d.m_VES.m_SeqHdr.IsValid());
    }
}

// A DVD-Video private_stream_1 packet payload: the sub-stream id, and for audio the frame count and the first
// access unit pointer.
Bytes SubStreamPayload(BYTE id, const Bytes& data)
{
    // These ids get three more bytes, a header of 4 with the id. LPCM at 0xA0 is left out because
    // DvdLpcmHeader already begins with the frame count and the pointer; adding them here would
    // shift its fields.
    if (id >= 0x80 && id <= 0x8F)
        return Join({{id, 0x02, 0x00, 0x01}, data});
    return Join({{id}, data});
}

TEST(DetectStreams, PrivateStream1SplitsIntoSubStreams)
{
    HookRecorder d(kPrivateKey, 8);
    const Bytes ac3 = SubStreamPayload(0x80, Ac3Frames(8));
    const Bytes lpcm = SubStreamPayload(0xA0, Join({DvdLpcmHeader(), Bytes(200)}));
    // A continuation before any payload start reaches no sub-stream.
    d.Feed(ac3.data() + 4, 100, 0, kUnset);
    EXPECT_TRUE(d.GetSubStreams().empty());

    d.Feed(ac3.data(), static_cast<UINT32>(ac3.size()), 1, 0);
    // The AC-3 frames lie in a sub-stream packet: they decide the sub-stream, not the whole stream as AC-3.
    EXPECT_TRUE(d.Detect(false));
    // Compare the table case of bare DTS frames under the same request: without a sub-stream id in
    // front, the whole stream is decided as 4.
    EXPECT_EQ(d.GetDecidedType(), SPL::ES_TYPE_PRIVATE_1);
    EXPECT_EQ(d.hooks, "AC3:128 ");

    // A new sub-stream waits for a second LPCM header of the same format.
    d.Feed(lpcm.data(), static_cast<UINT32>(lpcm.size()), 1, 0);
    // Detect was true before and is false again. For a split stream its answer is not final: a
    // sub-stream that turns up later has to be decided too, while the decided type stays
    // PRIVATE_1.
    EXPECT_FALSE(d.Detect(false));
    d.Feed(lpcm.data(), static_cast<UINT32>(lpcm.size()), 1, 0);
    EXPECT_TRUE(d.Detect(false));
    EXPECT_EQ(d.hooks, "AC3:128 LPCM:160 ");

    // Sub-pictures decide on their first payload start.
    const Bytes subp = SubStreamPayload(0x20, {0x00, 0x40, 0x00, 0x20, 0x55, 0x66});
    d.Feed(subp.data(), static_cast<UINT32>(subp.size()), 1, kUnset);
    EXPECT_TRUE(d.Detect(false));
    EXPECT_EQ(d.hooks, "AC3:128 LPCM:160 Subpicture:32 ");
    const DetectPrivatePS& sub = *d.GetSubStreams().at(0x20);
    // The id byte is not part of the unit: 0x00 0x40 is its size and 0x00 0x20 the control offset.
    EXPECT_EQ(sub.m_SUBP.m_wUnitSize, 0x40);
    EXPECT_EQ(sub.m_SUBP.m_wControlOffset, 0x20);

    // An unknown id after known ones gives up that sub-stream alone.
    const Bytes unknown = SubStreamPayload(0x90, Bytes(100, 3));
    d.Feed(unknown.data(), static_cast<UINT32>(unknown.size()), 1, kUnset);
    // In the table an unknown first id, 0x10, turns the whole stream into type 31. Here known
    // sub-streams exist already, so the type and the three of them remain.
    EXPECT_TRUE(d.Detect(true));
    EXPECT_EQ(d.GetDecidedType(), SPL::ES_TYPE_PRIVATE_1);
    EXPECT_EQ(d.GetSubStreams().size(), 3u);
    EXPECT_EQ(d.GetSubStreams().count(0x90), 0u);

    // Kinds and the header bytes each strips.
    EXPECT_EQ(d.GetSubStreams().at(0x80)->GetKind(), DetectPrivatePS::KIND_AC3);
    // Four bytes are the id, the frame count and the two-byte pointer. LPCM strips none, so its id
    // and header stay in front of the samples.
    EXPECT_EQ(d.GetSubStreams().at(0x80)->GetHeaderLength(), 4u);
    EXPECT_EQ(d.GetSubStreams().at(0xA0)->GetKind(), DetectPrivatePS::KIND_LPCM);
    EXPECT_EQ(d.GetSubStreams().at(0xA0)->GetHeaderLength(), 0u);
    EXPECT_EQ(d.GetSubStreams().at(0x20)->GetKind(), DetectPrivatePS::KIND_SUBPICTURE);
    EXPECT_EQ(d.GetSubStreams().at(0x80)->GetKey().m_bSubStreamId, 0x80);
}

TEST(DetectStreams, PrivateStream1WaitsForEverySubStream)
{
    HookRecorder d(kPrivateKey, 8);
    const Bytes dts = SubStreamPayload(0x88, DtsFrames(3));
    const Bytes lpcm = SubStreamPayload(0xA0, Join({DvdLpcmHeader(), Bytes(200)}));
    // Two equal headers are enough for LPCM, so the false answer further down can come just from
    // the DTS sub-stream.
    d.Feed(lpcm.data(), static_cast<UINT32>(lpcm.size()), 1, 0);
    d.Feed(lpcm.data(), static_cast<UINT32>(lpcm.size()), 1, 0);
    // The DTS sub-stream has too few frames so far: the stream is split (8) but not yet all decided.
    d.Feed(dts.data(), static_cast<UINT32>(dts.size()), 1, 0);
    EXPECT_FALSE(d.Detect(false));
    EXPECT_EQ(d.GetDecidedType(), SPL::ES_TYPE_PRIVATE_1);
    const Bytes more = SubStreamPayload(0x88, DtsFrames(8));
    // Three frames were too few; with these eight the sub-stream has been given eleven. Its hook
    // comes second because LPCM was settled earlier, and 0x88 is printed as 136.
    d.Feed(more.data(), static_cast<UINT32>(more.size()), 1, 0);
    EXPECT_TRUE(d.Detect(false));
    EXPECT_EQ(d.hooks, "LPCM:160 DTS:136 ");
}

TEST(DetectPrivatePS, PayloadStartShorterThanItsHeaderAddsNothing)
{
    HookRecorder owner(kPrivateKey, 8);
    // The detector keeps a pointer to its owner and calls the hooks through it. The owner is
    // declared first and so destroyed last.
    DetectPrivatePS sub(&owner, kPrivateKey, DetectPrivatePS::KIND_AC3);
    const Bytes payload = SubStreamPayload(0x80, Ac3Frames(8));
    // The chunk ends inside the 4 header bytes; the rest of them begins the continuation.
    sub.Feed(payload.data(), 2, 1);
    EXPECT_EQ(sub.GetBuffer().GetDataSize(), 0u);
    // The first chunk brought the id and the frame count. The two pointer bytes that open this
    // continuation must still be skipped, so the count of outstanding header bytes has to survive
    // from one Feed to the next.
    sub.Feed(payload.data() + 2, static_cast<UINT32>(payload.size() - 2), 0);
    EXPECT_EQ(sub.GetBuffer().GetDataSize(), payload.size() - 4);
    // 0x0B opens the AC-3 sync word. A header byte left in the buffer would stand here instead.
    EXPECT_EQ(sub.GetBuffer().GetReadPtr()[0], 0x0B);
    sub.Decide();
    EXPECT_EQ(sub.GetDecidedKind(), DetectPrivatePS::KIND_AC3);
    EXPECT_EQ(owner.hooks, "AC3:128 ");
}

TEST(DetectPrivatePS, LpcmWantsTwoPlausibleHeadersOfOneFormat)
{
    HookRecorder owner(kPrivateKey, 8);
    DetectPrivatePS sub(&owner, SPL::StreamKey(0, 0xBD, 0xA0, 0, 0), DetectPrivatePS::KIND_LPCM);
    Bytes other = SubStreamPayload(0xA0, Join({DvdLpcmHeader(), Bytes(200)}));
    // Index 5 is the channel byte because the sub-stream id sits in front of the header. In the
    // same way index 3 is the low byte of the pointer.
    other[5] = 0x00 | 0x05; // 16-bit, 48 kHz, 6 channels
    Bytes implausible = SubStreamPayload(0xA0, Join({DvdLpcmHeader(), Bytes(200)}));
    implausible[3] = 0x00; // first access unit pointer 0
    const Bytes stereo = SubStreamPayload(0xA0, Join({DvdLpcmHeader(), Bytes(200)}));
    // The casts give the three pointers one type, which a braced list in a range-based for needs;
    // only stereo is declared const.
    for (const Bytes* p : {&stereo, static_cast<const Bytes*>(&implausible), static_cast<const Bytes*>(&other)})
    {
        sub.Feed(p->data(), static_cast<UINT32>(p->size()), 1);
        EXPECT_FALSE(sub.IsDecided());
    }
    // A header cut by the chunk end changes nothing either.
    sub.Feed(stereo.data(), 4, 1);
    EXPECT_FALSE(sub.IsDecided());
    // The second complete stereo header decides, although an implausible one, one of another
    // format and a cut one came after the first.
    sub.Feed(stereo.data(), static_cast<UINT32>(stereo.size()), 1);
    EXPECT_EQ(sub.GetDecidedKind(), DetectPrivatePS::KIND_LPCM);
    EXPECT_EQ(sub.m_LPCM.m_Hdr.m_bChannels, 2);
    // The owner was neither fed nor asked; the decision of its sub-stream alone settled its type.
    EXPECT_EQ(owner.GetDecidedType(), SPL::ES_TYPE_PRIVATE_1);
}

TEST(SUBPStreamDescriptor, GathersTheUnitThatAPayloadStartBegins)
{
    SPL_SUBP::SUBPStreamDescriptor d;
    const Bytes start = {0x20, 0x12, 0x34, 0x00, 0x56, 0x77};
    // A continuation with nothing begun.
    EXPECT_FALSE(d.Detect(start.data(), 6, false));
    EXPECT_TRUE(d.Detect(start.data(), 6, true));
    EXPECT_EQ(d.m_wUnitSize, 0x1234);
    EXPECT_EQ(d.m_wControlOffset, 0x0056);
    EXPECT_TRUE(d.Detect(start.data(), 4, false));
    // 6 bytes from the payload start and 4 from the continuation. The continuation refused at the
    // beginning is not counted.
    EXPECT_EQ(d.m_dwGathered, 10u);
    // A payload start too short for the unit header reads neither value.
    const Bytes cut = {0x20, 0x12, 0x34};
    // A new payload start discards the previous unit: the count restarts at 3 instead of growing
    // to 13, and the old 0x1234 and 0x0056 do not linger.
    EXPECT_TRUE(d.Detect(cut.data(), static_cast<UINT32>(cut.size()), true));
    EXPECT_EQ(d.m_wUnitSize, 0);
    EXPECT_EQ(d.m_wControlOffset, 0);
    EXPECT_EQ(d.m_dwGathered, 3u);

    SPL_SUBP::SUBPStreamDescriptor copy(d);
    EXPECT_EQ(copy.m_dwGathered, 3u);
    // The caller owns what Clone returns, hence the unique_ptr. The cast checks that the copy
    // keeps its derived class.
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
    EXPECT_NE(dynamic_cast<SPL_SUBP::SUBPStreamDescriptor*>(clone.get()), nullptr);
    d.Reset();
    EXPECT_EQ(d.m_dwGathered, 0u);
}

TEST(DetectStreams, BufferDoublesUpToItsLimitThenEmpties)
{
    // Requested 0 is never decided, so the buffer only fills.
    HookRecorder d(kVideoKey, 0);
    const Bytes chunk(60000, 0x11);
    std::vector<UINT32> capacities;
    // 60 chunks make 3,600,000 bytes, more than the largest capacity of 0x1FFFF0, or 2,097,136.
    // Two chunks fit the first capacity of 131,071 and the third forces the first doubling; the
    // limit is passed at the 35th.
    for (int i = 0; i < 60; ++i)
    {
        d.Feed(chunk.data(), static_cast<UINT32>(chunk.size()), i == 0, kUnset);
        const UINT32 capacity = d.GetDetectBuffer().GetCapacity();
        // Records changes alone. If emptying the buffer shrank it, a smaller value would follow
        // the largest one and the list would not match.
        if (capacities.empty() || capacities.back() != capacity)
            capacities.push_back(capacity);
        ASSERT_LT(d.GetDetectBuffer().GetDataSize(), capacity);
    }
    EXPECT_EQ(capacities, (std::vector<UINT32>{0x1FFFF, 0x3FFFE, 0x7FFFC, 0xFFFF8, 0x1FFFF0}));
    // A chunk larger than the buffer can ever be is dropped.
    const Bytes huge(DetectStreams::BUFFER_LIMIT + 16, 0x22);
    const UINT32 before = d.GetDetectBuffer().GetDataSize();
    d.Feed(huge.data(), static_cast<UINT32>(huge.size()), 0, kUnset);
    // Not more than before, so the test accepts both a buffer left as it was and one that was
    // emptied.
    EXPECT_LE(d.GetDetectBuffer().GetDataSize(), before);
    EXPECT_FALSE(d.Detect(true));
}

TEST(DetectStreams, SingleTypeHintsDropTheBytesBeforeTheFirstFrame)
{
    HookRecorder d(kPIDKey, 2);
    const Bytes junk(3000, 0x11);
    d.Feed(junk.data(), static_cast<UINT32>(junk.size()), 1, kUnset);
    EXPECT_FALSE(d.Detect(false));
    const Bytes frames = MpaFrames(12);
    // Fed as a continuation: the search for the first frame must not depend on a payload start.
    // The 3000 bytes before it are gone afterwards, while the frames themselves stay in the buffer
    // for the next reader.
    d.Feed(frames.data(), static_cast<UINT32>(frames.size()), 0, kUnset);
    EXPECT_TRUE(d.Detect(false));
    // What is left starts at the first frame.
    EXPECT_EQ(d.GetDetectBuffer().GetDataSize(), frames.size());
    EXPECT_EQ(d.GetDetectBuffer().GetReadPtr()[0], 0xFF);
}

TEST(IsFixedESType, OnlySubtitlingTeletextAndSpliceInformation)
{
    // Type 29 is also decided with nothing fed, in the table above, yet it does not count as
    // fixed.
    for (UINT32 type = 0; type < 40; ++type)
        EXPECT_EQ(SPL::IsFixedESType(type), type == 23 || type == 24 || type == 25) << type;
}
} // namespace
