// The h264 and h264-nalu formats on the libx264 streams of the set, against ffmpeg's trace_headers and ffprobe:
// NAL units, pictures and their order, detection, streams joined at a change of picture size, and the
// length-prefixed form of the same streams.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
const char* const kStreams[] = {"h264_baseline.h264",     "h264_main_bframes.h264",    "h264_main_hrd.h264",
                                "h264_high_bframes.h264", "h264_high_no_bframes.h264", "h264_bpyramid.h264",
                                "h264_mbaff.h264",        "h264_1080p.h264",           "h264_open_gop.h264"};

// One NAL unit as trace_headers prints it: its title and the fields of its header (not of SEI messages).
struct TraceUnit
{
    std::string title;
    std::map<std::string, long long> f;
};

const std::set<std::string> kUnitTitles = {
    "Sequence Parameter Set", "Picture Parameter Set", "Supplemental Enhancement Information",
    "Slice Header",           "Access Unit Delimiter", "Filler Data",
    "End of Sequence",        "End of Stream"};

// The units of the file's packets (the copy of the parameter sets printed as extradata before them is left out).
std::vector<TraceUnit> TraceHeaders(const std::string& path)
{
    const std::string out = RunCommand("ffmpeg -hide_banner -nostats -nostdin -i '" + path +
                                       "' -c copy -bsf:v trace_headers -f null - 2>&1");
    std::vector<TraceUnit> units;
    bool inPackets = false;
    bool inMessage = false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t tag = line.find("[trace_headers @ ");
        if (tag == std::string::npos)
            continue;
        std::string text = line.substr(line.find("] ", tag) + 2);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (text.rfind("Packet:", 0) == 0)
        {
            inPackets = true;
            continue;
        }
        if (!inPackets || text.empty())
            continue;
        if (!std::isdigit(static_cast<unsigned char>(text[0])))
        {
            inMessage = kUnitTitles.count(text) == 0;
            if (!inMessage)
                units.push_back({text, {}});
            continue;
        }
        std::istringstream fields(text);
        std::string offset, name;
        fields >> offset >> name;
        const size_t eq = text.rfind("= ");
        if (!units.empty() && !inMessage && eq != std::string::npos)
            units.back().f[name] = std::stoll(text.substr(eq + 2));
    }
    return units;
}

const std::map<std::string, std::string> kTitles = {
    {"sps", "Sequence Parameter Set"},
    {"pps", "Picture Parameter Set"},
    {"sei", "Supplemental Enhancement Information"},
    {"slice", "Slice Header"},
    {"idr", "Slice Header"},
    {"aud", "Access Unit Delimiter"},
    {"filler", "Filler Data"},
};

std::vector<Json> Units(const std::vector<std::string>& lines)
{
    std::vector<Json> units;
    for (const Json& j : ParseLines(lines))
        if (j.Has("unit"))
            units.push_back(j);
    return units;
}

std::vector<Json> DumpUnits(const std::string& format, const std::string& path,
                            const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {format, path};
    args.insert(args.end(), more.begin(), more.end());
    int status = -1;
    const std::vector<std::string> lines = RunDump(args, &status);
    EXPECT_EQ(status, 0) << format << " " << path;
    return Units(lines);
}

// A unit's line without its place in the file, and, when asked, without the picture order count (which is
// kept increasing across the streams of a joined file).
std::string Content(const Json& u, bool withPoc = true)
{
    std::ostringstream s;
    s << u["unit"].str << " " << u["nal_unit_type"].Int();
    if (u.Has("slice_type"))
    {
        s << " " << u["first_in_picture"].b << " " << u["slice_type"].Int() << " " << u["frame_num"].Int();
        if (withPoc)
            s << " " << u["poc"].Int();
    }
    return s.str();
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

std::string Joined(const std::string& a, const std::string& b, const std::string& name)
{
    const std::string path = BinaryDir() + "/" + name;
    RunCommand("cat '" + a + "' '" + b + "' > '" + path + "'");
    return path;
}

TEST(DumpH264, UnitsAreThoseTraceHeadersLists)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        std::vector<TraceUnit> trace = TraceHeaders(path);
        // The end-of-sequence and end-of-stream units carry nothing this parser reads.
        trace.erase(std::remove_if(trace.begin(), trace.end(),
                                   [](const TraceUnit& t)
                                   { return t.title == "End of Sequence" || t.title == "End of Stream"; }),
                    trace.end());
        const std::vector<Json> units = DumpUnits("h264", path);
        ASSERT_EQ(units.size(), trace.size());
        std::set<std::string> kinds;
        for (size_t i = 0; i < units.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Json& u = units[i];
            const auto& t = trace[i].f;
            kinds.insert(u["unit"].str);
            ASSERT_EQ(kTitles.at(u["unit"].str), trace[i].title);
            EXPECT_EQ(u["nal_unit_type"].Int(), t.at("nal_unit_type"));
            if (trace[i].title == "Slice Header")
            {
                EXPECT_EQ(u["unit"].str, t.at("nal_unit_type") == 5 ? "idr" : "slice");
                EXPECT_EQ(u["slice_type"].Int(), t.at("slice_type"));
                EXPECT_EQ(u["frame_num"].Int(), t.at("frame_num"));
                EXPECT_EQ(u["first_in_picture"].b, t.at("first_mb_in_slice") == 0);
            }
        }
        EXPECT_TRUE(kinds.count("sps") && kinds.count("pps") && kinds.count("sei") && kinds.count("idr") &&
                    kinds.count("slice"));
    }
}

// One first slice per ffprobe frame, in its packet; within each coded video sequence the picture order
// counts sort the pictures as ffprobe presents them.
TEST(DumpH264, PicturesAreFfprobesFramesInPresentationOrder)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        struct Picture
        {
            long long pos;
            long long poc;
            bool idr;
        };
        std::vector<Picture> pictures;
        for (const Json& u : DumpUnits("h264", path))
            if (u.Has("first_in_picture") && u["first_in_picture"].b)
                pictures.push_back({u["pos"].Int(), u["poc"].Int(), u["unit"].str == "idr"});
        const std::vector<ProbePacket> packets = ReadProbePackets(path);
        const long long fileSize = static_cast<long long>(ReadFile(path).size());
        ASSERT_EQ(pictures.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i)
        {
            const long long end = i + 1 < packets.size() ? packets[i + 1].pos : fileSize;
            EXPECT_GE(pictures[i].pos, packets[i].pos) << i;
            EXPECT_LT(pictures[i].pos, end) << i;
        }

        std::vector<size_t> order(pictures.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (size_t begin = 0; begin < order.size();)
        {
            size_t end = begin + 1;
            while (end < order.size() && !pictures[end].idr)
                ++end;
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
                             order.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](size_t a, size_t b) { return pictures[a].poc < pictures[b].poc; });
            begin = end;
        }
        std::vector<long long> ours;
        for (size_t i : order)
            ours.push_back(packets[i].pos);
        std::vector<long long> presented;
        std::istringstream csv(
            RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pkt_pos -of csv=p=0 '" + path + "'"));
        for (std::string line; std::getline(csv, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                presented.push_back(std::stoll(line));
        EXPECT_EQ(ours, presented);
    }
}

TEST(DumpH264, DetectionIsWhatFfprobeReports)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const std::map<std::string, long long> profiles = {
        {"Constrained Baseline", 66}, {"Baseline", 66}, {"Main", 77}, {"High", 100}};
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        // The cropped picture: 1080 lines of the 1088 coded in the 1080p stream.
        const Json d = ExpectVideoDetectAsFfprobe("h264", path, profiles);
        ASSERT_FALSE(d.IsNull());
        // The configuration is what stands before the first slice: the parameter sets and x264's SEI.
        const std::vector<Json> units = Units(RunDump({"h264", path}));
        const auto firstSlice =
            std::find_if(units.begin(), units.end(), [](const Json& u) { return u.Has("slice_type"); });
        ASSERT_NE(firstSlice, units.end());
        EXPECT_EQ(d["config_size"].Int(), (*firstSlice)["pos"].Int());
    }
}

// Two streams of different picture sizes, both with SPS and PPS id 0, joined by cat: the units after the join are
// read with the parameter sets that follow it, exactly as in the second stream alone.
TEST(DumpH264, JoinedStreamsAreReadWithTheParameterSetsOfEachSide)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const std::pair<const char*, const char*> pairs[] = {{"h264_high_bframes.h264", "h264_mbaff.h264"},
                                                         {"h264_1080p.h264", "h264_baseline.h264"}};
    for (const auto& [first, second] : pairs)
    {
        KOLBRIN_STREAM_OR_SKIP(a, first);
        KOLBRIN_STREAM_OR_SKIP(b, second);
        SCOPED_TRACE(std::string(first) + " + " + second);
        const std::string joined = Joined(a, b, std::string("joined_") + first);
        const long long offset = static_cast<long long>(ReadFile(a).size());
        const std::vector<Json> alone[2] = {DumpUnits("h264", a), DumpUnits("h264", b)};
        for (const auto& chunking : Chunkings())
        {
            const std::vector<Json> units = DumpUnits("h264", joined, chunking);
            ASSERT_EQ(units.size(), alone[0].size() + alone[1].size()) << chunking.back();
            // The picture order counts go on increasing across the join: after it they are those of the second
            // stream alone moved by one amount.
            long long pocShift = 0;
            bool shiftSet = false;
            for (size_t i = 0; i < units.size(); ++i)
            {
                const bool after = i >= alone[0].size();
                const Json& u = units[i];
                const Json& ref = alone[after ? 1 : 0][after ? i - alone[0].size() : i];
                EXPECT_EQ(u["pos"].Int(), ref["pos"].Int() + (after ? offset : 0)) << i;
                EXPECT_EQ(Content(u, false), Content(ref, false)) << i;
                if (!u.Has("poc"))
                    continue;
                const long long shift = u["poc"].Int() - ref["poc"].Int();
                if (after && !shiftSet)
                {
                    pocShift = shift;
                    shiftSet = true;
                }
                EXPECT_EQ(shift, after ? pocShift : 0) << i << " " << chunking.back();
            }
            EXPECT_TRUE(shiftSet);
        }
        size_t pictures = 0;
        for (const Json& u : DumpUnits("h264", joined))
            pictures += u.Has("first_in_picture") && u["first_in_picture"].b ? 1 : 0;
        const std::string frames = RunCommand(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
            joined + "'");
        EXPECT_EQ(static_cast<long long>(pictures), std::stoll(frames));
        std::remove(joined.c_str());
    }
}

// The start codes of a byte stream: offset and length of each (4 when a zero precedes the 00 00 01).
std::vector<std::pair<long long, int>> StartCodes(const std::vector<std::uint8_t>& s)
{
    std::vector<std::pair<long long, int>> codes;
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)
        {
            const bool four = i > 0 && s[i - 1] == 0;
            codes.push_back({static_cast<long long>(four ? i - 1 : i), four ? 4 : 3});
            i += 2;
        }
    return codes;
}

// The units of a length-prefixed file: offset of each prefix, its length and the NAL type.
struct Prefixed
{
    long long pos;
    long long length;
    int type;
};

std::vector<Prefixed> LengthPrefixes(const std::vector<std::uint8_t>& s)
{
    std::vector<Prefixed> units;
    for (size_t i = 0; i + 4 < s.size();)
    {
        const long long n = (static_cast<long long>(s[i]) << 24) | (s[i + 1] << 16) | (s[i + 2] << 8) | s[i + 3];
        units.push_back({static_cast<long long>(i), n, s[i + 4] & 0x1F});
        i += 4 + static_cast<size_t>(n);
    }
    return units;
}

// The length-prefixed form that an MP4 file carries, taken out of it by ffmpeg: whole, its units are those of the
// start-code path with the same fields, each at its length prefix; in 184-byte pieces, as transport packets
// carry it, a unit cut by a piece is read from the part present.
TEST(DumpH264, LengthPrefixedUnitsAreThoseOfTheStartCodePath)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    for (const char* name : {"h264_baseline.h264", "h264_main_hrd.h264", "h264_mbaff.h264"})
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        const std::string mp4 = BinaryDir() + "/nalu_" + name + ".mp4";
        const std::string avcc = BinaryDir() + "/nalu_" + name + ".avcc";
        int status = -1;
        RunCommand("ffmpeg -v error -y -nostdin -i '" + path + "' -c copy '" + mp4 +
                       "' && ffmpeg -v error -y -nostdin -i '" + mp4 + "' -map 0:v -c copy -f data '" + avcc + "'",
                   &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(Exists(avcc));

        // Unit k of the byte stream is unit k of the prefixed form, moved on by one byte for every 3-byte start
        // code before it.
        const std::vector<std::pair<long long, int>> codes = StartCodes(ReadFile(path));
        const std::vector<Prefixed> prefixed = LengthPrefixes(ReadFile(avcc));
        ASSERT_EQ(prefixed.size(), codes.size());
        std::map<long long, size_t> byStartCode;
        long long shift = 0;
        size_t threeByte = 0;
        for (size_t k = 0; k < codes.size(); ++k)
        {
            EXPECT_EQ(prefixed[k].pos, codes[k].first + shift) << k;
            byStartCode[codes[k].first] = k;
            if (codes[k].second == 3)
            {
                ++shift;
                ++threeByte;
            }
        }
        EXPECT_GT(threeByte, 0u);

        const std::vector<Json> reference = DumpUnits("h264", path);
        const std::vector<Json> whole = DumpUnits("h264-nalu", avcc, {"--chunk", "0"});
        ASSERT_EQ(whole.size(), reference.size());
        for (size_t i = 0; i < whole.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(Content(whole[i]), Content(reference[i]));
            const size_t k = byStartCode.at(reference[i]["pos"].Int());
            EXPECT_EQ(whole[i]["pos"].Int(), prefixed[k].pos);
            EXPECT_EQ(whole[i]["nal_unit_type"].Int(), prefixed[k].type);
        }

        // In 184-byte pieces every slice and delimiter is there; an SEI or parameter set cut by a piece may give
        // none, when no message or field of it is present.
        const std::vector<Json> pieces = DumpUnits("h264-nalu", avcc, {"--chunk", "184"});
        std::map<long long, const Prefixed*> byPrefix;
        for (const Prefixed& p : prefixed)
            byPrefix[p.pos] = &p;
        size_t j = 0;
        for (const Json& w : whole)
        {
            const long long pos = w["pos"].Int();
            if (j < pieces.size() && pieces[j]["pos"].Int() == pos)
            {
                EXPECT_EQ(pieces[j]["unit"].str, w["unit"].str) << pos;
                EXPECT_EQ(pieces[j]["nal_unit_type"].Int(), w["nal_unit_type"].Int()) << pos;
                ++j;
                continue;
            }
            const Prefixed& p = *byPrefix.at(pos);
            EXPECT_NE(pos / 184, (p.pos + 4 + p.length - 1) / 184) << w["unit"].str << " at " << pos << " is not cut";
            EXPECT_TRUE(w["unit"].str == "sei" || w["unit"].str == "sps" || w["unit"].str == "pps")
                << w["unit"].str << " at " << pos;
        }
        EXPECT_EQ(j, pieces.size());
        EXPECT_GT(pieces.size(), whole.size() * 9 / 10);
        std::remove(mp4.c_str());
        std::remove(avcc.c_str());
    }
}
} // namespace
} // namespace kolbrin_test
