// Time supervision: a table of time-stamp runs through the common supervisor, and the PES time stamps of
// generated streams, as the containers find them, compared with the times ffprobe gives the same packets.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/IStreamInfo.h"
#include "core/TimeSupervisorCommon.h"
#include "support/PesPackets.h"
#include "support/TestStreams.h"

namespace
{
using DMX::TimeSupervisorCommon;
using DMX::TimeSupervisorStream;

constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kSec = 1000 * kMs;
constexpr REFERENCE_TIME kThreshold = 25000000;
constexpr REFERENCE_TIME W = TimeSupervisorStream::WRAP_PERIOD;

// A sink as the supervision sees it: it records the discontinuities it is told of.
class StreamInfo : public DMX::IStreamInfo
{
public:
    StreamInfo(const SPL::StreamKey& key, UINT32 kind, bool sync) : m_Key(key), m_dwKind(kind), m_bSync(sync) {}

    UINT32 GetPayloadOffset() override { return 0; }
    const SPL::StreamKey* GetStreamKey() override { return &m_Key; }
    void SetStreamKey(const SPL::StreamKey& key) override { m_Key = key; }
    UINT32 GetMediaKind() override { return m_dwKind; }
    bool IsTimeSynchronized() override { return m_bSync; }
    void SetDiscontinuity() override { m_bPending = true; }

    // Whether the supervision marked a discontinuity since the last call.
    bool TakeDiscontinuity()
    {
        const bool pending = m_bPending;
        m_bPending = false;
        return pending;
    }

private:
    SPL::StreamKey m_Key;
    UINT32 m_dwKind;
    bool m_bSync;
    bool m_bPending = false;
};

SPL::StreamKey PidKey(UINT32 program, UINT32 pid)
{
    return SPL::StreamKey(program, 0, 0, pid, 1);
}

struct Stream
{
    SPL::StreamKey key;
    UINT32 kind;
    bool sync = true;
};

struct Step
{
    size_t stream;
    REFERENCE_TIME pts;
    REFERENCE_TIME time;
    bool discontinuity = false;
    REFERENCE_TIME calculated = TIME_NOT_SET;
};

struct Case
{
    const char* name;
    std::vector<Stream> streams;
    std::vector<Step> steps;
    REFERENCE_TIME threshold = kThreshold;
    std::function<void(TimeSupervisorCommon&)> setup = nullptr;
};

const Stream kVideo{PidKey(1, 0x100), DMX::E_VIDEO};
const Stream kAudio{PidKey(1, 0x101), DMX::E_AUDIO};
const Stream kSubtitle{PidKey(1, 0x102), DMX::E_OTHER, false};

std::vector<Case> Cases()
{
    const REFERENCE_TIME huge = 0x7FFFFFFFFFFFFFFE;
    return {
        {"first PTS starts at 0", {kVideo}, {{0, 10 * kSec, 0, true}, {0, 10 * kSec + 40 * kMs, 40 * kMs}}},
        {"wrap forward: the real step plus a tick",
         {kVideo},
         {{0, W - 20 * kMs, 0, true}, {0, 20 * kMs, 40 * kMs + 111}}},
        {"wrap backward: the real step back and a tick",
         {kVideo},
         {{0, 10 * kMs, 0, true}, {0, W - 10 * kMs, -20 * kMs - 111}}},
        {"jump beyond the threshold goes on from the previous time",
         {kVideo},
         {{0, 10 * kSec, 0, true},
          {0, 10 * kSec + 40 * kMs, 40 * kMs},
          {0, 20 * kSec, 40 * kMs, true},
          {0, 20 * kSec + 40 * kMs, 80 * kMs}}},
        {"threshold unset: no jump test, no wrap",
         {kVideo},
         {{0, 10 * kSec, 0, true}, {0, 110 * kSec, 100 * kSec}, {0, 5 * kSec, -5 * kSec}, {0, W - kSec, W - 11 * kSec}},
         TIME_NOT_SET},
        {"huge threshold: no jump", {kVideo}, {{0, 10 * kSec, 0, true}, {0, 110 * kSec, 100 * kSec}}, huge},
        {"threshold 0 works as 2.5 s",
         {kVideo},
         {{0, 10 * kSec, 0, true},
          {0, 11 * kSec, kSec},
          {0, 20 * kSec, kSec, true},
          {0, 20 * kSec + 40 * kMs, kSec + 40 * kMs}},
         0},
        {"negative threshold works as 2.5 s",
         {kVideo},
         {{0, 10 * kSec, 0, true}, {0, 12 * kSec, 2 * kSec}, {0, 15 * kSec, 2 * kSec, true}},
         -1},
        {"synchro base 0x3FFFFFFFFFFFFFFF gives the next PTS the time -B",
         {kVideo},
         {{0, 10 * kSec, -2 * kSec, true}, {0, 10 * kSec + 40 * kMs, -2 * kSec + 40 * kMs}},
         kThreshold,
         [](TimeSupervisorCommon& s) { s.SetSynchroBase(kVideo.key, 0x3FFFFFFFFFFFFFFF, 2 * kSec); }},
        {"synchro base within 1 s places the PTS on the seek's time line",
         {kVideo},
         {{0, 10 * kSec, 2500 * kMs, true}},
         kThreshold,
         [](TimeSupervisorCommon& s) { s.SetSynchroBase(kVideo.key, 10500 * kMs, 3 * kSec); }},
        {"synchro base 1.5 s away is consumed without effect",
         {kVideo},
         {{0, 10 * kSec, 0, true}, {0, 11500 * kMs, 1500 * kMs}},
         kThreshold,
         [](TimeSupervisorCommon& s) { s.SetSynchroBase(kVideo.key, 11500 * kMs, 3 * kSec); }},
        {"deviation under 1 s: nothing within 100 ms of synchro time, all of it after",
         {kVideo, kAudio},
         {{0, 10 * kSec, 0, true},
          {1, 10500 * kMs, 0, true},
          {0, 10040 * kMs, 40 * kMs},
          {1, 10550 * kMs, 50 * kMs},
          {0, 10100 * kMs, 100 * kMs},
          {1, 10580 * kMs, 80 * kMs},
          {0, 10160 * kMs, 160 * kMs},
          {1, 10600 * kMs, 600 * kMs}}},
        {"deviation from 1 s: at once",
         {kVideo, kAudio},
         {{0, 10 * kSec, 0, true}, {1, 12 * kSec, 0, true}, {0, 10040 * kMs, 40 * kMs}, {1, 12040 * kMs, 2040 * kMs}}},
        {"stream-id keys: all streams are one group",
         {{SPL::StreamKey(0, 0xE0, 0, 0, 0), DMX::E_VIDEO}, {SPL::StreamKey(0, 0xBD, 0x80, 0, 0), DMX::E_AUDIO}},
         {{0, 10 * kSec, 0, true}, {1, 12 * kSec, 0, true}, {0, 10040 * kMs, 40 * kMs}, {1, 12040 * kMs, 2040 * kMs}}},
        {"a member more than the threshold away stays",
         {kVideo, kAudio},
         {{0, 10 * kSec, 0, true}, {1, 14 * kSec, 0, true}, {0, 10040 * kMs, 40 * kMs}, {1, 14040 * kMs, 40 * kMs}}},
        {"a PID key without program is not aligned",
         {{PidKey(SPL::PROGRAM_NONE, 0x100), DMX::E_VIDEO}, {PidKey(SPL::PROGRAM_NONE, 0x101), DMX::E_AUDIO}},
         {{0, 10 * kSec, 0, true}, {1, 12 * kSec, 0, true}, {0, 10040 * kMs, 40 * kMs}, {1, 12040 * kMs, 40 * kMs}}},
        {"subtitle: 0 before a synchronised PTS of its program, then the video's delta, never a discontinuity",
         {kVideo, kSubtitle},
         {{1, 10 * kSec, 0},
          {0, 10 * kSec, 0, true},
          {0, 10040 * kMs, 40 * kMs},
          {1, 10500 * kMs, 500 * kMs},
          {1, 40 * kSec, 0}}},
        {"subtitle with a huge threshold follows any stream of its program",
         {kVideo, kSubtitle},
         {{0, 10 * kSec, 0, true}, {0, 10040 * kMs, 40 * kMs}, {1, 1000 * kSec, 990 * kSec}},
         huge},
        {"threshold unset: a member without PTS takes the synchro time, and its first PTS goes on from it",
         {kVideo, kAudio, kSubtitle},
         {{0, 10 * kSec, 0, true},
          {0, 10040 * kMs, 40 * kMs},
          {1, 10500 * kMs, 40 * kMs, true},
          {2, 10600 * kMs, 600 * kMs}},
         TIME_NOT_SET},
        {"the stream object's clock overrules PTS deviations beyond half the threshold",
         {kVideo},
         {{0, 10 * kSec, 0, true, 1 * kSec},
          {0, 10040 * kMs, 40 * kMs, false, 1040 * kMs},
          {0, 12 * kSec, 80 * kMs, true, 1080 * kMs},
          {0, 20 * kSec, 120 * kMs, true, 1120 * kMs}}},
        {"huge jumps restart",
         {kVideo},
         {{0, 0x7FFFFFFFFFFFFFFE, 0, true}, {0, INT64_MIN + 1, 0, true}, {0, INT64_MIN + 2, 1}},
         huge},
        {"times beyond the range saturate below the not-set value",
         {kVideo},
         {{0, INT64_MIN + 1, 0, true}, {0, 0x7FFFFFFFFFFFFFFE, 0x7FFFFFFFFFFFFFFE}},
         TIME_NOT_SET},
    };
}

TEST(TimeSupervision, RunsOfTimeStamps)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<StreamInfo>> infos;
        TimeSupervisorCommon supervisor;
        for (const Stream& s : c.streams)
        {
            infos.push_back(std::make_unique<StreamInfo>(s.key, s.kind, s.sync));
            ASSERT_EQ(supervisor.AddStream(infos.back().get()), S_OK);
        }
        if (c.setup)
            c.setup(supervisor);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& step = c.steps[i];
            StreamInfo& info = *infos[step.stream];
            const REFERENCE_TIME time = supervisor.ProcessTime(step.pts, step.calculated, &info, c.threshold);
            EXPECT_EQ(time, step.time) << "step " << i;
            EXPECT_EQ(info.TakeDiscontinuity(), step.discontinuity) << "step " << i;
        }
    }
}

TEST(TimeSupervision, UnsetPTSAndUnknownSinks)
{
    TimeSupervisorCommon supervisor;
    StreamInfo video(kVideo.key, DMX::E_VIDEO, true);
    EXPECT_EQ(supervisor.ProcessTime(TIME_NOT_SET, TIME_NOT_SET, &video, kThreshold), TIME_NOT_SET);
    EXPECT_EQ(supervisor.GetStreamCount(), 0u);
    // A sink without a supervisor (a mapped output) gets one on its first timed unit.
    EXPECT_EQ(supervisor.ProcessTime(5 * kSec, TIME_NOT_SET, &video, kThreshold), 0);
    EXPECT_EQ(supervisor.GetStreamCount(), 1u);
    EXPECT_EQ(supervisor.SetSynchroBase(kAudio.key, 0, 0), S_FALSE);
    EXPECT_EQ(supervisor.SetSynchroBase(kVideo.key, 0, 0), S_OK);

    // After a reset the next PTS starts the time line again at 0.
    supervisor.ProcessTime(6 * kSec, TIME_NOT_SET, &video, kThreshold);
    supervisor.ResetAll();
    video.TakeDiscontinuity();
    EXPECT_EQ(supervisor.ProcessTime(7 * kSec, TIME_NOT_SET, &video, kThreshold), 0);
    EXPECT_TRUE(video.TakeDiscontinuity());
    supervisor.Clear();
    EXPECT_EQ(supervisor.GetStreamCount(), 0u);
}

// ---------------------------------------------------------------------------------------------------------------
// Generated streams

// What ffprobe's demuxer gives, without parsing, of one stream: its id and kind and the PTS of its packets.
struct ProbeStream
{
    std::string type;
    std::vector<long long> pts;
};

std::map<std::string, ProbeStream> ProbeNoParse(const std::string& path)
{
    const std::string out = kolbrin_test::RunCommand(
        "ffprobe -v error -fflags +noparse+nofillin -show_entries stream=index,id,codec_type:packet=stream_index,pts "
        "-of compact=nk=0 '" +
        path + "' 2>/dev/null");
    std::map<int, std::vector<long long>> pts;
    std::map<int, std::pair<std::string, std::string>> streams; // index -> id, type
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        std::map<std::string, std::string> v;
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '|');
        for (std::string f; std::getline(fields, f, '|');)
            if (const size_t eq = f.find('='); eq != std::string::npos)
                v[f.substr(0, eq)] = f.substr(eq + 1);
        if (kind == "packet" && v.count("pts") != 0 && v["pts"] != "N/A")
            pts[std::stoi(v["stream_index"])].push_back(std::stoll(v["pts"]));
        else if (kind == "stream")
            streams[std::stoi(v["index"])] = {v["id"], v["codec_type"]};
    }
    std::map<std::string, ProbeStream> byId;
    for (const auto& s : streams)
        byId[s.second.first] = ProbeStream{s.second.second, pts[s.first]};
    return byId;
}

// The id ffprobe gives a stream of the key: the PID, or for a program stream 0x100 plus the stream_id, and the
// sub-stream id alone for private_stream_1.
std::string ProbeId(const SPL::StreamKey& key)
{
    char text[16];
    unsigned id = key.IsPIDKey() ? key.m_dwPID : key.IsPrivateStream1() ? key.m_bSubStreamId : 0x100u | key.m_bStreamId;
    std::snprintf(text, sizeof(text), "0x%x", id);
    return text;
}

struct Unit
{
    size_t seq;     // the place of the unit among all timed units of the file
    LONGLONG pts90; // the raw 33-bit PTS
    REFERENCE_TIME pts;
    // ffprobe's PTS of the packet (which may run past 2^33 or below 0) as a reference time.
    REFERENCE_TIME probe;
    REFERENCE_TIME time;
    bool discontinuity;
};

struct Supervised
{
    std::string id;
    std::unique_ptr<StreamInfo> info;
    std::vector<Unit> units;
};

struct SupervisedRun
{
    std::map<SPL::StreamKey, Supervised> streams;
    std::map<std::string, ProbeStream> probe;
};

// Every PES time stamp of the file, in file order, through one common supervisor; every stream is created (its
// supervisor added) in key order before the first unit, as the initial parse creates them.
SupervisedRun Supervise(const std::string& path)
{
    SupervisedRun run;
    run.probe = ProbeNoParse(path);
    const std::vector<kolbrin_test::PesPacket> packets = kolbrin_test::ListPesPackets(path);
    for (const kolbrin_test::PesPacket& p : packets)
    {
        if (run.streams.count(p.key) != 0)
            continue;
        Supervised& s = run.streams[p.key];
        s.id = ProbeId(p.key);
        const std::string type = run.probe.count(s.id) != 0 ? run.probe[s.id].type : "";
        const UINT32 kind = type == "video" ? DMX::E_VIDEO : type == "audio" ? DMX::E_AUDIO : DMX::E_OTHER;
        s.info = std::make_unique<StreamInfo>(p.key, kind, type == "video" || type == "audio");
    }
    TimeSupervisorCommon supervisor;
    for (auto& entry : run.streams)
        supervisor.AddStream(entry.second.info.get());
    size_t seq = 0;
    for (const kolbrin_test::PesPacket& p : packets)
    {
        if (p.llPTS == TIME_NOT_SET)
            continue;
        Supervised& s = run.streams[p.key];
        const REFERENCE_TIME pts = SPL::PTSToReferenceTime(p.llPTS);
        const REFERENCE_TIME time = supervisor.ProcessTime(pts, TIME_NOT_SET, s.info.get(), kThreshold);
        s.units.push_back(Unit{seq++, p.llPTS, pts, pts, time, s.info->TakeDiscontinuity()});
    }
    for (auto& entry : run.streams)
    {
        Supervised& s = entry.second;
        const std::vector<long long>& probe = run.probe[s.id].pts;
        for (size_t i = 0; i < s.units.size() && i < probe.size(); ++i)
            s.units[i].probe = SPL::PTSToReferenceTime(probe[i]);
    }
    return run;
}

constexpr long long k33Bits = 1LL << 33;

// Our PES time stamps are ffprobe's, stream by stream (ffprobe may carry them past 2^33 or below 0).
void ExpectProbePTS(const SupervisedRun& run)
{
    for (const auto& entry : run.streams)
    {
        const Supervised& s = entry.second;
        SCOPED_TRACE(s.id);
        auto probe = run.probe.find(s.id);
        ASSERT_NE(probe, run.probe.end());
        ASSERT_EQ(s.units.size(), probe->second.pts.size());
        for (size_t i = 0; i < s.units.size(); ++i)
            ASSERT_EQ(s.units[i].pts90, ((probe->second.pts[i] % k33Bits) + k33Bits) % k33Bits) << "unit " << i;
    }
}

// The streams of one synchronisation group, in the supervisor's order.
std::vector<const Supervised*> GroupOf(const SupervisedRun& run, const SPL::StreamKey& key)
{
    std::vector<const Supervised*> group;
    for (const auto& entry : run.streams)
        if (!key.IsPIDKey() || entry.first.m_dwProgram == key.m_dwProgram)
            group.push_back(&entry.second);
    return group;
}

// The unit of the leader after which the member must follow it: the first whose time lies more than 100 ms from
// the leader's time when the member's unit `first` came (or, when the leader had none yet, from its first).
size_t AlignmentDue(const Supervised& leader, size_t first)
{
    REFERENCE_TIME start = leader.units.front().time;
    for (const Unit& u : leader.units)
        if (u.seq < first)
            start = u.time;
    for (const Unit& u : leader.units)
        if (u.seq > first && (u.time - start > 100 * kMs || start - u.time > 100 * kMs))
            return u.seq;
    return SIZE_MAX;
}

// The units of a stream that one time line covers: from its restart (its first unit, or a jump) to the next.
struct Segment
{
    size_t begin = 0;
    size_t end = SIZE_MAX;
};
using SegmentOf = std::function<Segment(const Supervised&)>;

// Each time-synchronised stream over its segment: only the segment's first unit is discontinuous; the stream
// keeps its own time line (ffprobe's pts moved to its time at the restart) until it is aligned, and then follows
// the line of the stream its group follows, the group's first stream; to the tolerance. With bDue, the alignment
// comes once the leader's time has moved on by 100 ms.
void ExpectGroupsAligned(const SupervisedRun& run, const SegmentOf& segmentOf, REFERENCE_TIME tolerance, bool bDue)
{
    auto near = [tolerance](REFERENCE_TIME a, REFERENCE_TIME b) { return a - b <= tolerance && b - a <= tolerance; };
    for (const auto& entry : run.streams)
    {
        const Supervised& s = entry.second;
        if (!s.info->IsTimeSynchronized())
            continue;
        SCOPED_TRACE(s.id);
        const Segment segment = segmentOf(s);
        const size_t end = std::min(segment.end, s.units.size());
        ASSERT_LT(segment.begin, end);
        const Supervised& leader = *GroupOf(run, entry.first).front();
        const Unit& own = s.units[segment.begin];
        const Unit& followed = leader.units[segmentOf(leader).begin];
        const size_t due = &leader == &s ? 0 : bDue ? AlignmentDue(leader, own.seq) : SIZE_MAX;
        bool aligned = false;
        size_t after = 0;
        for (size_t i = segment.begin; i < end; ++i)
        {
            const Unit& u = s.units[i];
            EXPECT_EQ(u.discontinuity, i == segment.begin) << "unit " << i;
            const REFERENCE_TIME ownLine = own.time + (u.probe - own.probe);
            const REFERENCE_TIME leaderLine = followed.time + (u.probe - followed.probe);
            aligned = aligned || near(u.time, leaderLine);
            EXPECT_PRED2(near, u.time, aligned ? leaderLine : ownLine) << "unit " << i;
            after += aligned ? 1 : 0;
            if (u.seq > due)
            {
                EXPECT_TRUE(aligned) << "unit " << i;
            }
        }
        EXPECT_GT(after, 0u);
    }
}

const SegmentOf kWhole = [](const Supervised&) { return Segment(); };

TEST(TimeSupervisionStreams, EveryStreamOfAGroupFollowsItsFirstStream)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : {"ts_h264_aac.ts", "ts_two_programs.ts", "vob_h264_ac3.vob"})
    {
        SCOPED_TRACE(name);
        const std::string path = kolbrin_test::GeneratedStream(name);
        if (path.empty())
            continue;
        const SupervisedRun run = Supervise(path);
        EXPECT_EQ(run.streams.size(), run.probe.size());
        ExpectProbePTS(run);
        ExpectGroupsAligned(run, kWhole, 0, true);
    }
}
TEST(TimeSupervisionStreams, FollowsThePTSAcrossTheWrap)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_STREAM_OR_SKIP(path, "ts_pts_wrap.ts");
    const SupervisedRun run = Supervise(path);
    ExpectProbePTS(run);
    for (const auto& entry : run.streams)
    {
        // The stream does wrap.
        const std::vector<long long>& probe = run.probe.at(entry.second.id).pts;
        EXPECT_LT(probe.front(), 0);
        EXPECT_GT(probe.back(), 0);
    }
    // A wrap steps by W + K, which is 2^33 ticks to a fraction of a unit. The audio starts just before the wrap,
    // after the video has wrapped: while the two stand on either side of it their PTS lie far apart and the audio
    // is not aligned, so its alignment comes later than 100 ms.
    ExpectGroupsAligned(run, kWhole, 1, false);
}

TEST(TimeSupervisionStreams, AJumpRestartsEachStreamOnceFromItsLastTime)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_STREAM_OR_SKIP(path, "ts_time_jump.ts");
    const SupervisedRun run = Supervise(path);
    ExpectProbePTS(run);
    ASSERT_EQ(run.streams.size(), 2u);
    // Where each stream's PTS jump by more than the threshold.
    std::map<const Supervised*, size_t> joints;
    for (const auto& entry : run.streams)
    {
        const Supervised& s = entry.second;
        for (size_t i = 1; i < s.units.size() && joints.count(&s) == 0; ++i)
            if (s.units[i].pts - s.units[i - 1].pts > kThreshold)
                joints[&s] = i;
        ASSERT_EQ(joints.count(&s), 1u) << s.id;
        const size_t joint = joints[&s];
        // The time line goes on from the last time before the joint (no +990 s).
        EXPECT_EQ(s.units[joint].time, s.units[joint - 1].time) << s.id;
    }
    ExpectGroupsAligned(
        run,
        [&](const Supervised& s) {
            return Segment{0, joints.at(&s)};
        },
        0, true);
    ExpectGroupsAligned(
        run,
        [&](const Supervised& s) {
            return Segment{joints.at(&s), SIZE_MAX};
        },
        0, true);
}

TEST(TimeSupervisionStreams, SubtitlesArePlacedWithTheVideosDelta)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_STREAM_OR_SKIP(path, "ts_mpeg2_mp2_dvbsub.ts");
    const SupervisedRun run = Supervise(path);
    ExpectProbePTS(run);
    ExpectGroupsAligned(run, kWhole, 0, true);
    const Supervised* video = nullptr;
    const Supervised* subtitle = nullptr;
    for (const auto& entry : run.streams)
    {
        const std::string& type = run.probe.at(entry.second.id).type;
        if (type == "video")
            video = &entry.second;
        else if (type == "subtitle")
            subtitle = &entry.second;
    }
    ASSERT_NE(video, nullptr);
    ASSERT_NE(subtitle, nullptr);
    ASSERT_FALSE(subtitle->units.empty());
    for (const Unit& u : subtitle->units)
    {
        EXPECT_FALSE(u.discontinuity);
        EXPECT_EQ(u.time, u.pts - video->units.front().pts);
    }
}
} // namespace
