// kolbrin-dump mediatypes: one line per stream with its offers, the same under every chunking, over bare streams
// and the streams of program and system streams, against what ffprobe lists.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "containers/ts/TSToolFacts.h"

namespace kolbrin_test
{
namespace
{
// The members every offer starts with, in this order.
const std::vector<std::string> kOfferMembers = {
    "major", "subtype", "format", "format_size", "fixed_size", "sample_size", "temporal_compression"};

// Video and audio are mixed so that both the picture branch and the sample rate branch of the bare
// stream test run.
const char* const kBare[] = {"mpeg2_16x9.m2v",    "h264_1080p.h264", "mpeg4_simple.m4v",
                             "h263_qcif.h263",    "mp3_stereo.mp3",  "ac3_51.ac3",
                             "aac_lc_44k_51.aac", "aac_lc.latm",     "dts_51.dts"};
const char* const kContainers[] = {"vob_mpeg2_ac3_lpcm_dvdsub.vob",
                                   "dvd_mpeg2_ac3_lpcm_dvdsub.vob",
                                   "vob_mpeg2_dts.vob",
                                   "vob_h264_ac3.vob",
                                   "vob_mpeg2_lpcm_6ch.vob",
                                   "mpeg1_system.mpg",
                                   "svcd_pal.mpg"};

// Members are compared by index and not looked up by name, so their order is part of what is
// tested. The assertions on the counts come first because the indexing below them relies on them.
void ExpectLineShape(const Json& j)
{
    ASSERT_EQ(j.members.size(), 2u);
    EXPECT_EQ(j.members[0].first, "stream");
    EXPECT_EQ(j.members[1].first, "offers");
    ASSERT_EQ(j["offers"].kind, Json::Kind::Array);
    for (const Json& offer : j["offers"].items)
    {
        ASSERT_GE(offer.members.size(), kOfferMembers.size());
        for (size_t i = 0; i < kOfferMembers.size(); ++i)
            EXPECT_EQ(offer.members[i].first, kOfferMembers[i]);
        // A GUID in braces is 38 characters: 32 hex digits, 4 hyphens and 2 braces.
        EXPECT_EQ(offer["major"].str.size(), 38u);
    }
}

TEST(DumpMediaTypes, BareStreamsGiveOneLineTheSameUnderEveryChunking)
{
    int checked = 0;
    for (const char* name : kBare)
    {
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const std::vector<std::string> lines = RunDump({"mediatypes", path});
        // A bare file holds one stream, so exactly one line is due; the parse of lines[0] depends
        // on this assertion.
        ASSERT_EQ(lines.size(), 1u);
        const Json j = Json::Parse(lines[0]);
        ExpectLineShape(j);
        // A bare stream has the default key.
        EXPECT_EQ(j["stream"].str, "Prog 2147483647, SID 0");
        const ProbeStream probe = ReadProbeStreams(path).at(0);
        const Json& first = j["offers"][0];
        if (probe.width != 0)
        {
            // The source rectangle is left, top, right, bottom, so the differences give the
            // visible size: 0, 0, 1920, 1080 is 1920x1080 even where the coded height is 1088.
            EXPECT_EQ(first["source"][2].Int() - first["source"][0].Int(), probe.width);
            EXPECT_EQ(first["source"][3].Int() - first["source"][1].Int(), probe.height);
        }
        else
        {
            EXPECT_EQ(first["sample_rate"].Int(), probe.sample_rate);
            // DTS counts its channels without the LFE.
            EXPECT_EQ(first["channels"].Int(), probe.codec_name == "dts" ? probe.channels - 1 : probe.channels);
        }
        ExpectSameLinesUnderEveryChunking({"mediatypes", path}, lines, name);
        ++checked;
    }
    // A stream that could not be generated is passed over on its own; the test counts as skipped
    // only when none was there.
    if (checked == 0)
        GTEST_SKIP() << "no stream generated";
}

// The first offer of a container's stream has the picture size or the sample rate and channels ffprobe reads.
void ExpectOfferAsProbed(const Json& first, const ProbeStream& s)
{
    // A probed width of 0 is taken to mean audio, which is then compared by sample rate and
    // channels.
    if (s.width != 0)
    {
        EXPECT_EQ(first["width"].Int(), s.width);
        // The bottom edge of the source rectangle is compared, not the height member, which can
        // hold the coded lines: the 1080p H.264 stream has 1088 there and 1080 here.
        EXPECT_EQ(first["source"][3].Int(), s.height);
    }
    else
    {
        EXPECT_EQ(first["sample_rate"].Int(), s.sample_rate);
        EXPECT_EQ(first["channels"].Int(), s.channels);
    }
}

// ffprobe's stream id as our key text: 0x1XX is a stream_id, a lower one a private_stream_1 sub-stream.
std::string KeyText(const std::string& id)
{
    // The id is read as hexadecimal. 0x1e0 is 480, and 480 - 256 gives "Prog 0, SID 224"; 0x80 is
    // below 0x100 and gives "Prog 0, SID 189, SubSID 128".
    const int value = std::stoi(id, nullptr, 16);
    if (value >= 0x100)
        return "Prog 0, SID " + std::to_string(value - 0x100);
    return "Prog 0, SID 189, SubSID " + std::to_string(value);
}

TEST(DumpMediaTypes, ProgramAndSystemStreamsGiveALinePerStreamFfprobeLists)
{
    int checked = 0;
    for (const char* name : kContainers)
    {
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const std::vector<std::string> lines = RunDump({"mediatypes", path});
        std::map<std::string, Json> byKey;
        for (const Json& j : ParseLines(lines))
        {
            ExpectLineShape(j);
            // Lines are filed under their key text, so they are matched to ffprobe's streams
            // whatever order either side lists them in.
            byKey[j["stream"].str] = j;
        }
        size_t expected = 0;
        for (const ProbeStream& s : ReadProbeStreams(path))
        {
            // The navigation packets carry no elementary stream.
            if (s.codec_name == "dvd_nav_packet")
                continue;
            ++expected;
            SCOPED_TRACE(s.codec_name);
            const auto it = byKey.find(KeyText(s.id));
            // This has to stop the test, since the iterator is dereferenced on the next line.
            ASSERT_NE(it, byKey.end());
            const Json& first = it->second["offers"][0];
            if (s.codec_name == "dvd_subtitle")
            {
                // Detection leaves the sub-picture descriptor undetected: the type without its block.
                EXPECT_EQ(first["subtype"].str, "{E06D802D-DB46-11CF-B4D1-00805F6CBBEA}");
                EXPECT_EQ(first["format_size"].Int(), 0);
            }
            else
                ExpectOfferAsProbed(first, s);
        }
        // Each stream counted was found by its key above, so equal numbers mean that no line is
        // left over for a stream ffprobe does not list.
        EXPECT_EQ(byKey.size(), expected);
        // The containers run under the plain processor only.
        ExpectSameLinesUnderEveryChunking({"mediatypes", path}, lines, name, false);
        // Asking for the in-place processor on a container must end in an error. The status starts
        // at 0, so a run that never set it would fail the check too.
        int status = 0;
        RunDump({"mediatypes", path, "--inplace"}, &status);
        EXPECT_NE(status, 0);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no stream generated";
}

TEST(DumpMediaTypes, KeyFieldsOfEachBlockKind)
{
    const std::string mp3 = GeneratedStream("mp3_stereo.mp3");
    const std::string h264 = GeneratedStream("h264_1080p.h264");
    const std::string mp2 = GeneratedStream("mp2_48k.mp2");
    if (mp3.empty() || h264.empty() || mp2.empty())
        GTEST_SKIP() << "stream missing";
    const Json l3 = ParseLines(RunDump({"mediatypes", mp3})).at(0)["offers"][0];
    EXPECT_EQ(l3["subtype"].str, "{00000055-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(l3["format"].str, "{05589F81-C356-11CE-BF01-00AA0055595A}");
    EXPECT_EQ(l3["format_size"].Int(), 30);
    EXPECT_EQ(l3["format_tag"].str, "0x55");
    // The rate is in bytes: 16000 per second is 128 kbit/s.
    EXPECT_EQ(l3["avg_bytes_per_sec"].Int(), 16000);
    const Json l2 = ParseLines(RunDump({"mediatypes", mp2})).at(0)["offers"][0];
    EXPECT_EQ(l2["layer"].Int(), 2);
    EXPECT_EQ(l2["format_size"].Int(), 40);

    const Json avc = ParseLines(RunDump({"mediatypes", h264})).at(0);
    // The number of offers is asserted before the second one is indexed below.
    ASSERT_EQ(avc["offers"].items.size(), 2u);
    const Json& v = avc["offers"][0];
    EXPECT_EQ(v["subtype"].str, "{8D2D71CB-243F-45E3-B2D8-5FD7967EC09B}");
    EXPECT_EQ(avc["offers"][1]["subtype"].str, "{34363248-0000-0010-8000-00AA00389B71}");
    EXPECT_EQ(v["width"].Int(), 1920);
    // H.264 codes whole macroblocks of 16 lines, so 1080 lines are coded as 68 * 16 = 1088; the
    // source rectangle on the next line cuts the picture back to 1080.
    EXPECT_EQ(v["height"].Int(), 1088);
    EXPECT_EQ(v["source"][3].Int(), 1080);
    EXPECT_EQ(v["aspect"].str, "16:9");
    // Durations are in units of 100 ns: 10000000 / 400000 is 25 frames per second.
    EXPECT_EQ(v["frame_duration"].Int(), 400000);
    EXPECT_EQ(v["profile"].Int(), 100);
    EXPECT_TRUE(v["fixed_size"].b);
    // The configuration starts with the SPS behind its start code.
    EXPECT_EQ(v["config"].str.substr(0, 10), "0000000167");
    // The configuration is printed as hex, two digits per byte, and its bytes count towards the
    // block on top of a fixed 136: 80 digits are 40 bytes, for a block of 176.
    EXPECT_EQ(v["format_size"].Int(), 136 + static_cast<long long>(v["config"].str.size() / 2));
}

TEST(DumpMediaTypes, NothingKnownGivesNoLine)
{
    const std::string path = ScratchDir() + "/mediatypes-noise.bin";
    // The file is 100000 times the letter A (0x41). With no 0x00 and no 0xFF byte it can hold
    // neither an MPEG start code nor an MPEG audio sync.
    RunCommand("head -c 100000 /dev/zero | tr '\\0' 'A' > '" + path +
               "'");
    // Finding nothing is a normal result: no lines, yet exit status 0. Starting from -1 shows that
    // the status really came from the run.
    int status = -1;
    EXPECT_TRUE(RunDump({"mediatypes", path}, &status).empty());
    EXPECT_EQ(status, 0);
}
// Over a transport stream the streams are those the core offers: a line per stream that has a descriptor, by PID
// (LATM and DVB subtitles too); Blu-ray LPCM gets no stream.
TEST(DumpMediaTypes, TransportStreamsGiveALinePerStreamWithADescriptor)
{
    const std::vector<std::string> names = ts::GeneratedTransportStreams();
    if (names.empty())
        GTEST_SKIP() << "no transport streams generated";
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        KOLBRIN_STREAM_OR_SKIP(path, name);
        KOLBRIN_TOOL_OR_SKIP("ffprobe");
        const std::vector<std::string> lines = RunDump({"mediatypes", path});
        std::map<std::string, Json> byKey;
        for (const Json& j : ParseLines(lines))
        {
            ExpectLineShape(j);
            byKey[j["stream"].str] = j;
        }
        size_t expected = 0;
        for (const ts::ToolStream& s : ts::FactsOf(path).streams)
        {
            SCOPED_TRACE(s.codec);
            if (s.codec == "pcm_bluray")
                continue;
            ++expected;
            // The key joins program and PID, in decimal: program 1 with PID 0x100 is looked up as
            // "Prog 1, PID 256".
            const auto it = byKey.find("Prog " + std::to_string(s.program) + ", PID " + std::to_string(s.pid));
            ASSERT_NE(it, byKey.end());
            const Json& first = it->second["offers"][0];
            // The index is the stream's place in ffprobe's list, so the offer is compared with the
            // probe of the same stream; at() throws, and so fails the test, if the two lists
            // disagree.
            ExpectOfferAsProbed(first, ReadProbeStreams(path).at(static_cast<size_t>(s.index)));
        }
        // Blu-ray LPCM was left out of the count, so a line printed for it would make the numbers
        // differ.
        EXPECT_EQ(byKey.size(), expected);
        ExpectSameLinesUnderEveryChunking({"mediatypes", path}, lines, name, false);
    }
}
} // namespace
} // namespace kolbrin_test
