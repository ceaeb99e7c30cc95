// The data dispatcher: streams created with outputs, records, sinks and supervisors, and the road of each unit
// to its output, over the PES packets of generated streams (compared with what ffmpeg and ffprobe make of the same
// files) and over units made by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TsTestData.h"
#include "core/DataDispatcher.h"
#include "core/DataDispatcherCallback.h"
#include "core/SRProgram.h"
#include "core/SRRoot.h"
#include "core/SRStreamAudio.h"
#include "core/SRStreamH264.h"
#include "core/SRStreamHEVC.h"
#include "core/SRStreamPES.h"
#include "core/SRStreamVES.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "support/PesPackets.h"
#include "support/RecordingPullCallback.h"
#include "support/TestStreams.h"

namespace
{
using namespace DMX;
using kolbrin_test::PesFile;
using kolbrin_test::PesPacket;
using kolbrin_test::RecordingPinOutput;
using kolbrin_test::RecordingPullCallback;

// Stream times are in units of 100 ns, so this is one second; 400000 further down is 40 ms.
constexpr REFERENCE_TIME kSec = 10000000;

// A null descriptor, or one of another type, makes each cast yield null, so the answer is false
// and nothing is dereferenced.
bool IsVideoDescriptor(const SPL::BaseStreamDescriptor* d)
{
    return dynamic_cast<const SPL_VES::VESStreamDetector*>(d) != nullptr ||
           dynamic_cast<const SPL_H264::H264StreamDescriptor*>(d) != nullptr ||
           dynamic_cast<const SPL_HEVC::HEVCDescriptor*>(d) != nullptr;
}

// Tested by InfoFor only after IsVideoDescriptor has said no. A descriptor type missing from both
// lists becomes E_OTHER there and loses its own time line, so a new format has to be added to one
// of them.
bool IsAudioDescriptor(const SPL::BaseStreamDescriptor* d)
{
    return dynamic_cast<const SPL_AES::AESStreamDescriptor*>(d) != nullptr ||
           dynamic_cast<const SPL_AAC::AACStreamDescriptor*>(d) != nullptr ||
           dynamic_cast<const SPL_AC3::AC3StreamDescriptor*>(d) != nullptr ||
           dynamic_cast<const SPL_AES3::AES3StreamDescriptor*>(d) != nullptr ||
           dynamic_cast<const SPL_DTS::DTSStreamDescriptor*>(d) != nullptr ||
           dynamic_cast<const SPL_LPCM::LPCMStreamDescriptor*>(d) != nullptr;
}

// What the stream creators tell of a stream: video and audio keep a time line of their own, everything else
// (subtitles, subpictures) is placed by them.
StreamCreateInfo InfoFor(const SPL::BaseStreamDescriptor* d)
{
    StreamCreateInfo info;
    info.m_dwMediaKind = IsVideoDescriptor(d) ? E_VIDEO : IsAudioDescriptor(d) ? E_AUDIO : E_OTHER;
    info.m_bNoSync = info.m_dwMediaKind == E_OTHER ? 1 : 0;
    info.m_bDetected = 1;
    return info;
}

// The core as far as it stands: the filter, the settings, the registry and the dispatcher over them.
struct Core
{
    // The order of these members matters: they are initialised from top to bottom, the registry
    // takes the address of the settings and the dispatcher the addresses of all three above it.
    // They are destroyed in reverse, so the dispatcher goes before what it points to.
    DemuxerSettings settings;
    RecordingPullCallback filter;
    SRRoot root{&settings};
    DataDispatcher dispatcher{&settings, &filter, &root, 0};
    // Plain pointers to the sinks CreateStream returned, not owned here. A refused stream has no
    // entry.
    std::map<SPL::StreamKey, IDataDispatcherCallback*> sinks;

    // On for each test, so that subpicture streams are created too; a test that wants it off
    // overwrites the setting before CreateStreams.
    Core() { settings.m_bSubpictureSupport = 1; }

    // Every stream the container found, in its order.
    void CreateStreams(const PesFile& file)
    {
        for (const kolbrin_test::PesStream& s : file.streams)
        {
            char name[SPL::STREAM_KEY_TEXT_SIZE];
            s.key.ToString(name);
            // The key's text is widened character by character, which is enough because it serves
            // only as a stream name in wide characters.
            const std::wstring wide(name, name + std::char_traits<char>::length(name));
            // A null sink means that the stream was not created. It is left out of the map, and
            // Feed then passes over its packets.
            if (IDataDispatcherCallback* sink =
                    dispatcher.CreateStream(wide.c_str(), s.key, s.descriptor.get(), InfoFor(s.descriptor.get())))
                sinks[s.key] = sink;
        }
    }

    // Null when the stream has no record, for instance after the filter refused its output.
    SRStream* Record(const SPL::StreamKey& key) { return root.FindStream(key); }
    RecordingPinOutput* Output(const SPL::StreamKey& key) { return filter.OutputFor(key); }

    // Each payload piece of the packet to its stream's sink, as the core's carriers hand them on: the PTS and the
    // unit start with the first piece. The answers, one per piece.
    std::vector<HRESULT> Feed(const PesPacket& p, IDataDispatcherCallback* sink = nullptr)
    {
        std::vector<HRESULT> answers;
        // A sink passed in takes precedence over the map. That is the way to reach sinks made with
        // CreateCallback, which the map does not hold.
        if (sink == nullptr)
        {
            auto found = sinks.find(p.key);
            // No sink for this packet's stream: the empty answer list lets FeedAll run over files
            // of which some streams were refused or switched off.
            if (found == sinks.end())
                return answers;
            sink = found->second;
        }
        for (size_t i = 0; i < p.pieces.size(); ++i)
        {
            const bool first = i == 0;
            // The unset value must not go through the conversion, which would turn it into an
            // ordinary looking time. A set PTS of 90000 becomes 10000000.
            const REFERENCE_TIME pts =
                first && p.llPTS != TIME_NOT_SET ? SPL::PTSToReferenceTime(p.llPTS) : TIME_NOT_SET;
            // The last argument is the raw 90 kHz PTS beside the converted one; the media time in
            // PTS mode is checked against it. The discontinuity flag is 0 throughout, so a
            // discontinuity seen at an output after feeding a file was raised by the dispatcher.
            answers.push_back(sink->OnData(p.key, p.pieces[i].llPosition, p.pieces[i].bytes.data(),
                                           static_cast<UINT32>(p.pieces[i].bytes.size()), first ? 1 : 0, pts,
                                           TIME_NOT_SET, 0, first ? p.llPTS : TIME_NOT_SET));
        }
        return answers;
    }
    void FeedAll(const PesFile& file)
    {
        // File order keeps the streams interleaved as they were stored. Feeding one stream after
        // the other would change which one gives a program's time line its first time.
        for (const PesPacket& p : file.packets)
            Feed(p);
    }
};

// The packets ffprobe's demuxer gives of a file without parsing them: per stream id ("0x100"), their PTS (90 kHz,
// or INT64_MIN) and positions.
struct ProbePacket
{
    long long pts;
    // -1 when ffprobe gives no position.
    long long pos;
};

std::map<std::string, std::vector<ProbePacket>> ProbeNoParse(const std::string& path)
{
    // The packet lines carry only ffprobe's stream index, so the index is first mapped to the
    // stream id the result is keyed by.
    std::map<int, std::string> ids;
    for (const kolbrin_test::ProbeStream& s : kolbrin_test::ReadProbeStreams(path))
        ids[s.index] = s.id;
    // Without nofillin ffprobe would invent times for packets that have none, and the count of
    // timed packets would no longer match the PES packets. Error output is discarded so that only
    // the packet lines are parsed.
    const std::string out = kolbrin_test::RunCommand(
        "ffprobe -v error -fflags +noparse+nofillin -show_entries packet=stream_index,pts,pos -of csv=p=0 '" + path +
        "' 2>/dev/null");
    std::map<std::string, std::vector<ProbePacket>> packets;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string index, pts, pos;
        // Lines with fewer than three fields, such as an empty one, are passed over; further
        // fields after the third are ignored.
        if (!std::getline(fields, index, ',') || !std::getline(fields, pts, ',') || !std::getline(fields, pos, ','))
            continue;
        // A line "0,126000,564" with stream 0 having id "0x100" adds {126000, 564} under "0x100".
        // "N/A" has to be caught first, because stoll throws on it.
        packets[ids[std::stoi(index)]].push_back(
            {pts == "N/A" ? INT64_MIN : std::stoll(pts), pos == "N/A" ? -1 : std::stoll(pos)});
    }
    return packets;
}

// The text must equal ffprobe's id exactly: lower case hex without leading zeros, so PID 0x100
// gives "0x100". Sixteen characters hold the prefix, eight digits and the terminator.
std::string ProbeId(const SPL::StreamKey& key)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", key.m_dwPID);
    return text;
}

// Turns the id back into the index that ffmpeg's -map wants; -1 when no stream has the id.
int ProbeIndex(const std::string& path, const std::string& id)
{
    for (const kolbrin_test::ProbeStream& s : kolbrin_test::ReadProbeStreams(path))
        if (s.id == id)
            return s.index;
    return -1;
}

// Whether [p, p + n) lies in one of the file's payload pieces of the stream.
bool InFedBytes(const PesFile& file, const SPL::StreamKey& key, const BYTE* p, size_t n)
{
    // Addresses are compared, not contents: a hit proves that the sample points into the buffer
    // that was fed and was not copied. The PesFile must therefore be the very object that was fed,
    // still alive and unchanged.
    for (const PesPacket& packet : file.packets)
        if (packet.key == key)
            for (const kolbrin_test::PesPiece& piece : packet.pieces)
                if (p >= piece.bytes.data() && p + n <= piece.bytes.data() + piece.bytes.size())
                    return true;
    return false;
}

// Declares two variables in the calling scope, the path under the name with "Path" appended and
// the parsed file. It expands to several statements, so it can't be the body of an if without
// braces, and its assertion returns, so it belongs in functions returning void.
#define KOLBRIN_FILE_OR_SKIP(var, name)                                                                                \
    KOLBRIN_STREAM_OR_SKIP(var##Path, name);                                                                           \
    const PesFile var = kolbrin_test::ReadPesFile(var##Path);                                                          \
    ASSERT_FALSE(var.packets.empty())

TEST(DataDispatcherStreams, CreatesARecordSinkAndSupervisorPerOutputGiven)
{
    KOLBRIN_FILE_OR_SKIP(file, "ts_two_programs.ts");
    // Two programs of two streams each; the counts below follow from this.
    ASSERT_EQ(file.streams.size(), 4u);
    {
        Core core;
        core.CreateStreams(file);
        const std::vector<SRProgram*> programs = core.root.GetPrograms();
        ASSERT_EQ(programs.size(), 2u);
        const std::vector<SRStream*> first = programs[0]->GetStreams();
        const std::vector<SRStream*> second = programs[1]->GetStreams();
        ASSERT_EQ(first.size(), 2u);
        ASSERT_EQ(second.size(), 2u);
        EXPECT_NE(dynamic_cast<SRStreamVES*>(first[0]), nullptr);
        auto* mp2 = dynamic_cast<SRStreamAudio*>(first[1]);
        ASSERT_NE(mp2, nullptr);
        EXPECT_EQ(mp2->GetKind(), SRStreamAudio::KIND_MPEG_AUDIO);
        EXPECT_NE(mp2->GetDeliverer(), nullptr);
        EXPECT_GT(mp2->m_dwBitrate, 0u);
        EXPECT_NE(dynamic_cast<SRStreamH264*>(second[0]), nullptr);
        auto* aac = dynamic_cast<SRStreamAudio*>(second[1]);
        ASSERT_NE(aac, nullptr);
        EXPECT_EQ(aac->GetKind(), SRStreamAudio::KIND_AAC);
        EXPECT_EQ(aac->m_dwBitrate, 64000u);
        EXPECT_EQ(core.dispatcher.GetSinks().size(), 4u);
        // Supervisors are counted per stream, not per program: two programs still give four.
        EXPECT_EQ(core.dispatcher.GetTimeSupervisor().GetStreamCount(), 4u);
        for (SRStream* s : first)
        {
            // The record must hold the same output object the filter handed out, not another one
            // for the same key.
            EXPECT_EQ(s->m_pOutput, core.Output(s->m_Key));
            // These streams were created with m_bNoSync 0; the subtitle test further down sees 1
            // for a stream created with m_bNoSync 1.
            EXPECT_EQ(s->m_bNavExclude, 0);
        }
    }
    {
        // An output the filter refuses: nothing of that stream exists.
        Core core;
        // PID 0x101 is the second stream of the first program, so a refusal in the middle is
        // tested and the streams after it must still be created.
        core.filter.m_fnRefuse = [](const RecordingPullCallback::StreamRequest& r) { return r.key.m_dwPID == 0x101; };
        core.CreateStreams(file);
        // Four requests although one was refused: the refusal does not stop the others from being
        // asked for.
        EXPECT_EQ(core.filter.m_Requests.size(), 4u);
        EXPECT_EQ(core.sinks.count(SPL::StreamKey(1, 0, 0, 0x101, 1)), 0u);
        EXPECT_EQ(core.root.FindStream(SPL::StreamKey(1, 0, 0, 0x101, 1)), nullptr);
        EXPECT_EQ(core.dispatcher.GetSinks().size(), 3u);
        EXPECT_EQ(core.dispatcher.GetTimeSupervisor().GetStreamCount(), 3u);
    }
}

TEST(DataDispatcherStreams, SubpicturesOnlyWithSubpictureSupport)
{
    KOLBRIN_FILE_OR_SKIP(file, "vob_mpeg2_ac3_lpcm_dvdsub.vob");
    for (const BYTE support : {BYTE{0}, BYTE{1}})
    {
        SCOPED_TRACE(support);
        Core core;
        // Overwrites what the Core constructor set, and must come before CreateStreams, which is
        // where the streams are made or left out.
        core.settings.m_bSubpictureSupport = support;
        core.CreateStreams(file);
        // The file holds MPEG-2 video, AC-3, LPCM and one subpicture stream; without support the
        // last is missing and three remain.
        const size_t made = support != 0 ? 4 : 3;
        // Without support the filter is not even asked.
        EXPECT_EQ(core.filter.m_Requests.size(), made);
        EXPECT_EQ(core.dispatcher.GetSinks().size(), made);
        EXPECT_EQ(core.dispatcher.GetTimeSupervisor().GetStreamCount(), made);
        std::vector<SRStream*> records;
        core.root.GetStreams(records);
        EXPECT_EQ(records.size(), made);
        // One program of stream-id keys; the LPCM and subpicture streams are plain PES records.
        EXPECT_EQ(core.root.GetPrograms().size(), 1u);
        // The cast also succeeds for derived types, so a count of 2 out of 4 shows as well that
        // the video and AC-3 records are not SRStreamPES objects.
        size_t pes = 0;
        for (SRStream* r : records)
            pes += dynamic_cast<SRStreamPES*>(r) != nullptr ? 1 : 0;
        EXPECT_EQ(pes, support != 0 ? 2u : 1u);
    }
}

// Every stream's deliveries as ffmpeg copies the stream; the units that start with a time as ffprobe lists the
// packets, timed on the line of the first stream of their program once aligned; media times the positions.
TEST(DataDispatcherStreams, DeliversEachStreamAsFfmpegCopiesIt)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : {"ts_two_programs.ts", "ts_h264_aac.ts", "ts_hevc_ac3.ts"})
    {
        SCOPED_TRACE(name);
        // An absent file is passed over with continue instead of a skip, which would end the test
        // and leave the other files uncompared.
        const std::string path = kolbrin_test::GeneratedStream(name);
        if (path.empty())
            continue;
        const PesFile file = kolbrin_test::ReadPesFile(path);
        Core core;
        core.CreateStreams(file);
        core.FeedAll(file);
        const auto probe = ProbeNoParse(path);

        // The first stream of each program leads its time line.
        std::map<UINT32, long long> leaderFirstPts;
        // Streams are visited in the container's order, so the first one seen of a program sets
        // the entry and later ones leave it. This relies on the leader's first packet having a
        // PTS; INT64_MIN as lead would spoil every difference below.
        for (const kolbrin_test::PesStream& s : file.streams)
            if (leaderFirstPts.count(s.key.m_dwProgram) == 0)
                leaderFirstPts[s.key.m_dwProgram] = probe.at(ProbeId(s.key)).front().pts;

        for (const kolbrin_test::PesStream& s : file.streams)
        {
            const std::string id = ProbeId(s.key);
            SCOPED_TRACE(id);
            RecordingPinOutput* out = core.Output(s.key);
            ASSERT_NE(out, nullptr);
            // The data muxer writes the packets' payloads one after the other without any framing,
            // so the output is the bare elementary stream.
            const std::string copied = kolbrin_test::RunCommand("ffmpeg -v error -i '" + path +
                                                                "' -map 0:" + std::to_string(ProbeIndex(path, id)) +
                                                                " -c copy -f data - 2>/dev/null");
            const std::vector<BYTE> delivered = out->DeliveredBytes();
            // Must be an assertion that stops: std::equal reads as many bytes from the copy as
            // were delivered and would run past its end if it were shorter. The cast in the
            // comparison is needed because char may be signed, where byte 0xB3 reads as -77.
            ASSERT_EQ(delivered.size(), copied.size());
            EXPECT_TRUE(std::equal(delivered.begin(), delivered.end(), copied.begin(),
                                   [](BYTE a, char b) { return a == static_cast<BYTE>(b); }));

            // Collects the samples that begin a unit and have a time; they are paired by index
            // with ffprobe's timed packets below.
            std::vector<const RecordingPinOutput::Sample*> timed;
            size_t discontinuities = 0;
            for (const RecordingPinOutput::Sample& sample : out->m_Samples)
            {
                // Not marked as copied and lying inside the fed buffers: both together say that
                // the data went through without a copy.
                EXPECT_EQ(sample.info.m_bCopy, 0);
                EXPECT_TRUE(InFedBytes(file, s.key, sample.pData, sample.bytes.size()));
                // The settings are left alone here, and the media time then is the byte position.
                // The next test switches it to the PTS.
                EXPECT_EQ(sample.info.m_llMediaTime, sample.info.m_llPosition);
                discontinuities += sample.info.m_bDiscontinuity;
                if (sample.info.m_bUnitStart != 0 && sample.info.m_rtStreamTime != TIME_NOT_SET)
                    timed.push_back(&sample);
            }
            // One discontinuity in the whole stream, and by the next check it is on the first
            // sample, where the time line starts.
            EXPECT_EQ(discontinuities, 1u);
            EXPECT_EQ(out->m_Samples.front().info.m_bDiscontinuity, 1);

            std::vector<long long> pts;
            for (const ProbePacket& p : probe.at(id))
                if (p.pts != INT64_MIN)
                    pts.push_back(p.pts);
            // The loop below indexes both lists with the same i, so unequal sizes have to stop the
            // test here.
            ASSERT_EQ(timed.size(), pts.size());
            const long long lead = leaderFirstPts[s.key.m_dwProgram];
            size_t compared = 0;
            for (size_t i = 0; i < timed.size(); ++i)
            {
                // Aligned long before a second of the leader's time has passed.
                if (pts[i] - lead < 90000)
                    continue;
                // With a lead of 126000, a PTS of 216000 must give 24000000 - 14000000 = 10000000.
                // Both are converted before subtracting: a 90 kHz tick is 111.11 units, so
                // converting the difference could round to another value.
                EXPECT_EQ(timed[i]->info.m_rtStreamTime,
                          SPL::PTSToReferenceTime(pts[i]) - SPL::PTSToReferenceTime(lead))
                    << "unit " << i;
                ++compared;
            }
            // Guards against a pass without substance: if nearly all units fell into the skipped
            // first second, the loop would have compared almost nothing.
            EXPECT_GT(compared, timed.size() / 2);
        }
    }
}

TEST(DataDispatcherStreams, MediaTimeIsTheRawPTSWhenTheSettingsSaySo)
{
    KOLBRIN_FILE_OR_SKIP(file, "ts_h264_aac.ts");
    Core core;
    core.settings.m_dwMediaTimeMode = E_MODE_MEDIA_TIME_PTS;
    core.CreateStreams(file);
    // The first stream of this file is its video; the packets of the audio are not fed.
    const SPL::StreamKey video = file.streams.front().key;
    size_t starts = 0;
    for (const PesPacket& p : file.packets)
    {
        if (p.key != video)
            continue;
        // The count before feeding marks where this packet's samples begin, so each can be told
        // apart as the unit's start or its continuation.
        const size_t before = core.Output(video)->m_Samples.size();
        core.Feed(p);
        const auto& samples = core.Output(video)->m_Samples;
        for (size_t i = before; i < samples.size(); ++i)
        {
            const bool start = i == before;
            EXPECT_EQ(samples[i].info.m_bUnitStart, start ? 1 : 0);
            // The raw PTS is expected as it stands in the packet, in 90 kHz and not rebased to the
            // time line. Later pieces have no PTS of their own and get no media time, rather than
            // a repeated one.
            EXPECT_EQ(samples[i].info.m_llMediaTime, start ? p.llPTS : TIME_NOT_SET);
        }
        starts += samples.size() > before ? 1 : 0;
    }
    // Makes sure that a fair number of packets delivered something; with no samples at all the
    // inner checks would pass without running.
    EXPECT_GT(starts, 10u);
}

TEST(DataDispatcherStreams, SubtitlesAreNotSynchronised)
{
    KOLBRIN_FILE_OR_SKIP(file, "ts_mpeg2_mp2_dvbsub.ts");
    Core core;
    core.CreateStreams(file);
    const SPL::StreamKey subtitles(1, 0, 0, 0x102, 1);
    ASSERT_EQ(core.sinks.count(subtitles), 1u);
    SRStream* record = core.Record(subtitles);
    ASSERT_NE(dynamic_cast<SRStreamPES*>(record), nullptr);
    EXPECT_EQ(record->m_bNavExclude, 1);
    // The map holds the interface, while the query belongs to the concrete class. The downcast is
    // valid because the dispatcher's own sinks are of this class.
    EXPECT_FALSE(static_cast<DataDispatcherCallback*>(core.sinks[subtitles])->IsTimeSynchronized());
    core.FeedAll(file);

    // The video's first PTS is the zero of the program's time line, against which the subtitle
    // times are checked below.
    LONGLONG videoFirst = TIME_NOT_SET;
    for (const PesPacket& p : file.packets)
        if (p.key.m_dwPID == 0x100 && p.llPTS != TIME_NOT_SET)
        {
            videoFirst = p.llPTS;
            break;
        }
    const RecordingPinOutput* out = core.Output(subtitles);
    ASSERT_NE(out, nullptr);
    size_t timed = 0;
    for (const RecordingPinOutput::Sample& s : out->m_Samples)
    {
        // A stream that is not synchronised never starts or restarts a time line, so no
        // discontinuity is expected even on its first sample.
        EXPECT_EQ(s.info.m_bDiscontinuity, 0);
        if (s.info.m_rtStreamTime == TIME_NOT_SET)
            continue;
        ++timed;
    }
    EXPECT_GT(timed, 0u);
    // Placed with the video's delta: its PTS less the video's first.
    size_t i = 0;
    for (const PesPacket& p : file.packets)
        if (p.key == subtitles && p.llPTS != TIME_NOT_SET)
        {
            // Steps over continuation pieces to the next unit start. Packets and unit starts stay
            // paired as long as each subtitle packet has a PTS, for only timed packets advance the
            // index.
            while (i < out->m_Samples.size() && out->m_Samples[i].info.m_bUnitStart == 0)
                ++i;
            ASSERT_LT(i, out->m_Samples.size());
            EXPECT_EQ(out->m_Samples[i].info.m_rtStreamTime,
                      SPL::PTSToReferenceTime(p.llPTS) - SPL::PTSToReferenceTime(videoFirst));
            ++i;
        }
}

// The MPEG-2 video of a transport program, with seek data that navigation would write.
class SeekData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Path = kolbrin_test::StreamPath("ts_mpeg2_mp2.ts");
        if (m_Path.empty())
        {
            // A missing file is a failure where the streams are required and a skip elsewhere.
            // Both macros return from SetUp, and googletest then does not run the test body, so
            // the tests can rely on the fields below being filled.
            if (kolbrin_test::RequireStreams())
                FAIL() << "generated stream missing: ts_mpeg2_mp2.ts";
            GTEST_SKIP() << "generated stream missing: ts_mpeg2_mp2.ts";
        }
        m_File = kolbrin_test::ReadPesFile(m_Path);
        m_Core.CreateStreams(m_File);
        ASSERT_NE(m_Core.Record(m_Video), nullptr);
        // Keeps pointers into m_File.packets; the vector must not be changed from here on.
        for (const PesPacket& p : m_File.packets)
            if (p.key == m_Video)
                m_Packets.push_back(&p);
        ASSERT_GT(m_Packets.size(), 20u);
    }

    // The video's packets through its sink, and the answers of each.
    std::vector<std::vector<HRESULT>> FeedVideo()
    {
        // Indexed by packet, then by piece: answers[1][0] is the answer to the first piece of the
        // second packet.
        std::vector<std::vector<HRESULT>> answers;
        for (const PesPacket* p : m_Packets)
            answers.push_back(m_Core.Feed(*p));
        return answers;
    }
    // The record's live seek data, not a copy. SetUp has asserted that the record exists, so the
    // pointer needs no check here.
    SRSeekData& Seek() { return m_Core.Record(m_Video)->m_SeekData; }
    RecordingPinOutput& Out() { return *m_Core.Output(m_Video); }

    const SPL::StreamKey m_Video{1, 0, 0, 0x100, 1};
    std::string m_Path;
    PesFile m_File;
    Core m_Core;
    std::vector<const PesPacket*> m_Packets;
};

TEST_F(SeekData, DataBeforeTheFirstByteIsDroppedAndAPieceAcrossItCut)
{
    // A picture packet after the first: it holds no sequence header.
    const PesPacket& target = *m_Packets[1];
    // With more than two pieces, the second one has data of the same packet on both sides, so the
    // cut falls inside a unit.
    ASSERT_GT(target.pieces.size(), 2u);
    const kolbrin_test::PesPiece& piece = target.pieces[1];
    // Start and offset add up to the first byte wanted. For a piece of 184 bytes at 1000, delivery
    // begins at 1004 with the remaining 180 bytes.
    Seek().m_llSeekStart = piece.llPosition;
    Seek().m_llStartOffset = 4;
    const std::vector<std::vector<HRESULT>> answers = FeedVideo();
    for (HRESULT hr : answers[0])
        EXPECT_EQ(hr, S_FALSE);
    // The first piece of the target packet still lies before the start, so a packet can be partly
    // dropped: each piece is judged by its own position.
    EXPECT_EQ(answers[1][0], S_FALSE);
    EXPECT_EQ(answers[1][1], S_OK);
    ASSERT_FALSE(Out().m_Samples.empty());
    const RecordingPinOutput::Sample& first = Out().m_Samples.front();
    // Position and media time move with the cut. The first sample is the cut piece itself: it
    // begins inside the picture, so no sequence header goes ahead of it as in the next test.
    EXPECT_EQ(first.info.m_llPosition, piece.llPosition + 4);
    EXPECT_EQ(first.info.m_llMediaTime, piece.llPosition + 4);
    EXPECT_EQ(first.bytes, std::vector<BYTE>(piece.bytes.begin() + 4, piece.bytes.end()));
}

TEST_F(SeekData, ThePictureAtTheFirstByteGetsTheStoredSequenceHeaderFirst)
{
    // The first byte is where the piece before the picture's ends: that piece is dropped, the picture whole.
    const PesPacket& previous = *m_Packets[0];
    const kolbrin_test::PesPiece& last = previous.pieces.back();
    // The position just past the last byte. A last piece of 184 bytes at 1000 gives 1184: the
    // piece covers 1000 to 1183, nothing of it is left, and it must be dropped, not delivered with
    // 0 bytes.
    Seek().m_llSeekStart = last.llPosition + static_cast<LONGLONG>(last.bytes.size());
    const std::vector<std::vector<HRESULT>> answers = FeedVideo();
    EXPECT_EQ(answers[0].back(), S_FALSE);
    ASSERT_GE(Out().m_Samples.size(), 2u);
    // A picture start code begins the data: the sequence header found at detection goes ahead of it, copied.
    const auto* detector = dynamic_cast<const SPL_VES::VESStreamDetector*>(m_File.streams.front().descriptor.get());
    ASSERT_NE(detector, nullptr);
    const RecordingPinOutput::Sample& header = Out().m_Samples[0];
    // Marked as a copy because these bytes come from the stream's descriptor and not from the data
    // being fed.
    EXPECT_EQ(header.info.m_bCopy, 1);
    EXPECT_EQ(header.bytes, std::vector<BYTE>(detector->GetData(), detector->GetData() + detector->GetDataSize()));
    const RecordingPinOutput::Sample& picture = Out().m_Samples[1];
    EXPECT_EQ(picture.info.m_bCopy, 0);
    EXPECT_EQ(picture.info.m_llPosition, m_Packets[1]->pieces[0].llPosition);
    EXPECT_EQ(picture.bytes, m_Packets[1]->pieces[0].bytes);
    // The header goes out once; the samples after the picture's first piece are again uncopied
    // input.
    for (size_t i = 2; i < Out().m_Samples.size(); ++i)
        EXPECT_EQ(Out().m_Samples[i].info.m_bCopy, 0);
}

TEST_F(SeekData, TheDeliveryListTimesTheFirstPieceOfEachPacket)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const std::vector<ProbePacket> probe = ProbeNoParse(m_Path).at("0x100");
    // Needs one ffprobe packet per PES packet, since entry i is meant for packet i.
    ASSERT_EQ(probe.size(), m_Packets.size());
    for (size_t i = 0; i < probe.size(); ++i)
    {
        SPL::PairTimePosition entry;
        // Times 40 ms apart with an odd 7 added, so entry 3 is 1200007. The 7 makes them
        // recognisable: a time worked out from the PTS by mistake would not match.
        entry.m_rtTime = static_cast<REFERENCE_TIME>(i) * 400000 + 7;
        entry.m_llPosition = probe[i].pos;
        Seek().m_DeliveryList.push_back(entry);
    }
    FeedVideo();
    // An entry is removed once its time has been used, so after the last packet none may be left.
    EXPECT_TRUE(Seek().m_DeliveryList.empty());
    size_t packet = 0;
    size_t piece = 0;
    for (const RecordingPinOutput::Sample& s : Out().m_Samples)
    {
        // One sample per piece, in order.
        ASSERT_LT(packet, m_Packets.size());
        EXPECT_EQ(s.info.m_llPosition, m_Packets[packet]->pieces[piece].llPosition);
        // The list's time replaces the one from the PTS, and only for the piece that the entry
        // applies to; the following pieces go out untimed.
        EXPECT_EQ(s.info.m_rtStreamTime, piece == 0 ? static_cast<REFERENCE_TIME>(packet) * 400000 + 7 : TIME_NOT_SET);
        if (++piece == m_Packets[packet]->pieces.size())
        {
            ++packet;
            piece = 0;
        }
    }
    // The walk ended exactly on a packet boundary with all packets seen, so no piece at the end is
    // missing.
    EXPECT_EQ(packet, m_Packets.size());
}

TEST_F(SeekData, TheStopEndsTheStreamAtTheFirstTimeAboveIt)
{
    Seek().m_rtStop = kSec;
    const std::vector<std::vector<HRESULT>> answers = FeedVideo();
    EXPECT_EQ(Out().EndOfStreamCount(), 1u);
    // The end of stream is the last call of all: nothing was delivered after it although feeding
    // went on.
    ASSERT_EQ(Out().m_Calls.back(), RecordingPinOutput::Call::EndOfStream);
    REFERENCE_TIME last = TIME_NOT_SET;
    for (const RecordingPinOutput::Sample& s : Out().m_Samples)
        if (s.info.m_rtStreamTime != TIME_NOT_SET)
            last = s.info.m_rtStreamTime;
    EXPECT_LE(last, kSec);
    // The last delivered time lies in the 200 ms before the stop, that is above 8000000, so the
    // stream was not cut off far too early.
    EXPECT_GT(last, kSec - 2000000);
    // Every piece from the one past the stop on is refused, continuations without a PTS of their own included.
    size_t refused = 0;
    for (const std::vector<HRESULT>& packet : answers)
        for (HRESULT hr : packet)
            refused += hr == S_FALSE ? 1 : 0;
    // More refusals than one packet has pieces: the refusal outlasts the packet that crossed the
    // stop.
    EXPECT_GT(refused, m_Packets.back()->pieces.size());

    // After the time is reset the stream delivers again.
    m_Core.dispatcher.ResetTime();
    Seek().m_rtStop = TIME_NOT_SET;
    const size_t before = Out().m_Samples.size();
    m_Core.Feed(*m_Packets.front());
    EXPECT_EQ(Out().m_Samples.size(), before + m_Packets.front()->pieces.size());
}

TEST_F(SeekData, AMappedOutputHasNoneOfIt)
{
    // Seek data on the record do not reach a sink made for an output of the application's own.
    Seek().m_llSeekStart = TIME_NOT_SET - 1;
    Seek().m_rtStop = 1;
    RecordingPinOutput mapped;
    IDataDispatcherCallback* sink = m_Core.dispatcher.CreateCallback(m_Video, &mapped);
    ASSERT_NE(sink, nullptr);
    // Taken after CreateCallback and before any data. The increase by one checked below therefore
    // shows that this sink's supervisor is added while data flows, not when the sink is made.
    const size_t supervisors = m_Core.dispatcher.GetTimeSupervisor().GetStreamCount();
    size_t pieces = 0;
    for (const PesPacket* p : m_Packets)
    {
        m_Core.Feed(*p, sink);
        pieces += p->pieces.size();
    }
    EXPECT_EQ(m_Core.dispatcher.GetTimeSupervisor().GetStreamCount(), supervisors + 1);
    ASSERT_EQ(mapped.m_Samples.size(), pieces);
    EXPECT_EQ(mapped.EndOfStreamCount(), 0u);
    EXPECT_EQ(mapped.m_Samples.front().info.m_bDiscontinuity, 1);
    // The mapped output has a time line of its own, which begins at 0 with its first unit.
    EXPECT_EQ(mapped.m_Samples.front().info.m_rtStreamTime, 0);
    EXPECT_EQ(mapped.DeliveredBytes().size(),
              [&]
              {
                  size_t n = 0;
                  for (const PesPacket* p : m_Packets)
                      for (const auto& piece : p->pieces)
                          n += piece.bytes.size();
                  return n;
              }());
}

TEST(DataDispatcherStreams, FrameDurationsOfRealDescriptors)
{
    struct Case
    {
        // Expected frame duration per file: 400000 units are 40 ms, or 25 frames a second.
        const char* file;
        UINT32 duration;
    };
    for (const Case& c :
         {Case{"ts_h264_aac.ts", 400000}, Case{"ts_hevc_ac3.ts", 400000}, Case{"ts_mpeg2_mp2.ts", 400000}})
    {
        SCOPED_TRACE(c.file);
        const std::string path = kolbrin_test::GeneratedStream(c.file);
        if (path.empty())
            continue;
        const PesFile file = kolbrin_test::ReadPesFile(path);
        Core core;
        core.CreateStreams(file);
        EXPECT_EQ(core.root.GetFrameDuration(), c.duration);
    }
    // Audio alone.
    const std::string path = kolbrin_test::GeneratedStream("ts_h264_aac.ts");
    if (path.empty())
        return;
    const PesFile file = kolbrin_test::ReadPesFile(path);
    Core core;
    // Creates the audio stream alone from the same file, so that no video record can supply a
    // frame duration.
    for (const kolbrin_test::PesStream& s : file.streams)
        if (IsAudioDescriptor(s.descriptor.get()))
            core.dispatcher.CreateStream(L"audio", s.key, s.descriptor.get(), InfoFor(s.descriptor.get()));
    std::vector<SRStream*> records;
    core.root.GetStreams(records);
    EXPECT_EQ(records.size(), 1u);
    // The value used when no video is there: 10000000 / 30, rounded down.
    EXPECT_EQ(core.root.GetFrameDuration(), 333333u);
}

// ---------------------------------------------------------------------------------------------------------------
// Units made by hand: one stream of a PES record (no deliverer), its bytes one buffer.

class HandUnits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPL::StreamDescriptorSimple descriptor(0);
        StreamCreateInfo info;
        // Video kind without m_bNoSync being set here: this single stream leads its own time line,
        // which the discontinuity checks below count on.
        info.m_dwMediaKind = E_VIDEO;
        m_pSink = m_Core.dispatcher.CreateStream(L"stream", m_Key, &descriptor, info);
        ASSERT_NE(m_pSink, nullptr);
        m_pRecord = m_Core.Record(m_Key);
        m_pOut = m_Core.Output(m_Key);
        // Each byte holds its own offset modulo 256, so a sample's first byte tells where it was
        // cut: offset 150 holds 150.
        for (size_t i = 0; i < m_Bytes.size(); ++i)
            m_Bytes[i] = static_cast<BYTE>(i);
    }

    // Bytes [from, from + length) at their position (= their offset here).
    HRESULT Unit(LONGLONG from, UINT32 length, REFERENCE_TIME pts = TIME_NOT_SET, BYTE discontinuity = 0)
    {
        // Each call is one complete unit with the start flag set and no raw PTS. The range is not
        // checked: from + length must stay within the 1000 bytes of the buffer.
        return m_pSink->OnData(m_Key, from, m_Bytes.data() + from, length, 1, pts, TIME_NOT_SET, discontinuity,
                               TIME_NOT_SET);
    }
    SPL::PairTimePosition Entry(REFERENCE_TIME t, LONGLONG pos)
    {
        SPL::PairTimePosition e;
        e.m_rtTime = t;
        e.m_llPosition = pos;
        return e;
    }
    // (position, length, time, discontinuity) of every sample.
    struct Piece
    {
        LONGLONG position;
        size_t length;
        REFERENCE_TIME time;
        BYTE discontinuity;
        // The defaulted comparison lets EXPECT_EQ compare whole vectors of pieces.
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> Pieces() const
    {
        std::vector<Piece> pieces;
        for (const RecordingPinOutput::Sample& s : m_pOut->m_Samples)
            pieces.push_back({s.info.m_llPosition, s.bytes.size(), s.info.m_rtStreamTime, s.info.m_bDiscontinuity});
        return pieces;
    }

    const SPL::StreamKey m_Key{1, 0, 0, 0x100, 1};
    Core m_Core;
    IDataDispatcherCallback* m_pSink = nullptr;
    SRStream* m_pRecord = nullptr;
    RecordingPinOutput* m_pOut = nullptr;
    std::vector<BYTE> m_Bytes = std::vector<BYTE>(1000);
};

TEST_F(HandUnits, EmptyAndUnconnectedUnitsLeaveNothing)
{
    EXPECT_EQ(Unit(0, 0, kSec), S_FALSE);
    EXPECT_TRUE(m_pOut->m_Samples.empty());
    EXPECT_TRUE(m_Core.filter.m_Notifications.empty());
    m_pOut->m_bConnected = false;
    // The answer is S_OK although nothing goes out: an unconnected output is no error to the
    // caller. The refusal count stays 0, so the data is dropped before it is offered to the
    // output.
    EXPECT_EQ(Unit(0, 100, kSec), S_OK);
    EXPECT_EQ(m_pOut->m_dwRefused, 0u);
    m_pOut->m_bConnected = true;
    // Neither started the time line: the first timed unit does, with a discontinuity.
    EXPECT_EQ(Unit(0, 100, kSec), S_OK);
    EXPECT_EQ(Pieces(), (std::vector<Piece>{{0, 100, 0, 1}}));
    // One notification in all: the empty and the unconnected unit raised none.
    EXPECT_EQ(m_Core.filter.m_Notifications, (std::vector<UINT32>{4}));
}

TEST_F(HandUnits, StopTimesThatAreNone)
{
    // The same PTS each time puts all three units at stream time 0, so -5 would end the stream at
    // once if it were honoured as a stop.
    for (REFERENCE_TIME stop : {REFERENCE_TIME(0x3FFFFFFFFFFFFFFF), REFERENCE_TIME(0), REFERENCE_TIME(-5)})
    {
        SCOPED_TRACE(stop);
        m_pRecord->m_SeekData.m_rtStop = stop;
        EXPECT_EQ(Unit(0, 10, 100 * kSec), S_OK);
    }
    // A time equal to the stop is delivered; only a later one ends the stream.
    m_Core.dispatcher.ResetTime();
    m_pRecord->m_SeekData.m_rtStop = kSec;
    EXPECT_EQ(Unit(0, 10, 5 * kSec), S_OK);
    EXPECT_EQ(Unit(10, 10, 6 * kSec), S_OK);
    EXPECT_EQ(Unit(20, 10, 6 * kSec + 1), S_FALSE);
    // An untimed unit can't be compared with the stop; it is refused because the stream has
    // already ended.
    EXPECT_EQ(Unit(30, 10), S_FALSE);
    EXPECT_EQ(m_pOut->EndOfStreamCount(), 1u);
    // Three from the loop and two after the reset; the refused units left no sample.
    EXPECT_EQ(m_pOut->m_Samples.size(), 5u);
}

TEST_F(HandUnits, DeliveryListCases)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<REFERENCE_TIME, LONGLONG>> list;
        LONGLONG from;
        UINT32 length;
        BYTE discontinuity;
        std::vector<Piece> pieces;
        // Entries that must still be in the list afterwards. An entry not yet reached has to stay
        // for a later unit.
        size_t left;
    };
    // Take the unit 100 to 199 with entries (5, 50), (6, 100) and (7, 180). The entry at 100 is
    // already reached, so time 5 is dropped unused; time 6 goes with the 80 bytes up to 180, and
    // time 7 with the last 20.
    const Case cases[] = {
        {"first entry beyond the unit: untimed, the entry stays",
         {{7, 500}},
         100,
         100,
         0,
         {{100, 100, TIME_NOT_SET, 0}},
         1},
        {"entry within the unit: untimed up to it, then its time",
         {{7, 150}},
         100,
         100,
         1,
         {{100, 50, TIME_NOT_SET, 1}, {150, 50, 7, 0}},
         0},
        {"one entry at the unit start: the whole unit with its time", {{7, 100}}, 100, 100, 0, {{100, 100, 7, 0}}, 0},
        {"one entry before the unit start", {{7, 20}}, 100, 100, 0, {{100, 100, 7, 0}}, 0},
        {"entries whose successor lies before the unit are dropped; the discontinuity goes with the first piece",
         {{5, 10}, {6, 50}, {7, 90}, {8, 150}},
         100,
         100,
         1,
         {{100, 50, 7, 1}, {150, 50, 8, 0}},
         0},
        {"a successor at the current position times nothing: no piece of 0 bytes",
         {{5, 50}, {6, 100}, {7, 180}},
         100,
         100,
         0,
         {{100, 80, 6, 0}, {180, 20, 7, 0}},
         0},
        {"an unset entry position is beyond any data",
         {{7, TIME_NOT_SET}},
         100,
         100,
         0,
         {{100, 100, TIME_NOT_SET, 0}},
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one sink and record, so samples and list entries of the case before must
        // go first.
        m_pOut->m_Samples.clear();
        m_pRecord->m_SeekData.m_DeliveryList.clear();
        for (auto [t, pos] : c.list)
            m_pRecord->m_SeekData.m_DeliveryList.push_back(Entry(t, pos));
        // No PTS is given, so a time in the result can only come from the list.
        EXPECT_EQ(Unit(c.from, c.length, TIME_NOT_SET, c.discontinuity), S_OK);
        EXPECT_EQ(Pieces(), c.pieces);
        EXPECT_EQ(m_pRecord->m_SeekData.m_DeliveryList.size(), c.left);
    }
}

TEST_F(HandUnits, AFailedDeliveryEndsTheUnitWithItsCode)
{
    m_pOut->m_hrDeliver = E_FAIL;
    EXPECT_EQ(Unit(0, 100, kSec), E_FAIL);
    // The entry at 50 splits the unit into 0 to 49 and 50 to 99. The first part fails, so the
    // second is not tried and its entry stays.
    m_pRecord->m_SeekData.m_DeliveryList.push_back(Entry(7, 50));
    EXPECT_EQ(Unit(0, 100), E_FAIL);
    // The first piece (up to the entry) failed: the entry was not reached.
    EXPECT_EQ(m_pRecord->m_SeekData.m_DeliveryList.size(), 1u);
    // Without a list the output's answer is the unit's, S_FALSE (a flushing output) included.
    m_pRecord->m_SeekData.m_DeliveryList.clear();
    // S_FALSE is a success code in COM terms, yet it must reach the caller unchanged and not be
    // turned into S_OK.
    m_pOut->m_hrDeliver = S_FALSE;
    EXPECT_EQ(Unit(200, 10), S_FALSE);
}

TEST_F(HandUnits, ASeekStartWithoutOffsetCutsAtTheStartPosition)
{
    m_pRecord->m_SeekData.m_llSeekStart = 150;
    // This unit covers 100 to 149 and so ends exactly at the start: nothing of it remains and it
    // is dropped whole, PTS included.
    EXPECT_EQ(Unit(100, 50, kSec), S_FALSE);
    EXPECT_EQ(Unit(140, 20), S_OK);
    // Of 140 to 159 the bytes from 150 on are left. The unit had no PTS, so the sample is untimed
    // and starts no time line.
    EXPECT_EQ(Pieces(), (std::vector<Piece>{{150, 10, TIME_NOT_SET, 0}}));
    EXPECT_EQ(m_pOut->m_Samples[0].bytes.front(), 150);
    // The dropped unit never reached the supervision: the first timed unit still restarts the time line.
    EXPECT_EQ(Unit(200, 10, 2 * kSec), S_OK);
    EXPECT_EQ(m_pOut->m_Samples.back().info.m_bDiscontinuity, 1);
}

TEST_F(HandUnits, RebasingPlacesTheNextTimeOnTheSeeksLine)
{
    EXPECT_EQ(Unit(0, 10, 10 * kSec), S_OK);
    EXPECT_EQ(Unit(10, 10, 11 * kSec), S_OK);
    m_pRecord->m_SeekData.m_rtBasePTS = 0x3FFFFFFFFFFFFFFF;
    // The base values are set before RebaseTime is called, so that they are in place for the next
    // timed unit.
    m_pRecord->m_SeekData.m_rtBaseTime = 2 * kSec;
    m_Core.dispatcher.RebaseTime();
    EXPECT_EQ(Unit(20, 10, 50 * kSec), S_OK);
    // The PTS of 50 s cancels out and minus the base time of 2 s remains. On the old line, which
    // began at 10 s, the unit would have landed at 40 s.
    EXPECT_EQ(m_pOut->m_Samples.back().info.m_rtStreamTime, -2 * kSec);
    EXPECT_EQ(m_pOut->m_Samples.back().info.m_bDiscontinuity, 1);
}

TEST_F(HandUnits, SinksFollowThePMTAndEndTogether)
{
    RecordingPinOutput mapped;
    // Made without a program number. The key carries PROGRAM_NONE until a PMT names the PID.
    m_Core.dispatcher.CreateCallback(SPL::StreamKey(SPL::PROGRAM_NONE, 0, 0, 0x200, 1), &mapped);
    // A PMT of program 7 that lists PID 0x200: the mapped sink takes the number.
    SPL_TS::TSTablePMT pmt;
    const kolbrin_test::ts::Bytes section = kolbrin_test::ts::Pmt(7, 0x200, {{0x06, 0x200, {}}});
    ASSERT_TRUE(pmt.Parse(section.data(), static_cast<INT32>(section.size())));
    m_Core.dispatcher.UpdateProgramNumbers(pmt);
    const std::vector<DataDispatcherCallback*> sinks = m_Core.dispatcher.GetSinks();
    ASSERT_EQ(sinks.size(), 2u);
    // The sinks come in the order of their creation. The first has PID 0x100, which this PMT does
    // not list, so its program stays 1.
    EXPECT_EQ(sinks[0]->GetKey().m_dwProgram, 1u);
    EXPECT_EQ(sinks[1]->GetKey().m_dwProgram, 7u);
    m_Core.dispatcher.QuerySinks();
    EXPECT_EQ(mapped.m_dwQuerySinkCalls, 1u);
    EXPECT_EQ(m_pOut->m_dwQuerySinkCalls, 1u);
    // Both outputs get their end of stream although no data was fed to either.
    m_Core.dispatcher.EndOfStream();
    EXPECT_EQ(mapped.EndOfStreamCount(), 1u);
    EXPECT_EQ(m_pOut->EndOfStreamCount(), 1u);
    EXPECT_EQ(m_Core.dispatcher.Reserved(), 0u);
    // Comes last because it removes the sinks and their supervisors, which the checks above still
    // need.
    m_Core.dispatcher.Reset();
    EXPECT_TRUE(m_Core.dispatcher.GetSinks().empty());
    EXPECT_EQ(m_Core.dispatcher.GetTimeSupervisor().GetStreamCount(), 0u);
}
} // namespace
