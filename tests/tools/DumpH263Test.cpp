#include <algorithm>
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
// QCIF and CIF with the default picture clock, and H.263+ with a custom picture format and clock.
const char* const kStreams[] = {"h263_qcif.h263", "h263_cif.h263", "h263p_320x240.h263"};

// ffprobe's frame types in file order: H.263 as ffmpeg writes it has no B pictures, so decode order is display
// order.
std::vector<std::string> FfprobeTypes(const std::string& path)
{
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
    std::vector<std::string> types;
    for (const auto& f : frames)
        types.push_back(f.second);
    return types;
}

// 100-ns units of one picture at an "N/D" frame rate, truncated.
long long FrameDuration(const std::string& rate)
{
    const size_t slash = rate.find('/');
    return 10000000ll * std::stoll(rate.substr(slash + 1)) / std::stoll(rate.substr(0, slash));
}

// A picture at every packet ffprobe lists, of the frame type ffprobe decodes, with ffprobe's size and rate.
TEST(DumpH263, PicturesAreFfprobesPackets)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : kStreams)
    {
        KOLBRIN_STREAM_OR_SKIP(path, name);
        SCOPED_TRACE(name);
        const std::vector<ProbeStream> streams = ReadProbeStreams(path);
        ASSERT_EQ(streams.size(), 1u);
        const ProbeStream& s = streams[0];
        const long long duration = FrameDuration(s.r_frame_rate);
        const std::vector<ProbePacket> packets = ReadProbePackets(path);

        const std::vector<Json> lines = ParseLines(RunDump({"h263", path}));
        ASSERT_EQ(lines.size(), packets.size() + 1);
        const Json& d = lines[0]["detect"];
        ASSERT_TRUE(d["detected"].b);
        EXPECT_EQ(d["width"].Int(), s.width);
        EXPECT_EQ(d["height"].Int(), s.height);
        EXPECT_EQ(d["frame_duration"].Int(), duration);
        EXPECT_EQ(d["config_size"].Int(), packets[0].size);

        std::vector<std::string> types;
        for (size_t i = 0; i < packets.size(); ++i)
        {
            SCOPED_TRACE(i);
            const Json& u = lines[i + 1];
            ASSERT_EQ(u["unit"].str, "picture");
            EXPECT_EQ(u["pos"].Int(), packets[i].pos);
            EXPECT_EQ(u["size"].Int(), packets[i].size);
            EXPECT_EQ(u["width"].Int(), s.width);
            EXPECT_EQ(u["height"].Int(), s.height);
            EXPECT_EQ(u["frame_duration"].Int(), duration);
            types.push_back(u["type"].str);
        }
        EXPECT_EQ(types, FfprobeTypes(path));
    }
}
} // namespace
} // namespace kolbrin_test
