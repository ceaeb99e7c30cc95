// The transport stream container: continuity, PCRs, routing to the PID streams, the streams made from PMTs and
// from unannounced PES headers, the detection state, the notifications; and on generated streams, the streams
// found and decided as ffprobe names them.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "SLStreams.h"
#include "TsTestData.h"
#include "containers/ESType.h"
#include "containers/ps/PesTestBytes.h"
#include "containers/templates/SLStreamTemplates.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSStreamPIDSL.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"
#include "support/TestStreams.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_TS::E_TransportStreamState;
using SPL_TS::TSStreamPIDBase;
using SPL_TS::TSTransportStream;

// A PID stream that records what the transport stream hands it.
class RecordingPID : public SPL::BaseRelation, public TSStreamPIDBase
{
public:
    // One recorded call. The data is a copy of the bytes handed in, so a test can compare it after
    // the packet's buffer is gone.
    struct Call
    {
        std::string what; // "packet", "payload", "start", "data"
        LONGLONG position;
        Bytes data;
        BYTE discontinuity;
    };

    using TSStreamPIDBase::TSStreamPIDBase;

    // Records first and then runs the base, which takes the packet apart and calls OnTSPayload,
    // then OnPESStart or OnPESData. The calls therefore stand in the order "packet", "payload",
    // "start"; without the base call the list would end at "packet".
    bool OnTSPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                    WORD PID) override
    {
        Record("packet", position, data, size, discontinuity);
        return TSStreamPIDBase::OnTSPacket(position, data, size, discontinuity, unitStart, PID);
    }
    // The position is that of the payload's first byte, not of its packet. The base decides
    // whether the payload goes on: scrambled payload leaves a "payload" entry with no "start" or
    // "data" after it.
    bool OnTSPayload(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                     WORD PID) override
    {
        Record("payload", position, data, size, discontinuity);
        return TSStreamPIDBase::OnTSPayload(position, data, size, discontinuity, unitStart, PID);
    }
    // The chain ends in this call and in OnPESData: the bytes are recorded and accepted, and no
    // PES header is parsed.
    bool OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override
    {
        Record("start", position, data, size, discontinuity);
        return true;
    }
    bool OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override
    {
        Record("data", position, data, size, discontinuity);
        return true;
    }
    // The base call must stay: the PCR span that the detection test reads through GetPCRSpan and
    // HasPCRSpan is kept by the base, not by this class.
    void OnPCR(LONGLONG PCR) override
    {
        pcrs.push_back(PCR);
        TSStreamPIDBase::OnPCR(PCR);
    }
    // The test decides when a stream counts as detected by setting the flag; the argument makes no
    // difference.
    bool IsDetected(bool) override { return detected; }
    void CompleteDetection() override { ++completed; }

    // The order of the calls alone, for tests that compare the route of the packets and not their
    // bytes.
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const Call& c : calls)
            kinds.push_back(c.what);
        return kinds;
    }

    std::vector<Call> calls;
    std::vector<LONGLONG> pcrs;
    bool detected = false;
    int completed = 0;

private:
    void Record(const char* what, LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
    {
        calls.push_back({what, position, Bytes(data, data + size), discontinuity});
    }
};

// A transport stream whose PID streams record, and which records its notifications and program PCRs.
class TestTS : public TSTransportStream, public SPL::BaseNotify
{
public:
    // The object is its own listener. It has to unsubscribe in its destructor body, while both of
    // its bases still exist.
    TestTS() { Subscribe(this); }
    ~TestTS() override { Unsubscribe(this); }

    // A PID in `refused` gets no stream, which stands for a PMT entry that cannot be served.
    // AddChild only links the stream into the tree; its entry in the PID map comes from AddStream,
    // which a test that calls CreateStream by hand has to call as well.
    TSStreamPIDBase* CreateStream(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType) override
    {
        if (std::find(refused.begin(), refused.end(), PID) != refused.end())
            return nullptr;
        auto* stream = new RecordingPID(PID, program_number, stream_type, esType);
        AddChild(stream);
        return stream;
    }
    // Records without calling the base. The PCRs of the single PID streams do not depend on this
    // hook: they arrive through RecordingPID::OnPCR all the same.
    void OnPCR(WORD program_number, LONGLONG PCR) override { programPCRs.emplace_back(program_number, PCR); }
    // The state is read inside the notification, because the next one overwrites it.
    void Notify(SPL::StreamStateHelper*) override { states.push_back(GetState()); }

    // Several programs may list one PID, so the index picks among its streams in the order they
    // were registered. An index past the end, or a stream of another class, gives nullptr.
    RecordingPID* Stream(WORD PID, size_t index = 0) const
    {
        std::vector<TSStreamPIDBase*> streams;
        GetPIDStreams(PID, streams);
        return index < streams.size() ? dynamic_cast<RecordingPID*>(streams[index]) : nullptr;
    }
    size_t StreamCount(WORD PID) const { return GetPIDStreamMap().count(PID); }

    std::vector<WORD> refused;
    std::vector<std::pair<WORD, LONGLONG>> programPCRs;
    std::vector<E_TransportStreamState> states;
};

// The processor, and the position the next packet it is fed takes.
struct Processor : SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, TestTS>
{
    LONGLONG position = 0;
};

// Feeds whole 188-byte packets, each as its own chunk, and answers what the stream answered for each.
std::vector<bool> Feed(Processor& processor, const std::vector<Bytes>& packets)
{
    // A reference, so that a later Feed on the same processor goes on at the next position. Tests
    // that feed packet by packet rely on this.
    LONGLONG& position = processor.position;
    std::vector<bool> answers;
    for (const Bytes& p : packets)
    {
        // Goes around Process and the parser's scan: the consumer turns the packet into an event
        // and the stream gets it directly. Only in this way is the stream's answer to each single
        // packet visible.
        SPL_TS::TSTransportStreamParserConsumer& consumer = processor.GetConsumer();
        SPL::BaseEvent* event = consumer.OnSyntaxUnit(position, p.data(), static_cast<UINT32>(p.size()));
        EXPECT_NE(event, nullptr);
        // A refused packet has already failed the expectation above. It adds no answer and does
        // not move the position, so the answers may be fewer than the packets.
        if (event == nullptr)
            continue;
        SPL::SkipInfo info;
        answers.push_back(processor.GetStream().OnEvent(event, &info));
        // The stream itself says how far to go on; for these packets that must be one whole
        // packet, also when it drops or refuses the packet.
        EXPECT_EQ(info.skip, 188u);
        position += 188;
    }
    return answers;
}

// The adaptation field body of a PCR (ISO/IEC 13818-1 2.4.3.5): flags, then base and extension.
Bytes PCRField(UINT64 base, UINT32 extension = 0)
{
    // 0x10 is the PCR flag. The 33-bit base fills four bytes and the top bit of the fifth; six
    // reserved bits set to one and the ninth bit of the extension complete that byte. Base 1000
    // with extension 7 gives 00 00 01 F4 7E 07 after the flags, a PCR of 1000 * 300 + 7 = 300007
    // ticks of 27 MHz.
    return {0x10,
            static_cast<BYTE>(base >> 25),
            static_cast<BYTE>(base >> 17),
            static_cast<BYTE>(base >> 9),
            static_cast<BYTE>(base >> 1),
            static_cast<BYTE>(((base & 1) << 7) | 0x7E | (extension >> 8)),
            static_cast<BYTE>(extension)};
}

// A packet with an adaptation field that fills it but for payloadSize bytes.
Bytes StuffedPacket(WORD pid, BYTE cc, bool pusi, const Bytes& payload)
{
    // Four header bytes and the length byte come off the 188. A payload of 20 bytes leaves an
    // adaptation field body of 163: 4 + 1 + 163 + 20 = 188. The payload may have at most 182
    // bytes, since the body needs room for its flags byte.
    Bytes adaptation(188 - 5 - payload.size(), 0xFF);
    adaptation[0] = 0x00;
    return Packet(pid, cc, pusi, payload, &adaptation);
}

// A packet without payload (adaptation_field_control 2).
Bytes AdaptationOnly(WORD pid, BYTE cc, const Bytes& body = {0x00})
{
    // 183 body bytes fill the packet behind the header and the length byte. The given body
    // overwrites the front, flags first, and what remains stays 0xFF stuffing; a body longer than
    // 183 bytes does not fit.
    Bytes adaptation(183, 0xFF);
    std::copy(body.begin(), body.end(), adaptation.begin());
    Bytes p = Packet(pid, cc, false, {}, &adaptation);
    // Sets the two adaptation_field_control bits to binary 10, adaptation field only. The mask
    // 0xCF keeps the scrambling bits above them and the continuity counter below.
    p[3] = static_cast<BYTE>((p[3] & 0xCF) | 0x20);
    return p;
}

// A PES packet with a PTS of one second (90000 ticks of 90 kHz) and no DTS. The default payload
// size leaves room for the PES header within the 184 payload bytes of one transport packet.
Bytes PesStart(BYTE streamId, size_t payloadSize = 150)
{
    pes_test::Pes p;
    p.streamId = streamId;
    p.ptsDtsFlags = 2;
    p.pts = 90000;
    p.payload = pes_test::Filler(payloadSize);
    return p.Build();
}

// Runs a table of packet sequences, each through a fresh transport stream, and compares for every
// packet whether it reached its PID stream and with which discontinuity flag, then the totals and
// the notifications.
TEST(TSTransportStream, ChecksContinuityPerPID)
{
    // One packet to feed and what must become of it. With `delivered` false the packet is taken as
    // a repeat and dropped before the PID stream sees it; `discontinuity` is then not compared,
    // but still counts toward the expected gap notifications.
    struct Step
    {
        WORD pid;
        BYTE cc;
        bool payload;
        bool delivered;
        BYTE discontinuity;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        UINT64 gaps;
        UINT64 repeated;
    };
    // The counter runs modulo 16, so 0 after 15 is in order. Of several packets with one counter
    // value only the second is dropped: 15, 15, 15, 15, 0, 0 delivers the first, third, fourth and
    // fifth and counts two repeats. After the gap from 3 to 5 the count goes on from 5, so 6 is in
    // order again. A packet without payload may show the last counter again without being a
    // repeat.
    const std::vector<Case> cases = {
        {"in order across the wrap", {{0x100, 14, true, true, 0}, {0x100, 15, true, true, 0}, {0x100, 0, true, true, 0}}, 0, 0},
        {"first packet of a PID", {{0x100, 7, true, true, 0}, {0x101, 3, true, true, 0}}, 0, 0},
        {"repeated packet dropped", {{0x100, 14, true, true, 0}, {0x100, 15, true, true, 0}, {0x100, 15, true, false, 0}}, 0, 1},
        {"third copy delivered",
         {{0x100, 15, true, true, 0}, {0x100, 15, true, false, 0}, {0x100, 15, true, true, 0}, {0x100, 15, true, true, 0},
          {0x100, 0, true, true, 0}, {0x100, 0, true, false, 0}},
         0, 2},
        {"gap flags its packet", {{0x100, 3, true, true, 0}, {0x100, 5, true, true, 1}, {0x100, 6, true, true, 0}}, 1, 0},
        {"no payload keeps the counter", {{0x100, 4, true, true, 0}, {0x100, 4, false, true, 0}, {0x100, 5, true, true, 0}}, 0, 0},
        {"PID 0x01FF is checked", {{0x1FF, 3, true, true, 0}, {0x1FF, 5, true, true, 1}}, 1, 0},
        {"null packets are not checked", {{0x1FFF, 3, true, true, 0}, {0x1FFF, 9, true, true, 0}, {0x1FFF, 9, true, true, 0}}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Processor processor;
        TestTS& ts = processor.GetStream();
        std::vector<Bytes> packets;
        std::map<WORD, RecordingPID*> streams;
        for (const Step& s : c.steps)
        {
            // One recorder per PID, registered before any packet is fed. Without a stream on the
            // PID there would be no call to tell a delivered packet from a dropped one.
            if (streams.count(s.pid) == 0)
            {
                ts.AddStream(ts.CreateStream(s.pid, 1, 0x02, SPL::ES_TYPE_MPEG_VIDEO));
                streams[s.pid] = ts.Stream(s.pid);
            }
            packets.push_back(s.payload ? Packet(s.pid, s.cc, false, pes_test::Filler(184)) : AdaptationOnly(s.pid, s.cc));
        }
        // Adding the streams may have sent notifications too; the counts below are to cover the
        // fed packets only.
        ts.states.clear();
        Feed(processor, packets);

        std::map<WORD, size_t> next;
        UINT32 gapStates = 0;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            const auto& calls = streams[s.pid]->calls;
            // Every packet that goes further than its state-0 notification reaches the PID stream.
            const LONGLONG position = static_cast<LONGLONG>(i) * 188;
            // Feed starts at position 0 and moves on by 188, so packet i is found by its position
            // i * 188. Searching by position and not by index keeps the match right when a dropped
            // packet left no call.
            auto call = std::find_if(calls.begin(), calls.end(),
                                     [&](const RecordingPID::Call& k) { return k.what == "packet" && k.position == position; });
            EXPECT_EQ(call != calls.end(), s.delivered) << "packet " << i;
            if (call != calls.end())
            {
                EXPECT_EQ(call->discontinuity, s.discontinuity) << "packet " << i;
            }
            gapStates += s.discontinuity;
        }
        EXPECT_EQ(ts.GetTotalGaps(), c.gaps);
        EXPECT_EQ(ts.GetRepeatedPackets(), c.repeated);
        // Each packet is announced with the Packet state, a dropped repeat included; a gap adds
        // one ContinuityGap notification on top.
        EXPECT_EQ(std::count(ts.states.begin(), ts.states.end(), E_TransportStreamState::Packet),
                  static_cast<long>(c.steps.size()));
        EXPECT_EQ(std::count(ts.states.begin(), ts.states.end(), E_TransportStreamState::ContinuityGap),
                  static_cast<long>(gapStates));
        // In the cases with a gap all packets lie on one PID, so the count of the first step's PID
        // equals the total.
        if (c.gaps != 0)
        {
            EXPECT_EQ(ts.GetGapCount(c.steps[0].pid), c.gaps);
        }
    }
}

TEST(TSTransportStream, PacketWithTransportErrorGoesNoFurther)
{
    Processor processor;
    TestTS& ts = processor.GetStream();
    ts.AddStream(ts.CreateStream(0x100, 1, 0x02, SPL::ES_TYPE_MPEG_VIDEO));
    // Counter 9 between 3 and 4 would show as a continuity gap, and the unit start as a "start"
    // call, if the packet were taken.
    Bytes bad = Packet(0x100, 9, true, PesStart(0xE0));
    // The top bit of the second header byte is the transport_error_indicator.
    bad[1] |= 0x80;
    ts.states.clear();
    // The damaged packet is answered with false, yet Feed goes on behind it: the answer does not
    // change the skip of 188 bytes.
    EXPECT_EQ(Feed(processor, {Packet(0x100, 3, false, pes_test::Filler(184)), bad,
                               Packet(0x100, 4, false, pes_test::Filler(184))}),
              (std::vector<bool>{true, false, true}));
    // Its counter is not taken either: the packet after it follows the one before.
    EXPECT_EQ(ts.states,
              (std::vector<E_TransportStreamState>{E_TransportStreamState::Packet, E_TransportStreamState::Packet,
                                                   E_TransportStreamState::Packet}));
    EXPECT_EQ(ts.GetTotalGaps(), 0u);
    EXPECT_EQ(ts.Stream(0x100)->Kinds(), (std::vector<std::string>{"packet", "payload", "data", "packet", "payload", "data"}));
}

TEST(TSTransportStream, RoutesPayloadToThePIDStreams)
{
    Processor processor;
    TestTS& ts = processor.GetStream();
    const WORD pid = 0x100;
    // The same PID registered for two programs, as when two PMTs list it. Each stream must get its
    // own full set of calls.
    ts.AddStream(ts.CreateStream(pid, 1, 0x02, SPL::ES_TYPE_MPEG_VIDEO));
    ts.AddStream(ts.CreateStream(pid, 2, 0x02, SPL::ES_TYPE_MPEG_VIDEO));
    const Bytes pes = PesStart(0xE0, 200);
    const Bytes head(pes.begin(), pes.begin() + 20);
    Bytes scrambled = Packet(pid, 2, true, pes);
    // A non-zero transport_scrambling_control, the top two bits of the fourth header byte, marks
    // the payload as scrambled.
    scrambled[3] |= 0x80;
    // The last packet repeats counter 2, which is right for a packet without payload; it must
    // reach the streams as "packet" alone.
    Feed(processor, {StuffedPacket(pid, 0, true, head), Packet(pid, 1, false, Bytes(pes.begin() + 20, pes.end())), scrambled,
                     AdaptationOnly(pid, 2)});
    // Both programs' streams, in registration order, get every packet; scrambled payload is not passed on.
    for (size_t index : {0u, 1u})
    {
        RecordingPID* s = ts.Stream(pid, index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetProgramNumber(), index + 1);
        // Nine calls from four packets: three for the unit start, three for its continuation, two
        // for the scrambled packet, which stops before the PES layer, and one for the packet
        // without payload.
        EXPECT_EQ(s->Kinds(), (std::vector<std::string>{"packet", "payload", "start", "packet", "payload", "data",
                                                        "packet", "payload", "packet"}));
        EXPECT_EQ(s->calls[0].data.size(), 188u);
        // The 20 payload bytes close the stuffed packet, so they begin at 188 - 20 = 168. Those of
        // the second packet follow its four header bytes, at 188 + 4 = 192.
        EXPECT_EQ(s->calls[1].position, 188 - 20);
        EXPECT_EQ(s->calls[2].data, head);
        EXPECT_EQ(s->calls[5].position, 188 + 4);
        EXPECT_TRUE(s->HasPayload());
    }
}

// A PID stream that keeps the base's packet and payload calls, as the library's PES PID streams do, and records
// what reaches its PES layer.
class PlainPID : public SPL::BaseRelation, public TSStreamPIDBase
{
public:
    using TSStreamPIDBase::TSStreamPIDBase;

    bool OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override
    {
        return Record("start", position, data, size, discontinuity);
    }
    bool OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override
    {
        return Record("data", position, data, size, discontinuity);
    }
    bool IsDetected(bool) override { return false; }
    void CompleteDetection() override {}

    std::string calls;

private:
    // Writes one call as "kind@position+size/first.last", with "!" added for a discontinuity. A
    // unit start in the third 188-byte packet begins "start@380+184/0.", since 2 * 188 + 4 = 380
    // and a PES packet opens with a zero byte. The first and last byte stand for the content, so
    // the data must not be empty.
    bool Record(const char* what, LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
    {
        calls += std::string(what) + "@" + std::to_string(position) + "+" + std::to_string(size) + "/" +
                 std::to_string(data[0]) + "." + std::to_string(data[size - 1]) + (discontinuity != 0 ? "!" : "") +
                 " ";
        return true;
    }
};

// A transport stream of such streams, which may take them as plain ones or not.
class PlainTS : public TSTransportStream, public SPL::BaseNotify
{
public:
    PlainTS() { Subscribe(this); }
    ~PlainTS() override { Unsubscribe(this); }

    TSStreamPIDBase* CreateStream(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType) override
    {
        auto* stream = new PlainPID(PID, program_number, stream_type, esType);
        AddChild(stream);
        return stream;
    }
    // typeid of the reference gives the object's real class, and only PlainPID itself passes. A
    // class derived from it could override the packet or payload calls, and such a stream may not
    // be taken as plain.
    bool IsPlainPIDStream(const TSStreamPIDBase& stream) const override
    {
        return plain && typeid(stream) == typeid(PlainPID);
    }
    // The states are joined in the order they arrive, so a difference in number or in order
    // changes the text.
    void Notify(SPL::StreamStateHelper*) override { states += std::to_string(GetStateValue()); }

    // Everything the packets led to, in one text.
    std::string Summary() const
    {
        // Holds what the two ways through the transport stream could do differently:
        // notifications, gap and repeat counts, the streams with their program numbers, and the
        // calls of each. Comparing two such texts compares a whole run at once.
        std::string s = "states " + states + "; gaps " + std::to_string(GetTotalGaps()) + ", repeated " +
                        std::to_string(GetRepeatedPackets()) + "\n";
        for (const auto& [pid, stream] : GetPIDStreamMap())
        {
            const auto* p = dynamic_cast<const PlainPID*>(stream);
            s += std::to_string(pid) + "/" + std::to_string(stream->GetProgramNumber()) +
                 (stream->HasPayload() ? " payload: " : ": ") + (p != nullptr ? p->calls : "?") + "\n";
        }
        return s;
    }

    // Has to be set before the first packet is fed, so that one run keeps to one way throughout.
    bool plain = true;
    std::string states;
};

// Runs each packet list twice, once with the streams taken as plain and once through the general
// steps, and expects the same summary. The general run is the reference, so no expected calls are
// written down; a new case needs only its packets.
TEST(TSTransportStream, PlainStreamsGetWhatTheGeneralStepsHandThem)
{
    const WORD pid = 0x100;
    // Each case opens with these two tables: the PAT puts the PMT of program 1 on PID 0x20, and
    // the PMT makes the stream on PID 0x100. Counters on that PID are therefore free to start
    // anywhere.
    const Bytes pat = SectionPacket(0x00, 0, Pat({{1, 0x20}}));
    const Bytes pmt = SectionPacket(0x20, 0, Pmt(1, pid, {{0x02, pid, {}}}));
    const Bytes pes = PesStart(0xE0, 400);
    // The n-th 184 bytes of the PES packet, unit start on the first.
    auto piece = [&](size_t n, BYTE cc)
    {
        // Both ends are clamped to the size of the PES packet. Piece 2 starts at byte 368, takes
        // what is left and is filled up to 184 bytes with the value 2, so each piece makes a full
        // packet without an adaptation field.
        const size_t from = n * 184 < pes.size() ? n * 184 : pes.size();
        const size_t to = from + 184 < pes.size() ? from + 184 : pes.size();
        Bytes bytes(pes.begin() + static_cast<long>(from), pes.begin() + static_cast<long>(to));
        bytes.resize(184, static_cast<BYTE>(n));
        return Packet(pid, cc, n == 0, bytes);
    };
    // Takes its packet by value, as `damaged` does, so the same piece can also appear unchanged in
    // the list.
    auto scrambled = [&](Bytes p)
    {
        p[3] |= 0x80;
        return p;
    };
    auto damaged = [&](Bytes p)
    {
        p[1] |= 0x80;
        return p;
    };
    // A PCR body of 7 bytes with its length byte and the 4 header bytes takes 12 bytes, which
    // leaves exactly the 176 payload bytes of the packet below.
    Bytes pcrField = PCRField(123456);
    const Bytes withPCR = Packet(pid, 3, false, Bytes(176, 0x33), &pcrField);
    struct Case
    {
        const char* name;
        std::vector<Bytes> packets;
        UINT32 extraBytes; // after every 188-byte packet: 4 for a 192-byte stream, 16 for a 204-byte one
    };
    // Each list leaves the in-step run in a different way and mostly returns to it, so that the
    // change back is compared too. In "damaged packet" counter 1 comes twice, but the damaged one
    // is not counted, so the second is no repeat; in "repeated packet" it comes three times, and
    // only the middle one is dropped.
    const std::vector<Case> cases = {
        {"in step", {pat, pmt, piece(0, 0), piece(1, 1), piece(2, 2), piece(0, 3), piece(1, 4)}, 0},
        {"in step, 192-byte packets", {pat, pmt, piece(0, 0), piece(1, 1), piece(2, 2), piece(0, 3)}, 4},
        {"in step, 204-byte packets", {pat, pmt, piece(0, 0), piece(1, 1), piece(2, 2), piece(0, 3)}, 16},
        {"first packet of the PID", {pat, pmt, piece(1, 7), piece(2, 8)}, 0},
        {"continuity gap", {pat, pmt, piece(0, 0), piece(1, 1), piece(2, 3), piece(0, 4)}, 0},
        {"repeated packet", {pat, pmt, piece(0, 0), piece(1, 1), piece(1, 1), piece(1, 1), piece(2, 2)}, 0},
        {"adaptation field with a PCR", {pat, pmt, piece(0, 1), piece(1, 2), withPCR, piece(2, 4)}, 0},
        {"stuffed packet", {pat, pmt, piece(0, 0), StuffedPacket(pid, 1, false, Bytes(20, 0x44)), piece(2, 2)}, 0},
        {"no payload", {pat, pmt, piece(0, 0), AdaptationOnly(pid, 0), piece(1, 1)}, 0},
        {"scrambled packet", {pat, pmt, piece(0, 0), scrambled(piece(1, 1)), piece(2, 2)}, 0},
        {"damaged packet", {pat, pmt, piece(0, 0), damaged(piece(1, 1)), piece(1, 1), piece(2, 2)}, 0},
        // A new PAT makes the PID a PMT PID: its packets are sections from then on.
        {"the PID becomes a table PID",
         {pat, pmt, piece(0, 0), piece(1, 1), SectionPacket(0x00, 1, Pat({{1, 0x20}, {2, pid}})),
          SectionPacket(pid, 2, Pmt(2, 0x1F0, {{0x03, 0x101, {}}})), piece(2, 3)},
         0},
        // A second program lists the PID: both streams get its packets.
        {"a second program takes the PID",
         {pat, pmt, piece(0, 0), SectionPacket(0x00, 1, Pat({{1, 0x20}, {2, 0x21}})),
          SectionPacket(0x21, 0, Pmt(2, pid, {{0x02, pid, {}}})), piece(1, 1), piece(2, 2)},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes ts;
        for (const Bytes& p : c.packets)
        {
            // The extra bytes are 0x47, the value of a sync byte. A parser that did not keep to
            // the packet size could take one of them for the start of a packet.
            ts.insert(ts.end(), p.begin(), p.end());
            ts.insert(ts.end(), c.extraBytes, static_cast<BYTE>(0x47));
        }
        std::string summaries[2];
        for (const bool plain : {false, true})
        {
            using PlainProcessor =
                SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, PlainTS>;
            // A new processor for each run: counters, tables and streams left from the first run
            // would change the second.
            auto processor = std::make_unique<PlainProcessor>();
            processor->GetStream().plain = plain;
            // As the probe measured it.
            processor->GetConsumer().SetPacketSize(static_cast<BYTE>(188 + c.extraBytes));
            // 500 bytes is no multiple of 188, 192 or 204, so packets are cut at the ends of
            // chunks. With 188-byte packets the first chunk holds two whole ones and 124 bytes of
            // the third.
            SPL::FeedWindowed(*processor, ts.data(), ts.size(), SPL::FixedChunks{500}, SPL::FeedEnd::KeepOpen);
            summaries[plain ? 1 : 0] = processor->GetStream().Summary();
        }
        EXPECT_EQ(summaries[1], summaries[0]);
        // An "@" appears only when bytes reached a PES layer. Without this check two runs that
        // delivered nothing would be equal and pass.
        EXPECT_NE(summaries[0].find("@"), std::string::npos) << summaries[0];
    }
}

TEST(TSTransportStream, PCRsReachEveryProgramOfThePCRPID)
{
    Processor processor;
    TestTS& ts = processor.GetStream();
    // Both programs take their PCRs from a PID that carries no elementary stream.
    const Bytes pmt1 = Pmt(1, 0x1F0, {{0x02, 0x101, {}}});
    const Bytes pmt2 = Pmt(2, 0x1F0, {{0x1B, 0x201, {}}});
    const Bytes pmt3 = Pmt(3, 0x301, {{0x03, 0x301, {}}});
    Feed(processor, {SectionPacket(0, 0, Pat({{1, 0x1000}, {2, 0x1100}, {3, 0x1200}})), SectionPacket(0x1000, 0, pmt1),
                     SectionPacket(0x1100, 0, pmt2), SectionPacket(0x1200, 0, pmt3), AdaptationOnly(0x1F0, 0, PCRField(1000, 7)),
                     AdaptationOnly(0x1F1, 0, PCRField(5))});
    // The PCR counts 27 MHz ticks: 300 for each tick of the base, plus the extension. This gives
    // 300007, and base 5 on the unlisted PID gives 1500.
    const LONGLONG pcr = 1000 * 300 + 7;
    // A PCR of a PID no stored PMT lists belongs to program 0.
    EXPECT_EQ(ts.programPCRs, (std::vector<std::pair<WORD, LONGLONG>>{{1, pcr}, {2, pcr}, {0, 1500}}));
    // The streams get the PCR through their program, though no packet of their own PIDs was fed.
    // The stream of program 3 gets none, because its PCR PID sent none.
    EXPECT_EQ(ts.Stream(0x101)->pcrs, std::vector<LONGLONG>{pcr});
    EXPECT_EQ(ts.Stream(0x201)->pcrs, std::vector<LONGLONG>{pcr});
    EXPECT_TRUE(ts.Stream(0x301)->pcrs.empty());
}

TEST(TSTransportStream, PMTsMakeAStreamPerProgramAndPID)
{
    Processor processor;
    TestTS& ts = processor.GetStream();
    // Programs 1 and 2 both list PID 0x300, so a stream is told apart by program and PID together.
    const Bytes pmt1 = Pmt(1, 0x100, {{0x02, 0x100, {}}, {0x03, 0x300, {}}, {0x84, 0x400, {}}});
    const Bytes pmt2 = Pmt(2, 0x300, {{0x03, 0x300, {}}});
    // Leaves only the notifications of the four packets fed next, whose exact order is compared.
    ts.states.clear();
    Feed(processor, {SectionPacket(0, 0, Pat({{1, 0x1000}, {2, 0x1100}})), SectionPacket(0x1000, 0, pmt1),
                     SectionPacket(0x1100, 0, pmt2), SectionPacket(0x1000, 1, pmt1)});
    // PAT; the first PMT adds two streams (0x84 is not supported); the second one; the repeated PMT nothing.
    EXPECT_EQ(ts.states,
              (std::vector<E_TransportStreamState>{
                  E_TransportStreamState::Packet, E_TransportStreamState::PAT, E_TransportStreamState::Packet,
                  E_TransportStreamState::StreamAdded, E_TransportStreamState::StreamAdded, E_TransportStreamState::PMT,
                  E_TransportStreamState::Packet, E_TransportStreamState::StreamAdded, E_TransportStreamState::PMT,
                  E_TransportStreamState::Packet, E_TransportStreamState::PMT}));
    EXPECT_EQ(ts.StreamCount(0x100), 1u);
    // The two streams of PID 0x300 come in the order of their PMTs: index 0 is program 1, index 1
    // is program 2.
    EXPECT_EQ(ts.StreamCount(0x300), 2u);
    EXPECT_EQ(ts.StreamCount(0x400), 0u);
    EXPECT_EQ(ts.Stream(0x300, 0)->GetProgramNumber(), 1);
    EXPECT_EQ(ts.Stream(0x300, 1)->GetProgramNumber(), 2);
    EXPECT_EQ(ts.Stream(0x100)->GetESType(), SPL::ES_TYPE_MPEG_VIDEO);
    EXPECT_EQ(ts.Stream(0x300)->GetESType(), SPL::ES_TYPE_MPEG_AUDIO);
    EXPECT_EQ(ts.GetLastAddedStream(), ts.Stream(0x300, 1));
    // One stream for PID 0x100 and two for 0x300; the repeated PMT must not add any.
    EXPECT_EQ(ts.GetChildren().size(), 3u);
    // A stream that leaves the tree leaves the PID map.
    ts.Stream(0x300, 0)->DetachAll();
    // With the stream of program 1 gone, index 0 now means the stream of program 2.
    EXPECT_EQ(ts.StreamCount(0x300), 1u);
    EXPECT_EQ(ts.Stream(0x300)->GetProgramNumber(), 2);
}

TEST(TSTransportStream, UnannouncedPESPIDsGetAStreamFromTheirFirstPacket)
{
    struct Case
    {
        const char* name;
        Bytes packet;
        bool enable;
        UINT32 esType; // 0: no stream
    };
    const Bytes audio = PesStart(0xC0);
    // Stream ids 0xC0 and 0xEF lie in the MPEG audio and video ranges; private_stream_1 does not
    // tell its type and makes no stream. A payload of 20 bytes is too short to be judged and 21
    // are enough. Offset 13 is the last byte of the PTS, whose lowest bit is a marker that must be
    // one, so a header that breaks this rule is not believed.
    const std::vector<Case> cases = {
        {"MPEG audio", Packet(0x44, 0, true, audio), true, SPL::ES_TYPE_MPEG_AUDIO},
        {"MPEG video", Packet(0x44, 0, true, PesStart(0xEF)), true, SPL::ES_TYPE_VIDEO_DETECT},
        {"not enabled", Packet(0x44, 0, true, audio), false, 0},
        {"private_stream_1", Packet(0x44, 0, true, PesStart(0xBD)), true, 0},
        {"payload of 20 bytes", StuffedPacket(0x44, 0, true, Bytes(audio.begin(), audio.begin() + 20)), true, 0},
        {"payload of 21 bytes", StuffedPacket(0x44, 0, true, Bytes(audio.begin(), audio.begin() + 21)), true,
         SPL::ES_TYPE_MPEG_AUDIO},
        {"marker bit cleared", Packet(0x44, 0, true, pes_test::WithByte(audio, 13, 0x00)), true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Processor processor;
        TestTS& ts = processor.GetStream();
        if (c.enable)
            ts.EnableUnannouncedPES();
        // The second packet has no unit start. Where the first made no stream, it must not make
        // one either.
        Feed(processor, {c.packet, Packet(0x44, 1, false, pes_test::Filler(184))});
        if (c.esType == 0)
        {
            EXPECT_EQ(ts.StreamCount(0x44), 0u);
            continue;
        }
        ASSERT_EQ(ts.StreamCount(0x44), 1u);
        RecordingPID* s = ts.Stream(0x44);
        // No PMT has named the PID yet, so its stream belongs to program 0. The stream type is
        // 0x02 for audio as well as for video; only the ES type tells the two apart.
        EXPECT_EQ(s->GetProgramNumber(), 0);
        EXPECT_EQ(s->GetStreamType(), 0x02);
        EXPECT_EQ(s->GetESType(), c.esType);
        // The packet whose header made the stream is its first.
        EXPECT_EQ(s->Kinds(), (std::vector<std::string>{"packet", "payload", "start", "packet", "payload", "data"}));
    }

    // A PMT that lists the PID later claims its stream; another program listing it gets a stream of its own.
    Processor processor;
    TestTS& ts = processor.GetStream();
    ts.EnableUnannouncedPES();
    const Bytes pmt1 = Pmt(1, 0x44, {{0x03, 0x44, {}}});
    const Bytes pmt2 = Pmt(2, 0x44, {{0x03, 0x44, {}}});
    // The PES packet comes first and makes a stream of program 0. The first PMT turns it into the
    // stream of program 1, its repeat changes nothing, and the PMT of program 2 adds a second: two
    // streams, not three.
    Feed(processor, {Packet(0x44, 0, true, audio), SectionPacket(0, 0, Pat({{1, 0x1000}, {2, 0x1100}})),
                     SectionPacket(0x1000, 0, pmt1), SectionPacket(0x1000, 1, pmt1), SectionPacket(0x1100, 0, pmt2)});
    ASSERT_EQ(ts.StreamCount(0x44), 2u);
    EXPECT_EQ(ts.Stream(0x44, 0)->GetProgramNumber(), 1);
    // The claimed stream still has the audio type, which both its PES header and the PMT give.
    EXPECT_EQ(ts.Stream(0x44, 0)->GetESType(), SPL::ES_TYPE_MPEG_AUDIO);
    EXPECT_EQ(ts.Stream(0x44, 1)->GetProgramNumber(), 2);
    // Reset turns the flag off again.
    ts.Reset();
    EXPECT_FALSE(ts.IsUnannouncedPESEnabled());
}

TEST(TSTransportStream, IsDetectedWaitsForEveryPMTAndStream)
{
    Processor processor;
    TestTS& ts = processor.GetStream();
    // Without a PAT there is nothing to wait for yet, and that must not count as detected, even
    // with the argument true.
    EXPECT_FALSE(ts.IsDetected(true));
    const Bytes pmt1 = Pmt(1, 0x100, {{0x02, 0x100, {}}});
    // Program number 0 in a PAT gives the network PID and not a PMT, so only programs 1 and 2 are
    // waited for.
    Feed(processor, {SectionPacket(0, 0, Pat({{0, 0x10}, {1, 0x1000}, {2, 0x1100}})), SectionPacket(0x1000, 0, pmt1)});
    // With true, the one PMT that has come is enough. The recorder on PID 0x100 still answers
    // false for itself, so this call asks for the program structure and not for the types of the
    // streams.
    EXPECT_TRUE(ts.IsDetected(true));
    // Program 2's PMT never comes: after 11 PMT sections on one PID it is passed over.
    for (BYTE cc = 1; cc < 10; ++cc)
        Feed(processor, {SectionPacket(0x1000, cc, pmt1)});
    // One section came before the loop and nine within it, ten in all, which is still one short of
    // the limit. The section fed next is the eleventh.
    EXPECT_FALSE(ts.IsDetected(false));
    Feed(processor, {SectionPacket(0x1000, 10, pmt1)});
    EXPECT_TRUE(ts.IsDetected(false));

    // A supported stream without a PID stream holds detection up; an unsupported one does not.
    Processor other;
    TestTS& ts2 = other.GetStream();
    // CreateStream answers nullptr for this PID, so the stream can be listed in a PMT and still
    // have no PID stream.
    ts2.refused.push_back(0x101);
    Feed(other, {SectionPacket(0, 0, Pat({{1, 0x1000}})),
                 SectionPacket(0x1000, 0, Pmt(1, 0x100, {{0x02, 0x100, {}}, {0x84, 0x102, {}}}))});
    // PID 0x100 has its stream, and type 0x84 on PID 0x102 is not supported and so not waited for.
    EXPECT_TRUE(ts2.IsDetected(false));
    Feed(other, {SectionPacket(0x1000, 1, Pmt(1, 0x100, {{0x02, 0x100, {}}, {0x03, 0x101, {}}}))});
    EXPECT_FALSE(ts2.IsDetected(false));
}

TEST(TSTransportStream, DetectionCompletesWhenStreamsWithoutPayloadHadASecondOfPCRs)
{
    Processor processor;
    TestTS& ts = processor.GetStream();
    // Program 1 has PCRs, program 2 none (PCR_PID 0x1FFF): its stream takes the span of the first stream with one.
    Feed(processor, {SectionPacket(0, 0, Pat({{1, 0x1000}, {2, 0x1100}})),
                     SectionPacket(0x1000, 0, Pmt(1, 0x100, {{0x02, 0x100, {}}})),
                     SectionPacket(0x1100, 0, Pmt(2, 0x1FFF, {{0x03, 0x200, {}}}))});
    // Both pointers are used to the end of the test, while the flags and counters of the recorders
    // are set and read from outside.
    RecordingPID* video = ts.Stream(0x100);
    RecordingPID* audio = ts.Stream(0x200);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    video->detected = true;
    // With true, the audio stream without payload holds nothing up; with false it has to wait
    // until enough PCR time has passed.
    EXPECT_TRUE(ts.IsDetectionComplete(true));
    EXPECT_FALSE(ts.IsDetectionComplete(false));
    // From 0 to 89999 * 300 + 299 = 26999999 ticks, one tick short of a second at 27 MHz.
    Feed(processor, {AdaptationOnly(0x100, 0, PCRField(0)), AdaptationOnly(0x100, 0, PCRField(89999, 299))});
    EXPECT_FALSE(ts.IsDetectionComplete(false));
    Feed(processor, {AdaptationOnly(0x100, 0, PCRField(90000))});
    // 90000 * 300 ticks is exactly one second, and that is enough.
    EXPECT_EQ(video->GetPCRSpan(), 27000000);
    // The audio stream has no span of its own, so the answer below can rest only on the span of
    // the video stream.
    EXPECT_FALSE(audio->HasPCRSpan());
    EXPECT_TRUE(ts.IsDetectionComplete(false));
    // A stream that got payload waits until it is detected itself.
    Feed(processor, {Packet(0x200, 0, false, pes_test::Filler(184))});
    // Payload ends the exemption, however long the span is: the type can now be found from the
    // data.
    EXPECT_FALSE(ts.IsDetectionComplete(false));
    audio->detected = true;
    EXPECT_TRUE(ts.IsDetectionComplete(false));
    ts.CompleteDetection();
    EXPECT_EQ(video->completed + audio->completed, 2);
}

// The real PID streams over a generated stream, fed in chunks as the core reads it: detection completes, and each
// PID's stream is decided as ffprobe names it.
using RealProcessor =
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, TSTransportStream>;

// Feeds the file in chunks until detection completes; answers the bytes fed then.
size_t FeedUntilDetected(RealProcessor& processor, const Bytes& file, size_t chunk)
{
    // Takes the count of processed bytes after each chunk and stops the feed once detection is
    // complete. If that never happens, it ends with the count for the whole file, which the test's
    // limit of half the file then catches.
    size_t fed = 0;
    SPL::FeedWindowed(processor, file.data(), file.size(), SPL::FixedChunks{static_cast<UINT32>(chunk)},
                      SPL::FeedEnd::KeepOpen,
                      [&](UINT64 done)
                      {
                          fed = static_cast<size_t>(done);
                          return !processor.GetStream().IsDetectionComplete(false);
                      });
    return fed;
}

// Turns the class of the stream's descriptor into the name ffprobe uses. The class alone decides,
// not the MPEG version or the audio layer, so the fixed names suit the streams of this test. A
// class not listed gives its type name, which makes the comparison fail with a readable text.
std::string CodecOf(const SPL_PS::PSPESStream& stream)
{
    const SPL::BaseStreamDescriptor* d = stream.GetDescriptor();
    if (dynamic_cast<const SPL_H264::H264StreamDescriptor*>(d) != nullptr)
        return "h264";
    if (auto* aac = dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(d))
        return aac->IsLATM() ? "aac_latm" : "aac";
    if (dynamic_cast<const SPL_VES::VESStreamDetector*>(d) != nullptr)
        return "mpeg2video";
    if (dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d) != nullptr)
        return "mp2";
    return d == nullptr ? "none" : typeid(*d).name();
}

TEST(TSTransportStream, GeneratedStreamsAreFoundAndDecidedAsFFprobeNamesThem)
{
    for (const char* name : {"ts_h264_aac.ts", "ts_two_programs.ts"})
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const Bytes file = ReadFile(path);
        const std::vector<ProbeStream> probe = ReadProbeStreams(path);
        ASSERT_FALSE(probe.empty());
        // The larger chunk holds many packets. 1000 bytes is no multiple of 188, so the small one
        // cuts packets at nearly every end.
        for (size_t chunk : {size_t(65536), size_t(1000)})
        {
            SCOPED_TRACE(chunk);
            RealProcessor processor;
            TSTransportStream& ts = processor.GetStream();
            const size_t fed = FeedUntilDetected(processor, file, chunk);
            // The program structure and every stream's type are known well before the end of the file.
            EXPECT_LT(fed, file.size() / 2);
            EXPECT_EQ(ts.GetTotalGaps(), 0u);
            // Settles the types before they are read: below, each PID must have exactly one stream
            // left, with its final descriptor.
            ts.CompleteDetection();

            std::map<std::string, std::string> found;
            for (const auto& [pid, base] : ts.GetPIDStreamMap())
            {
                auto* stream = dynamic_cast<SPL_TS::TSStreamPID*>(base);
                ASSERT_NE(stream, nullptr);
                const auto& streams = stream->GetProgramStream().GetStreams();
                ASSERT_EQ(streams.size(), 1u) << pid;
                char id[16];
                // Writes the PID as ffprobe writes a stream's id, so that both maps have the same
                // keys.
                std::snprintf(id, sizeof(id), "0x%x", pid);
                found[id] = CodecOf(*streams.begin()->second);
                // The program number is part of the key in the program stream and has to agree
                // with that of the PID stream.
                EXPECT_EQ(streams.begin()->first.m_dwProgram, base->GetProgramNumber());
            }
            std::map<std::string, std::string> expected;
            for (const ProbeStream& s : probe)
                expected[s.id] = s.codec_name;
            EXPECT_EQ(found, expected);

            // The rest of the file goes through the built streams.
            const size_t offset = fed;
            // Position and data both go on at the byte where the detection feed stopped. A packet
            // lost at the seam would show as a continuity gap below.
            processor.Process(static_cast<LONGLONG>(offset), file.data() + offset,
                              static_cast<UINT32>(file.size() - offset), 0, 0);
            EXPECT_EQ(ts.GetTotalGaps(), 0u);
            ts.EndOfStream();
        }
    }
}

TEST(TSTransportStream, SLPIDsGetTheStreamsTheirObjectDescriptorsDescribe)
{
    SL_STREAMS_OR_SKIP(streams);
    const SLStream& s = streams->front();
    RealProcessor processor;
    TSTransportStream& ts = processor.GetStream();
    // The whole stream in one call, so tables, object descriptors and payload have all been seen
    // before the first check.
    processor.Process(0, s.ts.data(), static_cast<UINT32>(s.ts.size()), 0, 0);
    // The PMT repeats after the object descriptors, so both SL PIDs have their PID stream.
    EXPECT_TRUE(ts.IsDetected(false));
    EXPECT_TRUE(ts.IsDetectionComplete(false));
    std::vector<TSStreamPIDBase*> video, audio;
    ts.GetPIDStreams(SLStream::kVideoPID, video);
    ts.GetPIDStreams(SLStream::kAudioPID, audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    ASSERT_NE(dynamic_cast<SPL_TS::TSStreamPIDSL*>(video[0]), nullptr);
    ASSERT_NE(dynamic_cast<SPL_TS::TSStreamPIDSL*>(audio[0]), nullptr);
    EXPECT_EQ(video[0]->GetStreamType(), 0x1B);
    EXPECT_EQ(audio[0]->GetStreamType(), 0x0F);
    // The PMT's stream types are kept, but the ES type stays open: what the stream carries is
    // taken from its object descriptor.
    EXPECT_EQ(video[0]->GetESType(), SPL::ES_TYPE_NONE);
    ts.CompleteDetection();

    // The cast needs no check of its own, as the assertions above have proved the class of both
    // streams.
    auto& videoPS = static_cast<SPL_TS::TSStreamPIDSL*>(video[0])->GetProgramStream();
    auto& audioPS = static_cast<SPL_TS::TSStreamPIDSL*>(audio[0])->GetProgramStream();
    ASSERT_EQ(videoPS.GetStreams().size(), 1u);
    ASSERT_EQ(audioPS.GetStreams().size(), 1u);
    // The descriptor has already named the codec, so no detector is left to look for it in the
    // payload.
    EXPECT_TRUE(videoPS.GetDetectors().empty());
    auto* h264 = dynamic_cast<SPL::H264SLStreamTemplate*>(videoPS.GetStreams().begin()->second);
    ASSERT_NE(h264, nullptr);
    EXPECT_EQ(h264->GetKey().m_bStreamId, 0xE0);
    EXPECT_NE(dynamic_cast<SPL::AACSLStreamTemplate*>(audioPS.GetStreams().begin()->second), nullptr);
    // The parameter sets of the object descriptor, before any payload reached the stream.
    auto* descriptor = dynamic_cast<const SPL_H264::H264StreamDescriptor*>(h264->GetDescriptor());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_TRUE(descriptor->IsDetected());
    EXPECT_TRUE(descriptor->m_SPS.IsValid());
    EXPECT_TRUE(descriptor->m_PPS.IsValid());
    EXPECT_EQ(h264->GetSLConfig().timeStampResolution, s.resolution);

    // A second run of the stream goes through the SL streams: every NAL unit and ADTS frame comes out.
    struct Count : SPL::BaseNotify
    {
        void Notify(SPL::StreamStateHelper*) override { ++units; }
        size_t units = 0;
    } nal, adts;
    // Subscribed after the first run, so only the units of the second one are counted.
    h264->GetElementaryStream().Subscribe(&nal);
    auto* aac = static_cast<SPL::AACSLStreamTemplate*>(audioPS.GetStreams().begin()->second);
    aac->GetElementaryStream().Subscribe(&adts);
    // The second run starts at position 0 again and needs the reset. The streams built in the
    // first run must survive it, as the pointers and subscriptions taken above are still in use.
    processor.Reset();
    processor.Process(0, s.ts.data(), static_cast<UINT32>(s.ts.size()), 0, 0);
    // Up to two NAL units may be missing, while the ADTS frames must match exactly. The unsigned
    // subtraction needs a stream of at least three NAL units, or it would wrap around.
    EXPECT_GT(nal.units, s.nalUnits.size() - 3);
    EXPECT_EQ(adts.units, s.adtsFrames.size());
    // The counters are local and are destroyed before the processor, so the streams must let go of
    // them first.
    h264->GetElementaryStream().Unsubscribe(&nal);
    aac->GetElementaryStream().Unsubscribe(&adts);
}
} // namespace
} // namespace kolbrin_test::ts
