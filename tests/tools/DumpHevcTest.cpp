// The hevc format on the libx265 streams of the set, against the streams' own NAL units and ffprobe: units,
// pictures and their order, and detection; the same lines under every chunking.
#include <algorithm>
#include <map>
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
const char* const kStreams[] = {"hevc_main.hevc", "hevc_main10.hevc", "hevc_hrd_layers.hevc", "hevc_rext444.hevc"};

std::vector<Json> Units(const std::string& path)
{
    int status = -1;
    const std::vector<Json> lines = ParseLines(RunDump({"hevc", path}, &status));
    EXPECT_EQ(status, 0) << path;
    std::vector<Json> units;
    for (const Json& j : lines)
        if (j.Has("unit"))
            units.push_back(j);
    return units;
}

// The name each NAL unit type the parser reads is printed with (ITU-T H.265 Table 7-1); the others give no line.
const char* UnitName(int type)
{
    if (type == 19 || type == 20)
        return "idr";
    if (type <= 9 || (type >= 16 && type <= 21))
        return "slice";
    switch (type)
    {
    case 32:
        return "vps";
    case 33:
        return "sps";
    case 34:
        return "pps";
    case 35:
        return "aud";
    case 39:
    case 40:
        return "sei";
    default:
        return nullptr;
    }
}

struct FileUnit
{
    long long pos;
    int type;
};

// The NAL units of the file: the offset of each start code (its leading zero for a 4-byte one) and its type.
std::vector<FileUnit> NalUnits(const std::vector<std::uint8_t>& s)
{
    std::vector<FileUnit> units;
    for (size_t i = 2; i + 1 < s.size(); ++i)
    {
        if (s[i] != 1 || s[i - 1] != 0 || s[i - 2] != 0)
            continue;
        const size_t start = i >= 3 && s[i - 3] == 0 ? i - 3 : i - 2;
        units.push_back({static_cast<long long>(start), (s[i + 1] >> 1) & 0x3F});
    }
    return units;
}

// Every NAL unit of a kind the parser reads is one line at its start code, and no other unit is.
TEST(DumpHevc, OneLinePerNalUnitOfTheKindsRead)
{
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        std::vector<FileUnit> expected;
        for (const FileUnit& u : NalUnits(ReadFile(path)))
            if (UnitName(u.type) != nullptr)
                expected.push_back(u);
        const std::vector<Json> units = Units(path);
        ASSERT_EQ(units.size(), expected.size());
        std::map<std::string, size_t> kinds;
        for (size_t i = 0; i < units.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(units[i]["pos"].Int(), expected[i].pos);
            EXPECT_EQ(units[i]["nal_unit_type"].Int(), expected[i].type);
            EXPECT_EQ(units[i]["unit"].str, UnitName(expected[i].type));
            EXPECT_EQ(units[i].Has("poc"), units[i]["unit"].str == "slice" || units[i]["unit"].str == "idr");
            ++kinds[units[i]["unit"].str];
        }
        EXPECT_TRUE(kinds["vps"] && kinds["sps"] && kinds["pps"] && kinds["sei"] && kinds["idr"] && kinds["slice"]);
    }
}

// One first segment per ffprobe frame, in its packet; within each coded video sequence (from one IDR to the
// next) the picture order counts sort the pictures as ffprobe presents them.
TEST(DumpHevc, PicturesAreFfprobesFramesInPresentationOrder)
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
        for (const Json& u : Units(path))
            if (u.Has("first_in_picture") && u["first_in_picture"].b)
                pictures.push_back({u["pos"].Int(), u["poc"].Int(), u["unit"].str == "idr"});
        const std::vector<ProbePacket> packets = ReadProbePackets(path);
        const std::vector<std::uint8_t> file = ReadFile(path);
        const long long fileSize = static_cast<long long>(file.size());
        ASSERT_EQ(pictures.size(), packets.size());
        for (size_t i = 0; i < packets.size(); ++i)
        {
            // ffprobe places a packet at the 00 00 01 of its first start code, past the leading zero of a 4-byte
            // one, where the unit lines begin.
            const long long pos = pictures[i].pos;
            const long long prefix = file[static_cast<size_t>(pos) + 2] == 0 ? pos + 1 : pos;
            const long long end = i + 1 < packets.size() ? packets[i + 1].pos : fileSize;
            EXPECT_GE(prefix, packets[i].pos) << i;
            EXPECT_LT(prefix, end) << i;
        }

        std::vector<size_t> order(pictures.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        size_t sequences = 0;
        for (size_t begin = 0; begin < order.size(); ++sequences)
        {
            size_t end = begin + 1;
            while (end < order.size() && !pictures[end].idr)
                ++end;
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin),
                             order.begin() + static_cast<std::ptrdiff_t>(end),
                             [&](size_t a, size_t b) { return pictures[a].poc < pictures[b].poc; });
            begin = end;
        }
        EXPECT_GE(sequences, 1u);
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

TEST(DumpHevc, DetectionIsWhatFfprobeReports)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    const std::map<std::string, long long> profiles = {{"Main", 1}, {"Main 10", 2}, {"Rext", 4}};
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        // The picture inside the conformance window: 330x250 of the 336x256 coded in hevc_hrd_layers.
        const Json d = ExpectVideoDetectAsFfprobe("hevc", path, profiles);
        ASSERT_FALSE(d.IsNull());
        // The configuration runs from the VPS to the first slice segment.
        const std::vector<Json> units = Units(path);
        const auto vps = std::find_if(units.begin(), units.end(), [](const Json& u) { return u["unit"].str == "vps"; });
        const auto slice = std::find_if(units.begin(), units.end(), [](const Json& u) { return u.Has("slice_type"); });
        ASSERT_TRUE(vps != units.end() && slice != units.end());
        EXPECT_EQ(d["config_size"].Int(), (*slice)["pos"].Int() - (*vps)["pos"].Int());
    }
}
} // namespace
} // namespace kolbrin_test
