// Outputs that an application maps onto PIDs and stream ids of the parser tree: what each mapping delivers on the
// generated streams (whole transport packets, PSI sections, PES payloads, a program stream's PES stream and its
// AC-3 sub-stream, a bare video stream) compared with the bytes ffmpeg copies out, the stream it displaces idle
// meanwhile and resuming after the unmapping, and the refusals that leave the parser as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "containers/ts/CheckCRC32.h"
#include "core/CommonDataParser.h"
#include "core/DataDispatcher.h"
#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"
#include "filter/InputStreamReader.h"
#include "support/ProbedStreams.h"
#include "support/RecordingPinOutput.h"
#include "support/RecordingPullCallback.h"
#include "support/ScriptedAsyncReader.h"
#include "support/TestStreams.h"

namespace
{
using namespace DMX;
using kolbrin_test::RecordingPinOutput;
using kolbrin_test::RecordingPullCallback;
using kolbrin_test::ScriptedAsyncReader;
using Parser = CommonDataParser;

// The core's dispatcher and data parser over a file in memory, connected as the filter connects it, and fed in
// windows of a fixed size with the unconsumed tail presented again, as the filter's pull loop does.
struct Mapped
{
    explicit Mapped(std::vector<BYTE> bytes)
        : file(bytes), source(std::move(bytes)), dispatcher(&settings, &callback, &root, 0)
    {
        reader.SetReader(&source);
    }
    HRESULT Init() { return dispatcher.Init(&reader, 0x400000); }
    CommonDataParser& parser() { return dispatcher.GetDataParser(); }

    HRESULT MapPID(RecordingPinOutput* out, UINT32 PID, UINT32 content, UINT64* handle, UINT32 code = 0)
    {
        const HRESULT check = parser().CheckMapPID(PID, content);
        if (FAILED(check))
            return check;
        IDataDispatcherCallback* sink = dispatcher.CreateCallback(SPL::StreamKey(0x7FFFFFFF, 0, 0, PID, 1), out);
        return parser().MapPID(out, PID, content, sink, handle, 0, code);
    }

    // Feeds [from, to) in windows of n bytes; the end of data after the last window when to is the file's end.
    void Feed(size_t from, size_t to, UINT32 n = 4096)
    {
        size_t pos = from;
        while (to - pos > 188)
        {
            UINT32 length = static_cast<UINT32>(std::min<size_t>(n, to - pos));
            dispatcher.ProcessData(static_cast<LONGLONG>(pos), file.data() + pos, &length);
            if (length == 0 && pos + n >= to)
                break;
            pos += length;
            // A window whose bytes were all held back grows, as the filter's next read appends to it.
            if (length == 0)
                n *= 2;
        }
        if (to == file.size())
            dispatcher.EndOfData(static_cast<LONGLONG>(pos), file.data() + pos, static_cast<UINT32>(to - pos));
    }

    std::vector<BYTE> file;
    DemuxerSettings settings;
    RecordingPullCallback callback;
    SRRoot root{&settings};
    ScriptedAsyncReader source;
    InputStreamReader reader;
    DataDispatcher dispatcher;
};

std::vector<BYTE> Bytes(const std::string& s)
{
    return std::vector<BYTE>(s.begin(), s.end());
}

// ffmpeg's copy of the stream with ffprobe's id (as "0x100").
std::vector<BYTE> CopiedById(const std::string& path, const std::string& id)
{
    for (const auto& s : kolbrin_test::ReadProbeStreams(path))
        if (s.id == id)
            return Bytes(kolbrin_test::RunCommand("ffmpeg -v quiet -nostdin -i '" + path +
                                                  "' -map 0:" + std::to_string(s.index) + " -c copy -f data -"));
    return {};
}

// Whether the byte at pos is the first of a PES packet's payload of the stream_id behind a sub-stream header of
// offset bytes: the resumption point of a carrier.
bool StartsPayload(const std::vector<BYTE>& file, LONGLONG pos, BYTE stream_id, UINT32 offset)
{
    for (LONGLONG at = pos - 9; at >= 0 && at >= pos - 300; --at)
    {
        const auto i = static_cast<size_t>(at);
        if (file[i] == 0 && file[i + 1] == 0 && file[i + 2] == 1 && file[i + 3] == stream_id)
            return at + 9 + file[i + 8] + offset == pos;
    }
    return false;
}

WORD PIDOf(const BYTE* packet)
{
    return static_cast<WORD>(((packet[1] & 0x1F) << 8) | packet[2]);
}

TEST(StreamMapping, TransportPacketsSectionsAndPayloadsOfAMappedPID)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2.ts");
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    Mapped core(kolbrin_test::ReadFile(path));
    ASSERT_EQ(core.Init(), S_OK);
    const WORD video = 0x100;
    size_t videoPackets = 0, patPackets = 0;
    for (size_t i = 0; i + 188 <= core.file.size(); i += 188)
    {
        videoPackets += PIDOf(&core.file[i]) == video ? 1 : 0;
        patPackets += PIDOf(&core.file[i]) == 0 ? 1 : 0;
    }
    ASSERT_GT(videoPackets, 0u);

    RecordingPinOutput packets, pat, elementary;
    UINT64 h1 = 0, h2 = 0, h3 = 0;
    ASSERT_EQ(core.MapPID(&packets, video, Parser::PID_CONTENT_TRANSPORT_PACKET, &h1), S_OK);
    ASSERT_EQ(core.MapPID(&pat, 0, Parser::PID_CONTENT_MPEG2_PSI, &h2), S_OK);
    ASSERT_EQ(core.MapPID(&elementary, video, Parser::PID_CONTENT_ELEMENTARY_STREAM, &h3), S_OK);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(core.parser().GetMappingCount(), 3u);
    core.Feed(0, core.file.size(), 4096 + 17);

    ASSERT_EQ(packets.m_Samples.size(), videoPackets);
    for (size_t k = 0; k < packets.m_Samples.size(); ++k)
    {
        const auto& s = packets.m_Samples[k];
        ASSERT_EQ(s.bytes.size(), 188u);
        EXPECT_EQ(s.bytes[0], 0x47);
        EXPECT_EQ(PIDOf(s.bytes.data()), video);
        EXPECT_EQ(s.info.m_rtStreamTime, k == 0 ? 0 : TIME_NOT_SET) << k;
    }
    ASSERT_EQ(pat.m_Samples.size(), patPackets);
    for (const auto& s : pat.m_Samples)
    {
        ASSERT_GE(s.bytes.size(), 12u);
        EXPECT_EQ(s.bytes[0], 0x00) << "table_id of a PAT";
        const size_t length = 3u + (((s.bytes[1] & 0x0F) << 8) | s.bytes[2]);
        ASSERT_EQ(s.bytes.size(), length);
        EXPECT_TRUE(SPL_TS::CheckCRC32(s.bytes.data(), static_cast<INT32>(s.bytes.size())));
    }
    EXPECT_EQ(elementary.DeliveredBytes(), CopiedById(path, "0x100"));
    // The elementary-stream mapping holds the PID: the detected output of it is idle, while the packet mapping of
    // the same PID still gets every packet (above) and the detected audio goes on.
    RecordingPinOutput* detected = core.callback.OutputFor(SPL::StreamKey(1, 0xE0, 0, video, 1));
    ASSERT_NE(detected, nullptr);
    EXPECT_TRUE(detected->m_Samples.empty());
    RecordingPinOutput* audio = core.callback.OutputFor(SPL::StreamKey(1, 0xC0, 0, 0x101, 1));
    ASSERT_NE(audio, nullptr);
    EXPECT_FALSE(audio->m_Samples.empty());
}

// Two elementary-stream mappings of one PID: the detected output stays idle while either holds the PID, and only
// when the last goes does it resume, at a unit start of its own (a timed sample at a packet that starts a PES
// packet), without a second output for the PID.
TEST(StreamMapping, DetectedPIDStreamIsIdleUntilTheLastElementaryMappingGoes)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2.ts");
    Mapped core(kolbrin_test::ReadFile(path));
    ASSERT_EQ(core.Init(), S_OK);
    const WORD video = 0x100;
    RecordingPinOutput* detected = core.callback.OutputFor(SPL::StreamKey(1, 0xE0, 0, video, 1));
    ASSERT_NE(detected, nullptr);
    const size_t outputs = core.callback.m_Requests.size();
    RecordingPinOutput first, second;
    UINT64 h1 = 0, h2 = 0;
    ASSERT_EQ(core.MapPID(&first, video, Parser::PID_CONTENT_ELEMENTARY_STREAM, &h1), S_OK);
    ASSERT_EQ(core.MapPID(&second, video, Parser::PID_CONTENT_ELEMENTARY_STREAM, &h2), S_OK);
    const size_t third = core.file.size() / 3 / 188 * 188;
    core.Feed(0, third);
    EXPECT_FALSE(first.m_Samples.empty());
    EXPECT_EQ(second.DeliveredBytes(), first.DeliveredBytes());
    ASSERT_EQ(core.parser().UnmapPID(&first, h1, video), S_OK);
    core.Feed(third, 2 * third);
    EXPECT_TRUE(detected->m_Samples.empty()) << "given back while another mapping holds the PID";
    EXPECT_GT(second.m_Samples.size(), first.m_Samples.size());
    ASSERT_EQ(core.parser().UnmapPID(&second, h2, video), S_OK);
    core.Feed(2 * third, core.file.size());
    ASSERT_FALSE(detected->m_Samples.empty());
    const auto& resumed = detected->m_Samples.front();
    ASSERT_GE(resumed.info.m_llPosition, static_cast<LONGLONG>(2 * third));
    EXPECT_NE(resumed.info.m_rtStreamTime, TIME_NOT_SET);
    const size_t packet = static_cast<size_t>(resumed.info.m_llPosition) / 188 * 188;
    EXPECT_EQ(PIDOf(&core.file[packet]), video);
    EXPECT_NE(core.file[packet + 1] & 0x40, 0) << "payload_unit_start_indicator";
    EXPECT_EQ(core.callback.m_Requests.size(), outputs) << "a second output for the PID";
}

// Carrier mappings: a program stream's video PES stream and its AC-3 sub-stream behind the 4-byte header, an MPEG-1
// system stream's video, each the bytes ffmpeg copies; the detected output of the key is idle while the mapping
// holds it, and after the unmapping it resumes at a unit start of its own: no second output is made for the key.
TEST(StreamMapping, CarrierMappingsDisplaceTheDetectedStreamUntilUnmapped)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    // Where the detected output resumes: at a PES payload start, at a frame its deliverer passes (AC-3), or
    // anywhere after the unmapping (an MPEG-1 packet header has no fixed length).
    enum class Resume
    {
        PESPayload,
        AC3Frame,
        After,
    };
    struct Case
    {
        const char* name;
        const char* file;
        kolbrin_test::Container container;
        UINT32 stream_id, code, sub, offset;
        SPL::StreamKey key;
        Resume resume;
    };
    const Case cases[] = {
        {"video PES stream", "vob_mpeg2_ac3_lpcm_dvdsub.vob", kolbrin_test::Container::Program, 0xE0,
         Parser::MAP_PS_PES_STREAM, 0, 0, SPL::StreamKey(0, 0xE0, 0, 0, 0), Resume::PESPayload},
        {"AC-3 sub-stream", "vob_mpeg2_ac3_lpcm_dvdsub.vob", kolbrin_test::Container::Program, 0xBD,
         Parser::MAP_PS_ELEMENTARY_STREAM, 0x80, 4, SPL::StreamKey(0, 0xBD, 0x80, 0, 0), Resume::AC3Frame},
        {"MPEG-1 system video", "mpeg1_system.mpg", kolbrin_test::Container::System, 0xE0,
         Parser::MAP_SS_ELEMENTARY_STREAM, 0, 0, SPL::StreamKey(0, 0xE0, 0, 0, 0), Resume::After},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KOLBRIN_STREAM_OR_SKIP(path, c.file);
        const auto probed = kolbrin_test::Probe(path, c.container);
        const auto expected = std::find_if(probed.begin(), probed.end(), [&](const auto& p) { return p.key == c.key; });
        ASSERT_NE(expected, probed.end());

        // Mapped for the whole file: ffmpeg's bytes, the detected output idle.
        {
            Mapped core(kolbrin_test::ReadFile(path));
            ASSERT_EQ(core.Init(), S_OK);
            RecordingPinOutput* detected = core.callback.OutputFor(c.key);
            ASSERT_NE(detected, nullptr);
            RecordingPinOutput mapped;
            UINT64 handle = 0;
            ASSERT_EQ(core.parser().MapStreamId(&mapped, c.stream_id, c.code, c.sub, c.offset, &handle), S_OK);
            core.Feed(0, core.file.size(), 2048 + 5);
            EXPECT_TRUE(mapped.DeliveredBytes() == expected->expected)
                << mapped.DeliveredBytes().size() << " vs " << expected->expected.size();
            EXPECT_TRUE(detected->m_Samples.empty());
        }
        // Unmapped half way: the mapped output gets nothing more, the detected one resumes, timed.
        {
            Mapped core(kolbrin_test::ReadFile(path));
            ASSERT_EQ(core.Init(), S_OK);
            RecordingPinOutput* detected = core.callback.OutputFor(c.key);
            const size_t outputs = core.callback.m_Requests.size();
            RecordingPinOutput mapped;
            UINT64 handle = 0;
            ASSERT_EQ(core.parser().MapStreamId(&mapped, c.stream_id, c.code, c.sub, c.offset, &handle), S_OK);
            const size_t half = core.file.size() / 2;
            core.Feed(0, half);
            const size_t mappedSamples = mapped.m_Samples.size();
            EXPECT_GT(mappedSamples, 0u);
            EXPECT_TRUE(detected->m_Samples.empty());
            ASSERT_EQ(core.parser().UnmapStreamId(&mapped, handle), S_OK);
            EXPECT_EQ(core.parser().GetMappingCount(), 0u);
            core.Feed(half, core.file.size());
            EXPECT_EQ(mapped.m_Samples.size(), mappedSamples);
            ASSERT_FALSE(detected->m_Samples.empty());
            const auto& resumed = detected->m_Samples.front();
            EXPECT_GE(resumed.info.m_llPosition, static_cast<LONGLONG>(half));
            if (c.resume == Resume::AC3Frame)
            {
                // ATSC A/52 5.3: syncword 0x0B77.
                EXPECT_EQ(resumed.bytes[0], 0x0B);
                EXPECT_EQ(resumed.bytes[1], 0x77);
                EXPECT_NE(resumed.info.m_rtStreamTime, TIME_NOT_SET);
            }
            else if (c.resume == Resume::PESPayload)
            {
                EXPECT_TRUE(
                    StartsPayload(core.file, resumed.info.m_llPosition, static_cast<BYTE>(c.stream_id), c.offset));
            }
            EXPECT_EQ(core.callback.m_Requests.size(), outputs) << "a second output for the key";
        }
    }
}

// A bare MPEG video stream mapped: the whole stream from its first unit to the mapped sink, the detected output
// idle; after the unmapping the detected output has its sink back and delivers again from a unit start.
TEST(StreamMapping, BareVideoSinkIsReplacedAndGivenBack)
{
    KOLBRIN_STREAM_OR_SKIP(path, "mpeg2_closed_gop.m2v");
    Mapped core(kolbrin_test::ReadFile(path));
    ASSERT_EQ(core.Init(), S_OK);
    ASSERT_EQ(core.callback.m_Outputs.size(), 1u);
    RecordingPinOutput* detected = core.callback.m_Outputs.front().get();
    RecordingPinOutput mapped;
    UINT64 handle = 0;
    ASSERT_EQ(core.parser().MapStreamId(&mapped, 0xE0, Parser::MAP_BARE_MPEG_VIDEO, 0, 0, &handle), S_OK);
    const size_t half = core.file.size() / 2;
    core.Feed(0, half);
    EXPECT_TRUE(detected->m_Samples.empty());
    std::vector<BYTE> got = mapped.DeliveredBytes();
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), core.file.begin()));
    EXPECT_EQ(mapped.m_Samples.front().info.m_rtStreamTime, 0);

    ASSERT_EQ(core.parser().UnmapStreamId(&mapped, handle), S_OK);
    const size_t before = mapped.m_Samples.size();
    core.Feed(half, core.file.size());
    EXPECT_EQ(mapped.m_Samples.size(), before);
    ASSERT_FALSE(detected->m_Samples.empty());
    // It starts parsing again: its first delivery from the input (behind the stored sequence header it sends
    // first) is a unit it found.
    const auto first = std::find_if(detected->m_Samples.begin(), detected->m_Samples.end(),
                                    [](const auto& x) { return x.info.m_bCopy == 0; });
    ASSERT_NE(first, detected->m_Samples.end());
    EXPECT_GE(first->info.m_llPosition, static_cast<LONGLONG>(half));
    ASSERT_GE(first->bytes.size(), 4u);
    EXPECT_EQ(std::memcmp(first->bytes.data(), "\0\0\1", 3), 0);
}

// Every refusal is decided before anything changes: no processor, type code, mapped mode or sink is left behind.
TEST(StreamMapping, RefusedMappingsChangeNothing)
{
    struct Case
    {
        const char* name;
        UINT32 startType; // 0: nothing detected; else the mapping that fixes it first
        bool pid;
        UINT32 value, code;
        HRESULT hr;
    };
    const Case cases[] = {
        {"PID content 4", 0, true, 0x100, 4, E_INVALIDARG},
        {"PID above 13 bits", 0, true, 0x2000, 0, E_INVALIDARG},
        {"PID on a program stream", E_STREAM_TYPE_PROGRAM, true, 0x100, 0, E_FAIL},
        {"pack header", 0, false, 0xE0, Parser::MAP_PS_PACK_HEADER, E_NOTIMPL},
        {"system header", 0, false, 0xE0, Parser::MAP_PS_SYSTEM_HEADER, E_NOTIMPL},
        {"unknown code", 0, false, 0xE0, 6, E_INVALIDARG},
        {"stream_id above 8 bits", 0, false, 0x1E0, Parser::MAP_PS_PES_STREAM, E_INVALIDARG},
        {"H.264 after MPEG video", E_STREAM_TYPE_MPEG2_VIDEO, false, 0xE0, Parser::MAP_BARE_H264, E_FAIL},
        {"stream id on a transport stream", E_STREAM_TYPE_TRANSPORT, false, 0xE0, Parser::MAP_PS_PES_STREAM, E_FAIL},
        {"unknown code on a transport stream", E_STREAM_TYPE_TRANSPORT, false, 0xE0, 4, E_FAIL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mapped core({});
        RecordingPinOutput first, out;
        UINT64 handle = 0;
        HRESULT setup = S_OK;
        if (c.startType == E_STREAM_TYPE_PROGRAM)
            setup = core.parser().MapStreamId(&first, 0xC0, Parser::MAP_PS_PES_STREAM, 0, 0, &handle);
        else if (c.startType == E_STREAM_TYPE_MPEG2_VIDEO)
            setup = core.parser().MapStreamId(&first, 0xE0, Parser::MAP_BARE_MPEG_VIDEO, 0, 0, &handle);
        else if (c.startType == E_STREAM_TYPE_TRANSPORT)
            setup = core.MapPID(&first, 0x100, Parser::PID_CONTENT_TRANSPORT_PACKET, &handle);
        ASSERT_EQ(setup, S_OK);
        EXPECT_EQ(core.parser().GetTypeCode(), c.startType);
        const auto* processor = core.parser().GetProcessor();
        const size_t sinks = core.dispatcher.GetSinks().size();
        UINT64 failed = 0x1234;
        const HRESULT hr = c.pid ? core.MapPID(&out, c.value, c.code, &failed)
                                 : core.parser().MapStreamId(&out, c.value, c.code, 0, 0, &failed);
        EXPECT_EQ(hr, c.hr);
        EXPECT_EQ(failed, 0x1234u);
        EXPECT_EQ(core.parser().GetTypeCode(), c.startType);
        EXPECT_EQ(core.parser().GetProcessor(), processor);
        EXPECT_EQ(core.dispatcher.GetSinks().size(), sinks);
        EXPECT_EQ(core.parser().GetMappingCount(), c.startType != 0 ? 1u : 0u);
    }
}

TEST(StreamMapping, FirstMappingFixesTheTypeAndUnknownHandlesAreIgnored)
{
    struct Case
    {
        const char* name;
        bool pid;
        UINT32 code;
        UINT32 type;
    };
    const Case cases[] = {
        {"PID", true, Parser::PID_CONTENT_ELEMENTARY_STREAM, E_STREAM_TYPE_TRANSPORT},
        {"program stream", false, Parser::MAP_PS_ELEMENTARY_STREAM, E_STREAM_TYPE_PROGRAM},
        {"system stream", false, Parser::MAP_SS_ELEMENTARY_STREAM, E_STREAM_TYPE_SYSTEM},
        {"PVA", false, Parser::MAP_PVA_ELEMENTARY_STREAM, E_STREAM_TYPE_PVA},
        {"bare MPEG video", false, Parser::MAP_BARE_MPEG_VIDEO, E_STREAM_TYPE_MPEG2_VIDEO},
        {"bare H.264", false, Parser::MAP_BARE_H264, E_STREAM_TYPE_H264_VIDEO},
        {"bare MPEG-4", false, Parser::MAP_BARE_MPEG4_VIDEO, E_STREAM_TYPE_MPEG4_VIDEO},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mapped core({});
        RecordingPinOutput out;
        UINT64 handle = 0;
        ASSERT_EQ(c.pid ? core.MapPID(&out, 0x44, c.code, &handle)
                        : core.parser().MapStreamId(&out, 0xE0, c.code, 0x20, 0, &handle),
                  S_OK);
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(core.parser().GetTypeCode(), c.type);
        // A handle never given out, and the same one twice: logged and ignored.
        EXPECT_EQ(core.parser().UnmapStreamId(&out, handle + 8), S_OK);
        EXPECT_EQ(core.parser().GetMappingCount(), 1u);
        EXPECT_EQ(c.pid ? core.parser().UnmapPID(&out, handle, 0x44) : core.parser().UnmapStreamId(&out, handle), S_OK);
        EXPECT_EQ(core.parser().UnmapPID(&out, handle, 0x44), S_OK);
        EXPECT_EQ(core.parser().GetMappingCount(), 0u);
        EXPECT_EQ(core.parser().GetTypeCode(), c.type);
    }
}
} // namespace
