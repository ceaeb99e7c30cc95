// A transport PID mapped onto an output of its own: whole packets, payloads or PSI sections, from hand-made
// payloads (the section cases a packet can hold) and from the generated transport streams.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ps/PesTestBytes.h"
#include "containers/ts/TSErrorInjection.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "containers/ts/TSToolFacts.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "containers/ts/TsTestData.h"
#include "core/streams/DTSStreamPIDTS.h"
#include "core/streams/DTSTransportStream.h"
#include "streamlib/ParserProcessor.h"
#include "support/RecordingDataSink.h"
#include "support/RecordingStreamFactory.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using DMX::STREAMS::DTSStreamPIDTS;
using ts::Bytes;
using ts::Join;

// The PID the hand-made payloads are handed over with. The test expects it again in the key of
// each section delivery.
constexpr WORD kPID = 0x1FF;

// The container the mapped PIDs are served by.
using MappedContainer = DMX::STREAMS::DTSTransportStream;
// Mapped mode: no PID stream for what the PMTs list.
void PrepareMapped(MappedContainer& container, DMX::IDataDispatcher* factory)
{
    // The second argument selects mapped mode. The container test further down checks that it adds
    // no PID streams to those mapped by hand and asks the factory for nothing.
    container.SetStreamFactory(factory, 1);
}
constexpr WORD kProgram = 0x7FFF;

// A section of the given total size (section_length + 3), its bytes numbered so that a shift shows.
Bytes SectionOfSize(UINT32 total, BYTE table_id = 0x80)
{
    // total must be at least 3, because the three header bytes are written unconditionally and the
    // unsigned subtraction below would wrap for less.
    Bytes s(total);
    const UINT32 length = total - 3;
    s[0] = table_id;
    // section_length takes 12 bits: the low nibble here and the whole next byte. For a total of
    // 303 the length is 300 = 0x12C, which gives 0xB1 and 0x2C. A length above 4095 would spill
    // into the flag bits.
    s[1] = static_cast<BYTE>(0xB0 | (length >> 8));
    s[2] = static_cast<BYTE>(length);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so a delivery that is a few bytes off
    // cannot match. The last four bytes are numbered too and form no real CRC_32, and the cases
    // still expect them delivered.
    for (UINT32 i = 3; i < total; ++i)
        s[i] = static_cast<BYTE>(i * 7 + table_id);
    return s;
}

Bytes Slice(const Bytes& b, size_t from, size_t to)
{
    // The range is half open: Slice(s300, 0, 183) and Slice(s300, 183, 303) together are the whole
    // section. Both ends must lie within the bytes.
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// A 184-byte payload: the bytes, then stuffing.
Bytes Payload(const Bytes& bytes)
{
    Bytes p = bytes;
    // 0xFF where a table_id would stand marks stuffing, so a section walk ends there. resize would
    // also cut a longer input, so callers keep pointer_field and section bytes within 184.
    p.resize(184, 0xFF);
    return p;
}

// One call to OnTSPayload. A piece that is not wrapped in Payload() may be shorter than 184 bytes,
// as in a packet whose adaptation field takes the rest; this is how a section header gets cut at a
// packet's end.
struct Piece
{
    bool unitStart;
    Bytes payload;
    // Set to 1 for a payload that follows a continuity gap; cases that leave it out have none.
    BYTE discontinuity = 0;
};

// One delivery the sink should have received, in order.
struct Expected
{
    size_t piece;  // which payload the delivery came from
    // The pointer_field byte counts, so a section that starts right behind a pointer_field of 0 is
    // at offset 1, while a continuation without pointer_field is at offset 0.
    size_t offset; // its first byte in that payload
    Bytes bytes;
    BYTE unitStart;
};

// A mapped PSI PID fed the payloads, each at position 1000 × its index.
struct SectionRun
{
    // The sink stays declared before the PID: the PID gets its address on construction and is
    // destroyed first.
    RecordingDataSink sink;
    DTSStreamPIDTS pid{kPID, kProgram, 0, &sink, 0, DTSStreamPIDTS::CONTENT_SECTIONS};

    explicit SectionRun(const std::vector<Piece>& pieces)
    {
        // Payloads are at most 184 bytes, so positions 1000 apart cannot overlap, and a delivered
        // position names both its payload and its offset. The whole run happens in the
        // constructor; afterwards the test only reads the sink and the counters.
        for (size_t i = 0; i < pieces.size(); ++i)
            pid.OnTSPayload(static_cast<LONGLONG>(i * 1000), pieces[i].payload.data(),
                            static_cast<UINT32>(pieces[i].payload.size()), pieces[i].discontinuity,
                            pieces[i].unitStart ? 1 : 0, kPID);
    }
};

TEST(DTSStreamPIDTS, DeliversTheSectionsOfMappedPSIPayloads)
{
    // This name gives the section_length, 300, for 303 bytes in all. The numbers in s30, s188 and
    // s500 are total sizes instead. Each section has its own table_id, so bytes of one cannot pass
    // for another's.
    const Bytes s300 = SectionOfSize(303);
    const Bytes a = SectionOfSize(20, 0x81);
    const Bytes b = SectionOfSize(40, 0x82);
    const Bytes s30 = SectionOfSize(30, 0x83);
    const Bytes longCut = SectionOfSize(200, 0x84);
    const Bytes s500 = SectionOfSize(500, 0x85);
    const Bytes s188 = SectionOfSize(188, 0x86);
    struct Case
    {
        const char* name;
        std::vector<Piece> pieces;
        std::vector<Expected> expected;
        // Counts sections given up before their end. An oversized pointer_field raises
        // pointerFaults, and raises this as well only if the pending section could not be finished
        // in that payload.
        UINT64 dropped = 0;
        UINT64 pointerFaults = 0;
    };
    // A section is delivered in parts as its packets come, not collected first. In the s500 case
    // 183 bytes arrive, 317 are pending, the next payload holds 183 of them behind its
    // pointer_field of 190, and the last 134 are forgotten: one drop, one pointer fault. With s300
    // only 120 are pending, so the section ends inside the payload and nothing is dropped.
    const Case cases[] = {
        {"a section of section_length 300 from pointer_field 0: 183 bytes, then the remaining 120",
         {{true, Payload(Join({{0}, Slice(s300, 0, 183)}))}, {false, Payload(Slice(s300, 183, 303))}},
         {{0, 1, Slice(s300, 0, 183), 1}, {1, 0, Slice(s300, 183, 303), 0}}},
        {"pointer_field 5 ends the section in progress with its last 5 bytes, then the new one starts",
         {{true, Payload(Join({{0}, Slice(s188, 0, 183)}))}, {true, Payload(Join({{5}, Slice(s188, 183, 188), a}))}},
         {{0, 1, Slice(s188, 0, 183), 1}, {1, 1, Slice(s188, 183, 188), 0}, {1, 6, a, 1}}},
        {"two sections and stuffing in one packet", {{true, Payload(Join({{0}, a, b}))}}, {{0, 1, a, 1}, {0, 21, b, 1}}},
        {"the last section of a packet goes on into the next, and a new one follows its end",
         {{true, Payload(Join({{0}, a, Slice(longCut, 0, 163)}))},
          {true, Payload(Join({{37}, Slice(longCut, 163, 200), s30}))}},
         {{0, 1, a, 1}, {0, 21, Slice(longCut, 0, 163), 1}, {1, 1, Slice(longCut, 163, 200), 0}, {1, 38, s30, 1}}},
        {"a header cut after 2 bytes takes its length from the next packet",
         {{true, Join({{0}, Slice(s300, 0, 2)})}, {false, Slice(s300, 2, 186)}, {false, Payload(Slice(s300, 186, 303))}},
         {{0, 1, Slice(s300, 0, 2), 1}, {1, 0, Slice(s300, 2, 186), 0}, {2, 0, Slice(s300, 186, 303), 0}}},
        {"a header cut after 1 byte, its rest in a packet that starts another section",
         {{true, Join({{0}, Slice(a, 0, 1)})}, {true, Payload(Join({{19}, Slice(a, 1, 20), b}))}},
         {{0, 1, Slice(a, 0, 1), 1}, {1, 1, Slice(a, 1, 20), 0}, {1, 20, b, 1}}},
        {"a pointer_field past the payload ends the pending section within the payload and starts none",
         {{true, Payload(Join({{0}, Slice(s300, 0, 183)}))},
          {true, Payload(Join({{200}, Slice(s300, 183, 303)}))},
          {false, Payload(a)}},
         {{0, 1, Slice(s300, 0, 183), 1}, {1, 1, Slice(s300, 183, 303), 0}},
         0,
         1},
        {"a pointer_field past the payload with more pending than the payload holds: the rest is forgotten",
         {{true, Payload(Join({{0}, Slice(s500, 0, 183)}))},
          {true, Payload(Join({{190}, Slice(s500, 183, 366)}))},
          {false, Payload(Slice(s500, 366, 500))}},
         {{0, 1, Slice(s500, 0, 183), 1}, {1, 1, Slice(s500, 183, 366), 0}},
         1,
         1},
        {"a continuity gap drops the rest of the section in progress",
         {{true, Payload(Join({{0}, Slice(s300, 0, 183)}))},
          {false, Payload(Slice(s300, 183, 303)), 1},
          {true, Payload(Join({{0}, a})), 0}},
         {{0, 1, Slice(s300, 0, 183), 1}, {2, 1, a, 1}},
         1},
        {"without a section in progress a continuation delivers nothing", {{false, Payload(a)}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SectionRun run(c.pieces);
        const auto& got = run.sink.m_Data;
        // The sizes must agree before the loop below indexes the expected list with the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Expected& e = c.expected[i];
            // For the section s30 behind a pointer_field of 37 this is 1 * 1000 + 38: the
            // pointer_field byte and 37 bytes of the previous section come first.
            EXPECT_EQ(got[i].llPosition, static_cast<LONGLONG>(e.piece * 1000 + e.offset));
            EXPECT_EQ(got[i].bytes, e.bytes);
            EXPECT_EQ(got[i].bUnitStart, e.unitStart);
            // The first part of a section has time 0 and its later parts have none, so an output
            // sees one timed unit per section.
            EXPECT_EQ(got[i].rtPTS, e.unitStart != 0 ? 0 : TIME_NOT_SET);
            EXPECT_EQ(got[i].key, SPL::StreamKey(kProgram, 0, 0, kPID, 1));
        }
        EXPECT_EQ(run.pid.GetDroppedSections(), c.dropped);
        EXPECT_EQ(run.pid.GetPointerFaults(), c.pointerFaults);
        // No case may leave bytes pending, whether its sections were completed, dropped at a gap
        // or forgotten after a bad pointer_field. A remainder would swallow the start of later
        // data.
        EXPECT_EQ(run.pid.GetSectionRemaining(), 0u);
    }
}

TEST(DTSStreamPIDTS, DeliversTheTransportPacketWithoutStampOrParity)
{
    // The 4 bytes beyond 188 in the 192-byte form and the 16 in the 204-byte form must not reach
    // the sink.
    for (UINT32 size : {188u, 192u, 204u})
    {
        SCOPED_TRACE(size);
        RecordingDataSink sink;
        DTSStreamPIDTS pid(kPID, kProgram, 0, &sink, 0, DTSStreamPIDTS::CONTENT_PACKETS);
        Bytes packets(3 * size, 0x11);
        for (UINT32 i = 0; i < 3; ++i)
        {
            // The reset comes before the third packet, so the first and the third are each the
            // first one after a fresh start.
            if (i == 2)
                pid.Reset();
            // All three packets carry the unit-start flag, yet the second is expected without a
            // time. In packet mode the time therefore depends on being first, not on a unit start.
            pid.OnTSPacket(i * size, packets.data() + i * size, size, 0, 1, kPID);
            // Payloads are not delivered as such.
            pid.OnTSPayload(i * size + 4, packets.data() + i * size + 4, 184, 0, 1, kPID);
        }
        ASSERT_EQ(sink.m_Data.size(), 3u);
        for (UINT32 i = 0; i < 3; ++i)
        {
            EXPECT_EQ(sink.m_Data[i].bytes.size(), 188u);
            // The position is the one passed in, unchanged. For 192-byte packets the stamp is not
            // added here; the generated streams below show positions that already count it.
            EXPECT_EQ(sink.m_Data[i].llPosition, static_cast<LONGLONG>(i * size));
        }
        EXPECT_EQ(sink.m_Data[0].rtPTS, 0);
        EXPECT_EQ(sink.m_Data[1].rtPTS, TIME_NOT_SET);
        EXPECT_EQ(sink.m_Data[2].rtPTS, 0) << "timed again after a reset";
    }
}

TEST(DTSStreamPIDTS, DeliversEveryPayloadTimedOnUnitStarts)
{
    // Payload mode is the counterpart of packet mode: OnTSPacket is called for each packet too and
    // must deliver nothing, which the count of 5 checks.
    RecordingDataSink sink;
    DTSStreamPIDTS pid(kPID, kProgram, 0, &sink, 0, DTSStreamPIDTS::CONTENT_PAYLOAD);
    const Bytes payload(184, 0x22);
    const bool starts[] = {true, false, false, true, false};
    for (size_t i = 0; i < 5; ++i)
    {
        pid.OnTSPacket(static_cast<LONGLONG>(i * 188), payload.data(), 188, 0, starts[i] ? 1 : 0, kPID);
        pid.OnTSPayload(static_cast<LONGLONG>(i * 188 + 4), payload.data(), 184, i == 4 ? 1 : 0, starts[i] ? 1 : 0,
                        kPID);
    }
    ASSERT_EQ(sink.m_Data.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(sink.m_Data[i].llPosition, static_cast<LONGLONG>(i * 188 + 4));
        EXPECT_EQ(sink.m_Data[i].bUnitStart, starts[i] ? 1 : 0);
        // Unlike packet mode, each unit start is timed again without a reset, here the payloads 0
        // and 3.
        EXPECT_EQ(sink.m_Data[i].rtPTS, starts[i] ? 0 : TIME_NOT_SET);
        EXPECT_EQ(sink.m_Data[i].bytes.size(), 184u);
    }
    // The gap flag is passed on with the payload, which is still delivered. In section mode a gap
    // instead drops the rest of the section in progress.
    EXPECT_EQ(sink.m_Data[4].bDiscontinuity, 1);
}
} // namespace
} // namespace kolbrin_test

namespace kolbrin_test
{
namespace
{
using ts::TSErrorInjection;
using MappedProcessor =
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, MappedContainer>;

// The PMT PID of the first program the stream's first PAT lists.
WORD FirstPMTPID(const TSErrorInjection& ts)
{
    // Without a PAT the result is 0, which the caller refuses, since PID 0 carries the PAT itself.
    const size_t at = ts.Find(0, 0, true);
    if (at == TSErrorInjection::npos)
        return 0;
    const Bytes payload = ts.Payload(at);
    // Skips the pointer_field and the bytes it jumps over, so section is the index of the
    // table_id.
    const size_t section = 1 + payload[0];
    const size_t length = ((payload[section + 1] & 0x0F) << 8) | payload[section + 2];
    // Entries start after the 8 header bytes and end before the 4 CRC bytes. With one program
    // section_length is 5 + 4 + 4 = 13, so with the section at 0 the limit is 3 + 13 - 4 = 12: the
    // entry at 8 fits and one at 12 does not.
    for (size_t entry = section + 8; entry + 4 <= section + 3 + length - 4; entry += 4)
    {
        const WORD program = static_cast<WORD>((payload[entry] << 8) | payload[entry + 1]);
        // Program number 0 gives the network PID, not a PMT PID, so that entry is passed over.
        if (program != 0)
            return static_cast<WORD>(((payload[entry + 2] & 0x1F) << 8) | payload[entry + 3]);
    }
    return 0;
}

// The sections that begin in the PID's packets, as the packets carry them (each within one packet).
std::vector<Bytes> SectionsOf(const TSErrorInjection& ts, WORD pid)
{
    std::vector<Bytes> sections;
    for (size_t i : ts.PacketsOf(pid))
    {
        // Only a payload with the unit-start flag begins with a pointer_field; in others the first
        // byte would be misread as one.
        if (!ts.UnitStart(i) || !ts.HasPayload(i))
            continue;
        const Bytes payload = ts.Payload(i);
        size_t at = 1 + payload[0];
        // Stops at stuffing (0xFF) or when fewer than the 3 bytes needed for the length are left.
        while (at + 3 <= payload.size() && payload[at] != 0xFF)
        {
            // The 3 bytes up to and including section_length are not part of its count.
            const size_t total = 3 + (((payload[at + 1] & 0x0F) << 8) | payload[at + 2]);
            sections.emplace_back(payload.begin() + static_cast<long>(at),
                                  payload.begin() + static_cast<long>(std::min(at + total, payload.size())));
            at += total;
        }
    }
    return sections;
}

// The sections a mapped PSI PID delivered: each delivery with the unit-start flag opens one.
std::vector<Bytes> JoinSections(const RecordingDataSink& sink)
{
    std::vector<Bytes> sections;
    for (const RecordingDataSink::Data& d : sink.m_Data)
    {
        // The check for an empty list keeps back() valid if the first delivery has no unit-start
        // flag. Such a part then opens a section and shows up as a mismatch.
        if (d.bUnitStart != 0 || sections.empty())
            sections.emplace_back();
        sections.back().insert(sections.back().end(), d.bytes.begin(), d.bytes.end());
    }
    return sections;
}

TEST(DTSStreamPIDTS, MappedPIDsOfGeneratedStreamsDeliverTheFilesPacketsSectionsAndPayloads)
{
    // When streams are required the test goes on without ffprobe instead of skipping.
    if (!HaveTool("ffprobe") && !RequireStreams())
        GTEST_SKIP() << "ffprobe is not installed";
    for (const std::string& name : ts::GeneratedTransportStreams())
    {
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const ts::ToolFacts& facts = ts::FactsOf(path);
        ASSERT_FALSE(facts.streams.empty());
        const WORD es = static_cast<WORD>(facts.streams[0].pid);
        const std::vector<BYTE> file = ReadFile(path);
        SPL_TS::TSStreamDescriptor probe;
        ASSERT_TRUE(probe.Detect(file.data(), static_cast<UINT32>(std::min<size_t>(file.size(), 256 * 1024))));
        // A 188-byte stream also in its 204-byte form, parity bytes behind every packet.
        std::vector<std::pair<UINT32, std::vector<BYTE>>> forms = {{probe.GetPacketSize(), file}};
        if (probe.GetPacketSize() == 188)
            forms.emplace_back(204, ts::With204BytePackets(file));
        for (const auto& [packetSize, bytes] : forms)
        {
            SCOPED_TRACE(packetSize);
            const TSErrorInjection ts(bytes, packetSize);
            // The arrival stamp of a 192-byte packet comes before the sync byte, so positions in
            // the packet shift by 4. Parity bytes come behind the packet and shift nothing within
            // it.
            const size_t lead = packetSize == 192 ? 4 : 0;
            const WORD pmt = FirstPMTPID(ts);
            ASSERT_NE(pmt, 0);

            for (const auto& [plan, chunks] : pes_test::ChunkPlans())
            {
                // The deliveries must be the same however the file is cut up, so each plan gets a
                // fresh processor, container and set of sinks.
                if (plan != "whole" && plan != "chunk 333" && plan != "random 1")
                    continue;
                SCOPED_TRACE(plan);
                MappedProcessor processor;
                processor.GetConsumer().SetPacketSize(static_cast<BYTE>(packetSize));
                MappedContainer& container = processor.GetStream();
                RecordingStreamFactory factory;
                PrepareMapped(container, &factory);
                RecordingDataSink packets, payloads, pat, pmtSections;
                // Mapping must be finished before the first byte is fed, because the checks expect
                // deliveries from the file's first packet on.
                auto map = [&](WORD pid, RecordingDataSink& sink, UINT32 content)
                {
                    auto* stream = new DTSStreamPIDTS(pid, kProgram, 0, &sink, 0, content);
                    container.AddChild(stream);
                    container.AddStream(stream);
                };
                map(es, packets, DTSStreamPIDTS::CONTENT_PACKETS);
                map(es, payloads, DTSStreamPIDTS::CONTENT_PAYLOAD);
                map(0, pat, DTSStreamPIDTS::CONTENT_SECTIONS);
                map(pmt, pmtSections, DTSStreamPIDTS::CONTENT_SECTIONS);
                pes_test::Feed(processor, bytes, chunks);
                // Four entries for three PIDs: the elementary stream is mapped twice, as packets
                // and as payloads, and each mapping has an entry of its own.
                EXPECT_EQ(container.GetPIDStreamMap().size(), 4u) << "mapped mode makes no PID streams";
                EXPECT_TRUE(factory.m_Requests.empty());

                const std::vector<size_t> ofPID = ts.PacketsOf(es);
                // Guards the indexing of the packet sink in the loop below.
                ASSERT_EQ(packets.m_Data.size(), ofPID.size());
                size_t withPayload = 0;
                for (size_t n = 0; n < ofPID.size(); ++n)
                {
                    const size_t i = ofPID[n];
                    const RecordingDataSink::Data& d = packets.m_Data[n];
                    ASSERT_EQ(d.llPosition, static_cast<LONGLONG>(ts.Offset(i) + lead));
                    ASSERT_EQ(d.bytes, Bytes(ts.Packet(i), ts.Packet(i) + 188));
                    ASSERT_EQ(d.rtPTS, n == 0 ? 0 : TIME_NOT_SET);
                    // A packet with only an adaptation field is delivered whole to the packet sink
                    // but gives no payload, so withPayload advances separately from n.
                    if (!ts.HasPayload(i))
                        continue;
                    ASSERT_LT(withPayload, payloads.m_Data.size());
                    const RecordingDataSink::Data& p = payloads.m_Data[withPayload++];
                    // For a 192-byte packet at offset 384 without adaptation field this is 384 + 4
                    // + 4 = 392.
                    ASSERT_EQ(p.llPosition, static_cast<LONGLONG>(ts.Offset(i) + lead + ts.PayloadOffset(i)));
                    ASSERT_EQ(p.bytes, ts.Payload(i));
                    ASSERT_EQ(p.rtPTS, ts.UnitStart(i) ? 0 : TIME_NOT_SET);
                }
                // The loop proves that no payload is missing; this proves that there is none too
                // many.
                EXPECT_EQ(payloads.m_Data.size(), withPayload);

                for (const auto& [pid, sink] :
                     {std::pair<WORD, const RecordingDataSink*>{0, &pat}, {pmt, &pmtSections}})
                {
                    SCOPED_TRACE(pid);
                    const std::vector<Bytes> sections = JoinSections(*sink);
                    EXPECT_EQ(sections, SectionsOf(ts, pid));
                    // Two empty lists would compare equal above, so at least one section is
                    // demanded.
                    ASSERT_FALSE(sections.empty());
                    for (const Bytes& s : sections)
                        EXPECT_EQ(ts::Crc32(s.data(), s.size()), 0u) << "a section with its CRC_32 leaves no remainder";
                }
            }
        }
    }
}
} // namespace
} // namespace kolbrin_test
