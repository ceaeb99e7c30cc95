/*
 * Checks how a detector turns the packets it has seen into carrier streams, and how those carriers
 * hand payload to their elementary streams. Owner plays the container: until Complete is called,
 * packets without a stream go to one detector, which reports the carriers it makes through
 * OnStreamDetected. Most tests set the hint, feed a program, complete the detection and inspect
 * what was reported. Where units matter across chunkings, recorders are subscribed to the new
 * carriers, the processor is reset and the same bytes are fed again.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/ss/SSParserConsumer.h"
#include "containers/templates/CommonStreamDetector.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/aac/AACTestFrames.h"
#include "streamlib/formats/ac3/Ac3Frames.h"
#include "streamlib/formats/dts/DtsFrames.h"
#include "streamlib/formats/mpa/MpaFrames.h"
#include "support/TestStreams.h"

namespace
{
using namespace pes_test;
using SPL_PS::PSPESStream;

// What a stream published: its state and its event's position and length.
struct Unit
{
    UINT32 state;
    LONGLONG position;
    UINT32 length;
    // The length is what the chunk held from the unit on, so only the state and the place are compared.
    bool operator==(const Unit& o) const { return state == o.state && position == o.position; }
};

class UnitRecorder : public SPL::BaseNotify
{
public:
    template <class E>
    void Notify(SPL::StreamState<E>* stream)
    {
        // units and first grow together, so entry i of first is the opening byte of unit i. An
        // empty unit stores -1 there, as it has no byte to read.
        units.push_back({stream->GetStateValue(), stream->GetEvent()->m_llPosition, stream->GetEvent()->m_dwLength});
        first.push_back(stream->GetEvent()->m_dwLength != 0 ? stream->GetEvent()->m_pData[0] : -1);
    }
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The typed pointer selects the template overload above, where the type of the event is
        // known; passing source itself would call this function again without end. Sources of
        // other classes are ignored.
        if (auto* ac3 = dynamic_cast<SPL_AC3::AC3Stream*>(source))
            Notify(ac3);
        else if (auto* lpcm = dynamic_cast<SPL_LPCM::LPCMStream*>(source))
            Notify(lpcm);
        else if (auto* mpa = dynamic_cast<SPL_AES::AESStream*>(source))
            Notify(mpa);
    }
    std::vector<Unit> units;
    std::vector<int> first;
};

// Stands in for a container: packets of a key go to the stream reported for it, else to one detector made at
// the first packet (with the hint), else they are stepped over.
template <class Carrier>
class Owner : public SPL::BaseEventConsumer
{
public:
    using Detector = SPL::CommonStreamDetector<Owner, Carrier>;
    struct Report
    {
        SPL::StreamKey key;
        Carrier* stream;
    };

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        auto* packet = dynamic_cast<typename Carrier::PacketEvent*>(event);
        if (packet == nullptr)
        {
            info->skip = 1;
            return true;
        }
        const SPL::StreamKey key = KeyOf(*packet->GetHeader());
        // Reported streams are looked up first, so once a key has its carrier the detector sees no
        // more packets of that key.
        auto found = streams.find(key);
        if (found != streams.end())
            return found->second->OnEvent(event, info);
        if (!detecting)
            return skipper.OnEvent(event, info);
        // The first packet without a stream fixes the detector's key and is the moment the hint is
        // read, so the hint has to be set before feeding. Later packets go to the same detector
        // even when their key differs, which lets it split private_stream_1 into several
        // sub-streams.
        if (!detector)
            detector = std::make_unique<Detector>(key, this, hint);
        return detector->OnEvent(event, info);
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    // The detector, the reports and the detecting flag are left alone, so after Complete a file
    // can be replayed into the carriers that were made.
    void Reset() override
    {
        for (auto& entry : streams)
            entry.second->Reset();
    }

    void EndOfStream()
    {
        for (auto& entry : streams)
            entry.second->EndOfStream();
    }

    void OnStreamDetected(Carrier* stream)
    {
        reports.push_back({stream->GetKey(), stream});
        // The map takes ownership, and a second report for the same key would delete the earlier
        // carrier. The reports keep plain pointers in the order of arrival.
        streams[stream->GetKey()].reset(stream);
    }
    bool Complete()
    {
        // Detection is switched off even when no stream can be made. If no packet has come in
        // there is no detector, and the result is false.
        detecting = false;
        return detector && detector->CreateStream();
    }
    template <class T>
    T* Stream(const SPL::StreamKey& key)
    {
        auto found = streams.find(key);
        return found == streams.end() ? nullptr : dynamic_cast<T*>(found->second.get());
    }

    static SPL::StreamKey KeyOf(const SPL_PS::PSPesPacket& h)
    {
        // The sub-stream id counts for stream id 0xBD alone. For the others it is put to 0, so
        // whatever the header holds in that field cannot spread one stream over several keys.
        return SPL::StreamKey(0, h.stream_id, h.stream_id == 0xBD ? h.sub_stream_id : 0, 0, 0);
    }
    static SPL::StreamKey KeyOf(const SPL_SS::SSHdrPacket& h) { return SPL::StreamKey(0, h.stream_id, 0, 0, 0); }

    UINT32 hint = 0;
    bool detecting = true;
    std::unique_ptr<Detector> detector;
    std::map<SPL::StreamKey, std::unique_ptr<Carrier>> streams;
    std::vector<Report> reports;
    Carrier skipper{SPL::StreamKey(), nullptr};
};

using PSOwner = Owner<PSPESStream>;
using PSProcessor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, PSOwner>;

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
// DVD-Video LPCM: 16-bit, 48 kHz, stereo.
const Bytes kLpcmHeader = {0x02, 0x00, 0x04, 0x00, 0x01, 0x80};

Bytes Program(const std::vector<Pes>& packets)
{
    Bytes file = PackHeader(0, 0, 100);
    for (const Pes& p : packets)
        file = Join({file, p.Build()});
    // The closing pack header puts a start code behind the last packet, which shows the parser
    // where that packet ends.
    return Join({file, PackHeader(1, 0, 100)});
}

const SPL::StreamKey kAC3Key(0, 0xBD, 0x80, 0, 0);
const SPL::StreamKey kLPCMKey(0, 0xBD, 0xA0, 0, 0);

// A program stream with an AC-3 and an LPCM sub-stream of private_stream_1 (DVD-Video sub-stream headers), one
// AC-3 payload of 3 bytes, and a sub-picture and a DTS sub-stream.
Bytes PrivateStream1()
{
    std::vector<Pes> packets;
    // Twelve frames of 768 bytes make 9216 bytes. Each of the four packets takes 2304 of them, so
    // the second one runs from 2304 to 4608. The slicing relies on the default Ac3Fields giving
    // frames of 768 bytes.
    const Bytes frames = Ac3Frames(12);
    for (unsigned i = 0; i < 4; ++i)
    {
        // Three AC-3 frames a packet.
        const Bytes part(frames.begin() + i * 3 * 768, frames.begin() + (i + 1) * 3 * 768);
        // Stuffing makes the PES headers long enough for a chunk to end inside the sub-stream headers.
        packets.push_back(Pes{0xBD, Join({{0x80, 0x03, 0x00, 0x01}, part}), 2, 3600u * i, 0, 28});
        packets.push_back(Pes{0xBD, Join({{0xA0}, kLpcmHeader, Filler(400 + 8 * i)}), 2, 3600u * i, 0, 28});
    }
    // This payload is shorter than the 4-byte sub-stream header that the AC-3 carrier skips, so
    // nothing of it may reach the parser.
    packets.push_back(Pes{0xBD, {0x80, 0x00, 0x00}, 2, 20000});
    packets.push_back(Pes{0xBD, Join({{0x20, 0x00, 0x30, 0x00, 0x20}, Filler(43)}), 2, 20000});
    packets.push_back(Pes{0xBD, Join({{0x88, 0x02, 0x00, 0x01}, DtsFrames(8)}), 2, 20000});
    return Program(packets);
}

TEST(CommonStreamDetector, SplitsPrivateStream1IntoSubStreamCarriers)
{
    const Bytes file = PrivateStream1();
    PSProcessor p;
    p.GetStream().hint = SPL::ES_TYPE_PRIVATE_1;
    // A chunk size far above the length of the file delivers all of it in one chunk.
    Feed(p, file, [] { return 0x7FFFFFFFu; });
    ASSERT_TRUE(p.GetStream().detector->Detect(false));
    ASSERT_TRUE(p.GetStream().Complete());

    // One stream per sub-stream, in sub-stream id order, and no plain carrier under the detector's own key
    // (the first packet's, 0x80), which the AC-3 sub-stream carrier has.
    const auto& reports = p.GetStream().reports;
    ASSERT_EQ(reports.size(), 4u);
    // The packets first appear in the order 0x80, 0xA0, 0x20, 0x88, so reports made in the order
    // of arrival would not pass.
    const BYTE ids[] = {0x20, 0x80, 0x88, 0xA0};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(reports[i].key.m_bSubStreamId, ids[i]);
    PSOwner& owner = p.GetStream();
    auto* ac3 = owner.Stream<SPL::AC3StreamTemplate<PSPESStream>>(kAC3Key);
    ASSERT_NE(ac3, nullptr);
    EXPECT_EQ(ac3->GetSkipCount(), 4u);
    EXPECT_NE(dynamic_cast<SPL_AC3::AC3StreamDescriptor*>(ac3->GetDescriptor()), nullptr);
    EXPECT_EQ(ac3->GetESStream()->GetKey().m_bSubStreamId, 0x80);
    auto* lpcm = owner.Stream<SPL::LPCMStreamTemplate<PSPESStream>>(kLPCMKey);
    ASSERT_NE(lpcm, nullptr);
    EXPECT_EQ(lpcm->GetSkipCount(), 1u);
    EXPECT_FALSE(lpcm->GetParserProcessor().IsHDMV());
    // Sub-pictures and DTS get plain carriers with their descriptors.
    PSPESStream* subp = owner.Stream<PSPESStream>(SPL::StreamKey(0, 0xBD, 0x20, 0, 0));
    ASSERT_NE(subp, nullptr);
    EXPECT_EQ(subp->GetESStream(), nullptr);
    EXPECT_NE(dynamic_cast<SPL_SUBP::SUBPStreamDescriptor*>(subp->GetDescriptor()), nullptr);
    PSPESStream* dts = owner.Stream<PSPESStream>(SPL::StreamKey(0, 0xBD, 0x88, 0, 0));
    ASSERT_NE(dts, nullptr);
    EXPECT_EQ(dts->GetESStream(), nullptr);
    EXPECT_NE(dynamic_cast<SPL_DTS::DTSStreamDescriptor*>(dts->GetDescriptor()), nullptr);
}

// The first packet gives the detector the id 0x70 as its own. No sub-stream carrier is made for
// that id, so a plain carrier is reported under it, after the one for 0xA0, whose two packets lead
// to a single carrier. In the test above the own key was already taken by AC-3.
TEST(CommonStreamDetector, PlainCarrierUnderAnOwnKeyThatNoSubStreamHas)
{
    // The first packet's sub-stream id is one of an ignored range.
    const Bytes file = Program({Pes{0xBD, Join({{0x70}, Filler(100)}), 2, 0},
                                Pes{0xBD, Join({{0xA0}, kLpcmHeader, Filler(400)}), 2, 0},
                                Pes{0xBD, Join({{0xA0}, kLpcmHeader, Filler(400)}), 2, 3600}});
    PSProcessor p;
    p.GetStream().hint = SPL::ES_TYPE_PRIVATE_1;
    Feed(p, file, [] { return 0x7FFFFFFFu; });
    ASSERT_TRUE(p.GetStream().Complete());
    const auto& reports = p.GetStream().reports;
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].key.m_bSubStreamId, 0xA0);
    EXPECT_EQ(reports[1].key.m_bSubStreamId, 0x70);
    EXPECT_EQ(p.GetStream().Stream<PSPESStream>(reports[1].key)->GetESStream(), nullptr);
}

// Every chunking gives the elementary streams the same units, with the sub-stream headers left out: AC-3
// frames behind 4 header bytes even where a chunk ended inside them, and every LPCM payload's header even where
// a chunk cut it.
TEST(BaseStreamTemplate, SubStreamUnitsWhateverTheChunking)
{
    const Bytes file = PrivateStream1();
    std::vector<Unit> expectedAC3, expectedLPCM;
    for (const auto& [name, plan] : ChunkPlans())
    {
        SCOPED_TRACE(name);
        PSProcessor p;
        p.GetStream().hint = SPL::ES_TYPE_PRIVATE_1;
        Feed(p, file, [] { return 0x7FFFFFFFu; });
        ASSERT_TRUE(p.GetStream().Complete());
        UnitRecorder ac3, lpcm;
        auto* ac3Stream = p.GetStream().Stream<SPL::AC3StreamTemplate<PSPESStream>>(kAC3Key);
        auto* lpcmStream = p.GetStream().Stream<SPL::LPCMStreamTemplate<PSPESStream>>(kLPCMKey);
        ASSERT_TRUE(ac3Stream != nullptr && lpcmStream != nullptr);
        ac3Stream->GetElementaryStream().Subscribe(&ac3);
        lpcmStream->GetElementaryStream().Subscribe(&lpcm);
        // Detection gets the file in one chunk in every round. The recorders are attached and the
        // carriers reset before the plan is applied, so the rounds differ in the second feed
        // alone.
        p.Reset();
        Feed(p, file, plan);
        p.EndOfStream();

        // Twelve frames are parsed (the in-place parser keeps the last one until more data shows its end),
        // each at the position of its sync word; the 3-byte payload hands nothing over.
        ASSERT_GE(ac3.units.size(), 11u);
        // 0x0B is the first byte of the AC-3 sync word 0x0B77. A sub-stream header byte handed
        // over by mistake, such as 0x80, would show up here.
        for (size_t i = 0; i < ac3.units.size(); ++i)
            EXPECT_EQ(ac3.first[i], 0x0B);
        ASSERT_EQ(lpcm.units.size(), 4u);
        for (size_t i = 0; i < lpcm.units.size(); ++i)
            EXPECT_EQ(lpcm.first[i], kLpcmHeader[0]);
        // The units of the first plan become the reference for the others; that plan itself is
        // held only against the fixed expectations above.
        if (expectedAC3.empty())
        {
            expectedAC3 = ac3.units;
            expectedLPCM = lpcm.units;
            continue;
        }
        EXPECT_EQ(ac3.units, expectedAC3);
        EXPECT_EQ(lpcm.units, expectedLPCM);
    }
}

TEST(BaseStreamTemplate, PayloadNoLongerThanTheSkipHandsNothingOver)
{
    SPL::AC3StreamTemplate<PSPESStream> stream(kAC3Key, nullptr, 4);
    // With a skip of 4, payloads of 1, 3 and 4 bytes are used up entirely, 4 being the boundary
    // case, and the parser's buffer has to stay empty each time.
    for (UINT32 length : {1u, 3u, 4u})
    {
        const Bytes packet = Pes{0xBD, Cut({0x80, 0x01, 0x00, 0x01}, length), 2, 0}.Build();
        SPL_PS::PSProgramStreamParserConsumer consumer;
        ASSERT_TRUE(consumer.m_PesPacket.Read(packet.data(), static_cast<UINT32>(packet.size()), true));
        consumer.m_PesPacketEvent.Set(0, packet.data(), static_cast<UINT32>(packet.size()), 0);
        SPL::SkipInfo info;
        EXPECT_TRUE(stream.OnEvent(&consumer.m_PesPacketEvent, &info));
        EXPECT_EQ(stream.GetParserProcessor().GetBuffer().GetDataSize(), 0u) << length;
    }
    // A continuation takes the skip only where the packet start left some of it.
    const Bytes frames = Ac3Frames(2);
    const Bytes packet = Pes{0xBD, Join({{0x80, 0x01, 0x00, 0x01}, frames}), 2, 0}.Build();
    SPL_PS::PSProgramStreamParserConsumer consumer;
    // The first call sees 30 bytes: 14 of PES header, 4 of sub-stream header and 12 of the first
    // frame.
    ASSERT_TRUE(consumer.m_PesPacket.Read(packet.data(), 30, true));
    consumer.m_PesPacketEvent.Set(0, packet.data(), 30, 0);
    SPL::SkipInfo info;
    UnitRecorder units;
    stream.GetElementaryStream().Subscribe(&units);
    ASSERT_TRUE(stream.OnEvent(&consumer.m_PesPacketEvent, &info));
    // The skip was used up in the first piece, so everything from offset 30 on goes to the parser.
    // Taking another 4 bytes away would tear a hole in the first frame.
    ASSERT_TRUE(stream.OnPayload(30, packet.data() + 30, static_cast<UINT32>(packet.size() - 30), &info, 0));
    ASSERT_FALSE(units.units.empty());
    // Nine fixed PES header bytes, five of PTS and the four skipped ones put the first unit at 18.
    EXPECT_EQ(units.units[0].position, 9 + 5 + 4);
    EXPECT_EQ(units.first[0], 0x0B);
}

struct TypeCase
{
    const char* name;
    SPL::StreamKey key;
    UINT32 hint;
    std::vector<Pes> packets;
    // The type the detector must settle on. It differs from the hint where the hint leaves the
    // choice to the payload, and where the packets do not bear the hint out.
    UINT32 decided;
    // Checks the stream reported under the key.
    std::function<bool(PSPESStream*)> isExpected;
};

template <class T>
std::function<bool(PSPESStream*)> Is()
{
    return [](PSPESStream* s) { return dynamic_cast<T*>(s) != nullptr; };
}

bool IsPlain(PSPESStream* s)
{
    // A carrier that has a descriptor but no elementary stream, as sub-pictures get, does not
    // count as plain here.
    return s != nullptr && s->GetESStream() == nullptr && s->GetDescriptor() == nullptr;
}

TEST(CommonStreamDetector, BuildsTheCarrierOfTheDecidedType)
{
    const SPL::StreamKey audio(0, 0xC0, 0, 0, 0);
    const SPL::StreamKey pes(0, 0xFA, 0, 0, 0);
    // Under hint 27 the payload decides: MPEG audio frames give 2 and ADTS frames give 6. Two AES3
    // packets with a PTS give 16, while one with and one without give 0 and a plain carrier. LATM
    // and private_stream_2 are decided, as 7 and 9, but still get a plain carrier.
    const TypeCase cases[] = {
        {"MPEG audio", audio, 27, {Pes{0xC0, MpaFrames(12), 2, 0}}, 2, Is<SPL::AESStreamTemplate<PSPESStream>>()},
        {"ADTS", audio, 27, {Pes{0xC0, aac_test::AdtsFrames(aac_test::Adts{}, 10), 2, 0}}, 6,
         Is<SPL::AACStreamTemplate<PSPESStream>>()},
        {"AC-3", pes, 3, {Pes{0xFA, Ac3Frames(8), 2, 0}}, 3, Is<SPL::AC3StreamTemplate<PSPESStream>>()},
        {"DVD LPCM", pes, 22, {Pes{0xFA, Join({kLpcmHeader, Filler(200)}), 2, 0}}, 22,
         [](PSPESStream* s) {
             auto* t = dynamic_cast<SPL::LPCMStreamTemplate<PSPESStream>*>(s);
             return t != nullptr && !t->GetParserProcessor().IsHDMV();
         }},
        {"Blu-ray LPCM", pes, 21, {Pes{0xFA, Join({{0x03, 0xC0, 0x31, 0x40}, Filler(200)}), 2, 0}}, 21,
         [](PSPESStream* s) {
             auto* t = dynamic_cast<SPL::LPCMStreamTemplate<PSPESStream>*>(s);
             return t != nullptr && t->GetParserProcessor().IsHDMV();
         }},
        {"AES3", pes, 16,
         {Pes{0xFA, Join({{0x06, 0x00, 0x00, 0x00}, Filler(100)}), 2, 0},
          Pes{0xFA, Join({{0x06, 0x00, 0x00, 0x00}, Filler(100)}), 2, 3600}},
         16, Is<SPL::AES3StreamTemplate<PSPESStream>>()},
        {"AES3 counts no packet without PTS", pes, 16,
         {Pes{0xFA, Join({{0x06, 0x00, 0x00, 0x00}, Filler(100)}), 2, 0},
          Pes{0xFA, Join({{0x06, 0x00, 0x00, 0x00}, Filler(100)}), 0, 0}},
         0, IsPlain},
        {"DTS marked for 0x86", pes, 5, {Pes{0xFA, DtsFrames(10), 2, 0}}, 5,
         [](PSPESStream* s) {
             auto* t = dynamic_cast<SPL::DTSStreamTemplate<PSPESStream>*>(s);
             if (t == nullptr)
                 return false;
             auto* carried = dynamic_cast<SPL_DTS::DTSStreamDescriptor*>(t->GetDescriptor());
             auto* own = dynamic_cast<SPL_DTS::DTSStreamDescriptor*>(t->GetESStream()->GetDescriptor());
             return carried != nullptr && carried->IsDTSHD() && own != nullptr && !own->IsDTSHD();
         }},
        {"LATM: a plain carrier", pes, 7, {Pes{0xFA, aac_test::LoasFrame(aac_test::Loas{}), 2, 0}}, 7, IsPlain},
        {"private_stream_2: a plain carrier", SPL::StreamKey(0, 0xBF, 0, 0, 0), 9, {Pes{0xBF, Filler(30), 0, 0}},
         9, IsPlain},
        {"undecided: a plain carrier", pes, 0, {Pes{0xFA, Filler(30), 2, 0}}, 0, IsPlain},
    };
    for (const TypeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        PSProcessor p;
        p.GetStream().hint = c.hint;
        Feed(p, Program(c.packets), [] { return 0x7FFFFFFFu; });
        ASSERT_TRUE(p.GetStream().Complete());
        EXPECT_EQ(p.GetStream().detector->GetDecidedType(), c.decided);
        // One report is expected even for undecided input, so a program with a single key ends
        // with one carrier, a plain one if need be.
        ASSERT_EQ(p.GetStream().reports.size(), 1u);
        PSPESStream* made = p.GetStream().Stream<PSPESStream>(c.key);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.isExpected(made));
        if (made->GetESStream() != nullptr)
        {
            EXPECT_TRUE(made->GetESStream()->GetKey() == c.key);
        }
    }
}

// The first 300 kB of a bare video stream in packets of 2000 bytes, the first with a PTS.
Bytes VideoProgram(const Bytes& es)
{
    std::vector<Pes> packets;
    // At most 150 packets are made, and the last one is cut to what is left of the data. An empty
    // input gives a program of two pack headers without a packet.
    for (size_t at = 0; at < es.size() && at < 300000; at += 2000)
        packets.push_back(
            Pes{0xE0, Bytes(es.data() + at, es.data() + std::min(es.size(), at + 2000)), at == 0 ? 2 : 0, 0});
    return Program(packets);
}

TEST(CommonStreamDetector, H264StreamStartsWithTheDetectedParameterSets)
{
    KOLBRIN_STREAM_OR_SKIP(path, "h264_high_bframes.h264");
    PSProcessor p;
    p.GetStream().hint = SPL::ES_TYPE_VIDEO_DETECT;
    Feed(p, VideoProgram(kolbrin_test::ReadFile(path)), [] { return 0x7FFFFFFFu; });
    ASSERT_TRUE(p.GetStream().Complete());
    auto* h264 = p.GetStream().Stream<SPL::H264StreamTemplate<PSPESStream>>(SPL::StreamKey(0, 0xE0, 0, 0, 0));
    ASSERT_NE(h264, nullptr);
    // Nothing is fed after Complete, so the parameter sets have to be in the carrier's own
    // consumer by then, one of each kind.
    const SPL_H264::H264ParserConsumer& consumer = h264->GetParserProcessor().GetConsumer();
    EXPECT_EQ(consumer.m_mapSPS.size(), 1u);
    EXPECT_EQ(consumer.m_mapPPS.size(), 1u);
}

// As H.264: a stream that sends its parameter sets once still has them after detection ate them.
TEST(CommonStreamDetector, HEVCStreamStartsWithTheDetectedParameterSets)
{
    KOLBRIN_STREAM_OR_SKIP(path, "hevc_main.hevc");
    // The general video hint and the exact one have to end alike: the same decided type, the same
    // descriptor class and one parameter set of each kind.
    for (const UINT32 hint : {SPL::ES_TYPE_VIDEO_DETECT, SPL::ES_TYPE_HEVC})
    {
        SCOPED_TRACE(hint);
        PSProcessor p;
        p.GetStream().hint = hint;
        Feed(p, VideoProgram(kolbrin_test::ReadFile(path)), [] { return 0x7FFFFFFFu; });
        ASSERT_TRUE(p.GetStream().Complete());
        EXPECT_EQ(p.GetStream().detector->GetDecidedType(), SPL::ES_TYPE_HEVC);
        auto* hevc = p.GetStream().Stream<SPL::HEVCStreamTemplate<PSPESStream>>(SPL::StreamKey(0, 0xE0, 0, 0, 0));
        ASSERT_NE(hevc, nullptr);
        EXPECT_NE(dynamic_cast<SPL_HEVC::HEVCDescriptor*>(hevc->GetDescriptor()), nullptr);
        const SPL_HEVC::HEVCParserConsumer& consumer = hevc->GetParserProcessor().GetConsumer();
        EXPECT_EQ(consumer.m_mapVPS.size(), 1u);
        EXPECT_EQ(consumer.m_mapSPS.size(), 1u);
        EXPECT_EQ(consumer.m_mapPPS.size(), 1u);
    }
}

TEST(CommonStreamDetector, SystemStreamInstanceFeedsTheTimedPayload)
{
    // MPEG-1 packets: stuffing-free header with a PTS (marker nibble 2).
    auto packet = [](const Bytes& payload) {
        // The five PTS bytes belong to the packet length. The first packet, with 2000 payload
        // bytes, therefore gets 2005, written 0x07 0xD5.
        const size_t length = 5 + payload.size();
        Bytes b = {0, 0, 1, 0xC0, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)};
        return Join({b, TimeStamp(2, 9000), payload});
    };
    const Bytes frames = MpaFrames(12);
    const Bytes pack = {0, 0, 1, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
    // The frames are cut at byte 2000 without regard to where a frame begins, and the closing pack
    // ends the second packet.
    const Bytes file = Join({pack, packet(Bytes(frames.begin(), frames.begin() + 2000)),
                             packet(Bytes(frames.begin() + 2000, frames.end())), pack});
    // The parser is the one used for program streams. Consumer and carrier are exchanged for the
    // MPEG-1 ones, so Owner, the detector and the templates are built here with a second carrier
    // type.
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_SS::SSParserConsumer, Owner<SPL_SS::SSESStream>> p;
    p.GetStream().hint = SPL::ES_TYPE_AUDIO_DETECT;
    Feed(p, file, [] { return 0x7FFFFFFFu; });
    ASSERT_TRUE(p.GetStream().Complete());
    EXPECT_EQ(p.GetStream().detector->GetDecidedType(), SPL::ES_TYPE_MPEG_AUDIO);
    EXPECT_NE(p.GetStream().Stream<SPL::AESStreamTemplate<SPL_SS::SSESStream>>(SPL::StreamKey(0, 0xC0, 0, 0, 0)),
              nullptr);
}
} // namespace
