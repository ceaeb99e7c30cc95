/*
 * Checks the dump tool's "ps" output against two independent readers. OurUnits and TsharkUnits
 * bring the dump's lines and tshark's frames to the same Unit form, which the first test compares
 * one by one in order. The second test goes by position instead: it looks up each ffprobe packet
 * among the dump's PES packets and compares the time stamps. Times are in ticks of 90 kHz.
 */
#include <cmath>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "DumpCheck.h"

namespace kolbrin_test
{
namespace
{
const char* const kStreams[] = {"vob_mpeg2_ac3_lpcm_dvdsub.vob", "dvd_mpeg2_ac3_lpcm_dvdsub.vob", "vob_mpeg2_dts.vob",
                                "vob_mpeg2_lpcm24_96k.vob",      "vob_mpeg2_lpcm_6ch.vob",        "vob_h264_ac3.vob",
                                "mpeg1_system.mpg",              "vcd_pal.mpg",                   "svcd_pal.mpg"};

// Goes by the file name, so an MPEG-1 stream added to kStreams must be added here too, or the
// times tshark does not decode would count as mismatches.
bool IsMPEG1(const std::string& name) { return name == "mpeg1_system.mpg" || name == "vcd_pal.mpg"; }

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline gives no empty last part after a trailing separator, so it is added here: "a\t"
    // becomes "a" and "". Without it, an empty last field would shorten the list.
    if (!line.empty() && line.back() == sep)
        parts.emplace_back();
    return parts;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

constexpr long long kWrap = 1LL << 33;
// In C++ the result of % takes the sign of its left side, so adding kWrap and reducing again
// brings negative values into range: -1 becomes 8589934591.
long long Mod33(long long v) { return ((v % kWrap) + kWrap) % kWrap; }

// One unit as both sides can say it: kind, stream_id, PES_packet_length, PTS and DTS (-1 when absent).
struct Unit
{
    std::string kind;
    int streamId = -1;
    long long length = -1;
    long long pts = -1;
    long long dts = -1;
    bool operator==(const Unit& o) const
    {
        return kind == o.kind && streamId == o.streamId && length == o.length && pts == o.pts && dts == o.dts;
    }
};

std::ostream& operator<<(std::ostream& os, const Unit& u)
{
    return os << u.kind << " " << u.streamId << " " << u.length << " " << u.pts << " " << u.dts;
}

std::vector<Unit> OurUnits(const std::string& path, bool withTimes)
{
    std::vector<Unit> units;
    for (const Json& j : ParseLines(RunDump({"ps", path})))
    {
        Unit u;
        u.kind = j["unit"].str;
        if (u.kind == "pes")
        {
            u.streamId = static_cast<int>(std::stoi(j["stream_id"].str, nullptr, 16));
            u.length = j["length"].Int();
            // When times are not compared they stay at -1 on both sides, so that the equality of
            // units does not depend on them.
            if (withTimes)
            {
                u.pts = j.Has("pts") ? j["pts"].Int() : -1;
                u.dts = j.Has("dts") ? j["dts"].Int() : -1;
            }
        }
        units.push_back(u);
    }
    return units;
}

// tshark gives one frame per pack header, system header and PES packet, with times in seconds.
std::vector<Unit> TsharkUnits(const std::string& path, bool withTimes)
{
    std::vector<Unit> units;
    const std::string out = RunCommand("tshark -r '" + path +
                                       "' -T fields -e mpeg-pes.stream -e mpeg-pes.length -e mpeg-pes.pts"
                                       " -e mpeg-pes.dts 2>/dev/null");
    for (const std::string& line : Lines(out))
    {
        const std::vector<std::string> c = Split(line, '\t');
        Unit u;
        const int id = c.empty() || c[0].empty() ? -1 : std::stoi(c[0], nullptr, 16); // "0xe0,0xb3": the first
        if (id == 0xBA)
            u.kind = "pack";
        else if (id == 0xBB)
            u.kind = "system";
        else
        {
            u.kind = "pes";
            u.streamId = id;
            u.length = c.size() > 1 && !c[1].empty() ? std::stoll(c[1]) : -1;
            // tshark prints seconds where the dump gives ticks: 0.04 s becomes 3600. Rounding is
            // needed because the floating-point product may fall just below the whole number.
            auto ticks = [&](size_t i) {
                return c.size() > i && !c[i].empty() ? std::llround(std::stod(c[i]) * 90000) : -1;
            };
            if (withTimes)
            {
                u.pts = ticks(2);
                u.dts = ticks(3);
            }
        }
        units.push_back(u);
    }
    return units;
}

// Every pack header, system header and PES packet, with its stream_id, length and time stamps. tshark decodes
// no MPEG-1 time stamps, and loses the packet sync of the VCD stream at its first padding packet.
TEST(DumpPs, UnitsMatchTshark)
{
    KOLBRIN_TOOL_OR_SKIP("tshark");
    for (const char* name : kStreams)
    {
        if (std::string(name) == "vcd_pal.mpg")
            continue;
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        const bool times = !IsMPEG1(name);
        const std::vector<Unit> ours = OurUnits(path, times);
        const std::vector<Unit> theirs = TsharkUnits(path, times);
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); ++i)
            ASSERT_EQ(ours[i], theirs[i]) << "unit " << i;
    }
}

// ffprobe without parsing gives one packet per PES packet of an audio, video or private stream, at the
// packet's position.
TEST(DumpPs, PacketsAndTimeStampsMatchFfprobe)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const char* name : kStreams)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        std::map<long long, Json> pes;
        // Padding (0xBE) and the program stream map (0xBC) are no audio, video or private streams;
        // left in, they would upset the count and have no packet to match.
        for (const Json& j : ParseLines(RunDump({"ps", path})))
            if (j["unit"].str == "pes" && j["stream_id"].str != "0xBE" && j["stream_id"].str != "0xBC")
                pes[j["pos"].Int()] = j;
        // nofillin keeps missing time stamps from being computed, so that N/A below means that the
        // packet itself carries none.
        const std::vector<std::string> packets = Lines(RunCommand(
            "ffprobe -v error -fflags +noparse+nofillin -show_entries packet=pts,dts,pos -of csv=p=0 '" + path + "'"));
        ASSERT_EQ(packets.size(), pes.size());
        for (const std::string& line : packets)
        {
            const std::vector<std::string> c = Split(line, ',');
            ASSERT_EQ(c.size(), 3u) << line;
            const auto it = pes.find(std::stoll(c[2]));
            ASSERT_NE(it, pes.end()) << line;
            const Json& j = it->second;
            // Without a PTS there is no DTS to compare either, so the row ends here.
            if (c[0] == "N/A")
            {
                EXPECT_FALSE(j.Has("pts")) << line;
                continue;
            }
            ASSERT_TRUE(j.Has("pts")) << line;
            // Compared modulo 2^33, the range of the 33-bit fields, so that a value below zero or
            // past the wrap on one side still matches.
            EXPECT_EQ(Mod33(j["pts"].Int()), Mod33(std::stoll(c[0]))) << line;
            // A PES packet without a DTS of its own is decoded at its PTS, so the PTS stands in
            // for it.
            const long long dts = j.Has("dts") ? j["dts"].Int() : j["pts"].Int();
            EXPECT_EQ(Mod33(dts), Mod33(std::stoll(c[1]))) << line;
        }
    }
}
} // namespace
} // namespace kolbrin_test
