// The probe dump: one line of what each container probe says of the first 256 KiB of a file. Every generated
// stream is classified as ffprobe names its format, and so are the files ffmpeg cannot write: PVA files, bare PES
// sequences and 204-byte transport packets.
#include <cstdint>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "containers/ps/PesSequence.h"
#include "containers/pva/PVAGenerator.h"
#include "containers/ts/TsTestData.h"
#include "support/TestFiles.h"

namespace kolbrin_test
{
namespace
{
struct Verdict
{
    std::string container;
    long long packetSize = 0; // 0 when the dump gives none
};

// The container a probe's answer names.
std::string ContainerOf(const std::string& probe)
{
    return probe == "ss_pack" || probe == "ss_packet" ? "ss" : probe;
}

// Runs the dump on the file and checks the shape of its line: the probes in the order detection asks them,
// "packet_size" after "ts" exactly when that probe answered true, then the container of the first that did.
Verdict Probe(const std::string& path)
{
    const std::vector<std::string> lines = RunDump({"probe", path});
    if (lines.size() != 1)
    {
        ADD_FAILURE() << path << ": " << lines.size() << " lines";
        return {};
    }
    const Json line = Json::Parse(lines[0]);
    const Json& probe = line["probe"];
    std::vector<std::string> keys;
    for (const auto& member : probe.members)
        keys.push_back(member.first);
    std::vector<std::string> expected;
    std::string first = "none";
    for (const char* name : {"ts", "ps", "pes", "ss_pack", "ss_packet", "pva"})
    {
        expected.push_back(name);
        EXPECT_EQ(probe[name].kind, Json::Kind::Bool) << path << " " << name;
        if (probe[name].b && std::string(name) == "ts")
            expected.push_back("packet_size");
        if (probe[name].b && first == "none")
            first = ContainerOf(name);
    }
    expected.push_back("container");
    EXPECT_EQ(keys, expected) << lines[0];
    EXPECT_EQ(probe["container"].str, first) << lines[0];
    return {probe["container"].str, probe["packet_size"].Int()};
}

std::string FfprobeFormat(const std::string& path)
{
    std::string format =
        RunCommand("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + path + "' 2>/dev/null");
    while (!format.empty() && (format.back() == '\n' || format.back() == '\r'))
        format.pop_back();
    return format;
}

// The transport packet size as ffprobe's packet positions show it: each lies on a packet start. Frames that its
// parsers split off a PES packet have no position.
long long PacketSpacing(const std::vector<ProbePacket>& packets)
{
    long long spacing = 0;
    long long previous = -1;
    for (const ProbePacket& p : packets)
    {
        if (p.pos == INT64_MIN)
            continue;
        if (previous >= 0)
            spacing = std::gcd(spacing, p.pos - previous);
        previous = p.pos;
    }
    return spacing;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(static_cast<bool>(out)) << path;
}

TEST(DumpProbe, EveryGeneratedStreamIsClassifiedAsFfprobeNamesItsFormat)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    // Foreign containers the set holds for the probes to refuse.
    KOLBRIN_STREAM_OR_SKIP(mp4, "probe_h264_aac.mp4");
    KOLBRIN_STREAM_OR_SKIP(mkv, "probe_mpeg2_mp2.mkv");
    std::map<std::string, int> seen;
    for (const std::string& name : ReadManifest())
    {
        SCOPED_TRACE(name);
        const std::string path = StreamPath(name);
        const std::string format = FfprobeFormat(path);
        ASSERT_FALSE(format.empty());
        std::string container = "none";
        long long packetSize = 0;
        if (format == "mpegts")
        {
            container = "ts";
            packetSize = PacketSpacing(ReadProbePackets(path));
        }
        else if (format == "mpeg")
        {
            // ffprobe names program streams and MPEG-1 system streams alike; those of the set that carry MPEG-1
            // video are the MPEG-1 system streams.
            container = "ps";
            for (const ProbeStream& s : ReadProbeStreams(path))
                if (s.codec_name == "mpeg1video")
                    container = "ss";
        }
        const Verdict verdict = Probe(path);
        EXPECT_EQ(verdict.container, container) << format;
        EXPECT_EQ(verdict.packetSize, packetSize);
        ++seen[container];
    }
    for (const char* container : {"ts", "ps", "ss", "none"})
        EXPECT_GT(seen[container], 0) << container;
}

TEST(DumpProbe, FilesFfmpegCannotWriteAreClassified)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    KOLBRIN_STREAM_OR_SKIP(ts, "ts_mpeg2_mp2.ts");
    KOLBRIN_STREAM_OR_SKIP(video, "mpeg2_closed_gop.m2v");
    KOLBRIN_STREAM_OR_SKIP(audio, "mp2_48k.mp2");
    TempDir dir("probe");
    struct File
    {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string container;
        long long packetSize = 0;
        std::string ffprobeFormat; // "" where ffprobe's answer is not compared
    };
    std::vector<File> files;

    // 204-byte packets: 16 bytes of Reed-Solomon parity after each, random as real parity looks, and all 0x47.
    const std::vector<std::uint8_t> packets = ReadFile(ts);
    std::mt19937 random(7);
    for (const bool syncBytes : {false, true})
    {
        const std::vector<std::uint8_t> dvb = kolbrin_test::ts::With204BytePackets(
            packets, [&] { return syncBytes ? BYTE{0x47} : static_cast<BYTE>(random()); });
        files.push_back({syncBytes ? "parity_0x47.ts" : "parity.ts", dvb, "ts", 204, "mpegts"});
    }

    // The PES packets of each PID of transport streams, and those of program streams without their packs.
    struct Source
    {
        const char* name;
        size_t packetSize;
        size_t lead;
    };
    for (const Source& s : {Source{"ts_mpeg2_mp2.ts", 188, 0}, Source{"ts_h264_aac.ts", 188, 0},
                            Source{"ts_hevc_ac3.ts", 188, 0}, Source{"m2ts_h264_lpcm.m2ts", 192, 4}})
    {
        const std::string path = GeneratedStream(s.name);
        if (path.empty())
            continue;
        const std::vector<std::uint8_t> bytes = ReadFile(path);
        for (const ProbeStream& stream : ReadProbeStreams(path))
        {
            const auto pid = static_cast<std::uint16_t>(std::stoul(stream.id, nullptr, 16));
            files.push_back({std::string(s.name) + "." + stream.codec_name + ".pes",
                             PesOfPID(bytes, pid, s.packetSize, s.lead), "pes", 0, ""});
        }
    }
    for (const char* name : {"vob_mpeg2_dts.vob", "vob_h264_ac3.vob"})
    {
        const std::string path = GeneratedStream(name);
        if (!path.empty())
            files.push_back({std::string(name) + ".pes", PesOfProgramStream(ReadFile(path)), "pes", 0, ""});
    }
    // The SVCD's first PES packet is padding, which any program stream may start with and a PES sequence not.
    if (const std::string svcd = GeneratedStream("svcd_pal.mpg"); !svcd.empty())
    {
        const std::vector<std::uint8_t> bytes = ReadFile(svcd);
        ASSERT_EQ(PesOfProgramStream(bytes)[3], 0xBE);
        files.push_back({"svcd_pal.pes", PesOfProgramStream(bytes), "none", 0, ""});
        files.push_back({"svcd_pal_no_padding.pes", PesOfProgramStream(bytes, false), "pes", 0, ""});
    }

    for (const size_t piece : {PVAGenerator::MAX_LENGTH - 4, size_t{1000}})
    {
        PVAGenerator::Options options;
        options.videoPiece = piece;
        const PVAGenerator pva(ReadFile(video), ReadFile(audio), options);
        files.push_back({"generated_" + std::to_string(piece) + ".pva", pva.File(), "pva", 0, "pva"});
    }

    for (const File& f : files)
    {
        SCOPED_TRACE(f.name);
        ASSERT_GT(f.bytes.size(), 10000u);
        const std::string path = (dir / f.name).string();
        WriteFile(path, f.bytes);
        const Verdict verdict = Probe(path);
        EXPECT_EQ(verdict.container, f.container);
        EXPECT_EQ(verdict.packetSize, f.packetSize);
        if (!f.ffprobeFormat.empty())
        {
            EXPECT_EQ(FfprobeFormat(path), f.ffprobeFormat);
        }
    }
}

// Detection reads 256 KiB: a transport stream that starts after them is not seen.
TEST(DumpProbe, ProbesSeeTheFirst256KiBOnly)
{
    KOLBRIN_STREAM_OR_SKIP(ts, "ts_mpeg2_mp2.ts");
    TempDir dir("probe-limit");
    const std::vector<std::uint8_t> packets = ReadFile(ts);
    for (const size_t lead : {size_t{0x10000}, size_t{0x40000}})
    {
        std::vector<std::uint8_t> bytes(lead, 0xFF);
        bytes.insert(bytes.end(), packets.begin(), packets.end());
        const std::string path = (dir / "late.ts").string();
        WriteFile(path, bytes);
        EXPECT_EQ(Probe(path).container, lead < 0x40000 ? "ts" : "none") << lead;
    }
}

TEST(DumpProbe, SameLineUnderEveryChunking)
{
    for (const char* name : {"m2ts_h264_lpcm.m2ts", "vob_mpeg2_dts.vob", "vcd_pal.mpg", "mp2_48k.mp2"})
    {
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        ExpectSameLinesUnderEveryChunking({"probe", path}, RunDump({"probe", path}), std::string(name) + " ");
    }
}
} // namespace
} // namespace kolbrin_test
