#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
// I and P only; two B-frames; two B-frames with quarter-pel motion; Xvid with global motion compensation
// (S-VOPs), a fixed VOP rate and not-coded VOPs.
const char* const kStreams[] = {"mpeg4_simple.m4v", "mpeg4_asp_bframes.m4v", "mpeg4_asp_qpel.m4v",
                                "mpeg4_xvid_gmc.m4v"};

// What ffmpeg's decoder prints of each header with -debug pict: the VOL line ("tb 1/25, tincrbits:5, ...") and
// one line per decoded VOP ("qp:4 fc:1,1 I size:... rnd:1 vot:17 ... tincr:0"), in decode order.
struct DecoderTrace
{
    std::vector<std::string> vols;
    std::vector<std::map<std::string, std::string>> vops;
};

DecoderTrace TraceDecoder(const std::string& path)
{
    const std::string out =
        RunCommand("ffmpeg -hide_banner -nostdin -nostats -loglevel repeat+debug -threads 1 -debug pict "
                   "-i '" +
                   path + "' -f null - 2>&1");
    // Stream probing runs a decoder of its own first: the lines of the decoder that printed most are taken.
    std::map<std::string, DecoderTrace> byDecoder;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("[mpeg4 @ ", 0) != 0)
            continue;
        const size_t close = line.find("] ");
        if (close == std::string::npos)
            continue;
        DecoderTrace& t = byDecoder[line.substr(0, close)];
        const std::string text = line.substr(close + 2);
        if (text.rfind("tb ", 0) == 0)
            t.vols.push_back(text);
        else if (text.rfind("qp:", 0) == 0)
        {
            std::map<std::string, std::string> f;
            std::istringstream words(text);
            for (std::string w; words >> w;)
            {
                const size_t colon = w.find(':');
                if (colon != std::string::npos)
                    f[w.substr(0, colon)] = w.substr(colon + 1);
                else if (w.size() == 1)
                    f["type"] = w;
            }
            t.vops.push_back(f);
        }
    }
    DecoderTrace best;
    for (auto& [name, t] : byDecoder)
        if (t.vops.size() > best.vops.size())
            best = t;
    return best;
}

std::vector<Json> Units(const std::string& path, const std::string& kind)
{
    std::vector<Json> units;
    for (const Json& u : ParseLines(RunDump({"mpeg4v", path})))
        if (u["unit"].str == kind)
            units.push_back(u);
    return units;
}

// Decode order is the order of the packets in the file: ffprobe's frames sorted by packet position. A VOP that
// is not coded is no frame, and no VOP unit.
TEST(DumpMpeg4v, VopsAreFfprobesFramesInDecodeOrder)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        std::vector<std::pair<long long, std::string>> frames;
        std::istringstream csv(
            RunCommand("ffprobe -v error -show_entries frame=pkt_pos,pict_type -of csv=p=0 '" + path + "'"));
        for (std::string line; std::getline(csv, line);)
        {
            const size_t comma = line.find(',');
            if (comma != std::string::npos && comma != 0)
                frames.emplace_back(std::stoll(line.substr(0, comma)), line.substr(comma + 1, 1));
        }
        std::sort(frames.begin(), frames.end());
        std::vector<long long> positions;
        std::vector<std::string> types;
        for (const Json& u : Units(path, "vop"))
        {
            positions.push_back(u["pos"].Int());
            types.push_back(u["type"].str);
        }
        ASSERT_EQ(types.size(), frames.size());
        EXPECT_GE(types.size(), 70u);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // A packet holds the headers before its VOP.
            EXPECT_LE(frames[i].first, positions[i]) << i;
            EXPECT_TRUE(i + 1 == frames.size() || positions[i] < frames[i + 1].first) << i;
            EXPECT_EQ(types[i], frames[i].second) << i;
        }
    }
}

// The VOL and VOP fields against what ffmpeg's decoder prints of them, and the frame duration against ffprobe's
// frame rate: 400000 at 25 fps, with B-VOPs as well.
TEST(DumpMpeg4v, HeadersAreThoseTheDecoderReads)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        const DecoderTrace trace = TraceDecoder(path);
        const std::vector<ProbeStream> streams = ReadProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        const std::string& rate = streams[0].r_frame_rate;
        const size_t slash = rate.find('/');
        const long long duration = 10000000ll * std::stoll(rate.substr(slash + 1)) / std::stoll(rate.substr(0, slash));
        EXPECT_EQ(duration, 400000);

        const std::vector<Json> lines = ParseLines(RunDump({"mpeg4v", path}));
        ASSERT_FALSE(lines.empty());
        const Json& d = lines[0]["detect"];
        ASSERT_TRUE(d["detected"].b);
        EXPECT_EQ(d["width"].Int(), streams[0].width);
        EXPECT_EQ(d["height"].Int(), streams[0].height);
        EXPECT_EQ(d["frame_duration"].Int(), duration);

        // The decoder reads the first headers once or twice more before the packets (from the stream's extradata,
        // and Xvid's first VOP again once it knows the encoder): the traces are matched from their ends.
        const std::vector<Json> vols = Units(path, "vol");
        ASSERT_GE(trace.vols.size(), vols.size());
        const size_t skipped = trace.vols.size() - vols.size();
        EXPECT_LE(skipped, 2u);
        for (size_t i = 0; i < vols.size(); ++i)
        {
            const std::string& line = trace.vols[skipped + i];
            SCOPED_TRACE(line);
            const Json& v = vols[i];
            EXPECT_EQ(v["width"].Int(), streams[0].width);
            EXPECT_EQ(v["height"].Int(), streams[0].height);
            const std::string tb = "tb 1/" + std::to_string(v["vop_time_increment_resolution"].Int()) +
                                   ", tincrbits:" + std::to_string(v["time_increment_bits"].Int()) + ",";
            EXPECT_EQ(line.rfind(tb, 0), 0u);
            EXPECT_NE(line.find("low_delay:" + std::to_string(v["low_delay"].Int())), std::string::npos);
            EXPECT_EQ(line.find("qpel") != std::string::npos, v["quarter_sample"].Int() == 1);
        }

        const std::vector<Json> vops = Units(path, "vop");
        ASSERT_GE(trace.vops.size(), vops.size());
        const size_t again = trace.vops.size() - vops.size();
        EXPECT_LE(again, 1u);
        for (size_t i = 0; i < vops.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Json& v = vops[i];
            const auto& t = trace.vops[again + i];
            EXPECT_EQ(v["type"].str, t.at("type"));
            EXPECT_EQ(v["vop_time_increment"].Int(), std::stoll(t.at("tincr")));
            EXPECT_EQ(vols[0]["video_object_type_indication"].Int(), std::stoll(t.at("vot")));
            EXPECT_EQ(vols[0]["sprite_warping_points"].Int(), std::stoll(t.at("w")));
            // vop_rounding_type stands in P- and S-VOPs only; the decoder prints whether it rounds, the complement.
            if (v["type"].str == "P" || v["type"].str == "S")
            {
                EXPECT_EQ(v["vop_rounding_type"].Int(), 1 - std::stoll(t.at("rnd")));
            }
            // ISO/IEC 14496-2 table 6-21: intra_dc_vlc_thr 0 never uses the AC VLC for DC, which ffmpeg prints as 99.
            EXPECT_EQ(v["intra_dc_vlc_thr"].Int() == 0, t.at("dc") == "99");
        }
    }
}
} // namespace
} // namespace kolbrin_test
