/*
 * Writes VC-1 streams with the test writer, dumps them in the "vc1" mode and checks the JSON lines
 * against two references. One is the writer's own record of each unit, which is compared field by
 * field; the other is ffprobe, which reads the same file independently. The first line of a dump
 * holds the detection result and the units follow in stream order, so unit i is on line i + 1. The
 * small helpers turn coded header values into the sizes, durations and type names that the dump
 * prints.
 */
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "streamlib/formats/vc1/VC1Writer.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using namespace vc1_test;

// ffmpeg has no VC-1 encoder: the streams come from the test writer, into the build directory.
std::string WriteStream(const std::string& name, const Stream& stream)
{
    // An empty path reports that the file could not be opened or written, so callers check it
    // before they run the dump. An existing file of the same name is replaced.
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.bytes.data()), static_cast<std::streamsize>(stream.bytes.size()));
    return out ? path : "";
}

// Holds a function and not a stream, so each test builds its own when it needs it.
struct Generated
{
    const char* name;
    Stream (*make)();
};
const Generated kAdvanced[] = {{"vc1_progressive.vc1", &ProgressiveStream}, {"vc1_interlaced.vc1", &InterlacedStream}};

// Coded sizes are half the size less one: 959 gives 1920 and 539 gives 1080. The 1ll makes the sum
// 64-bit, so the largest 32-bit value does not wrap to 0.
long long Pixels(std::uint32_t coded)
{
    return (coded + 1ll) * 2;
}

// SMPTE 421M 6.1.14: the frame duration the writer's rate fields give, in 100-ns units.
long long FrameDuration(const SequenceLayer& s)
{
    // The rate is (exponent + 1) / 32 frames per second, and 32 seconds are 320000000 units. An
    // exponent of 799 means 25 frames per second and gives 400000.
    if (s.framerateInd)
        return 320000000ll / (s.frameRateExp + 1);
    // Indexed by the rate code, which must be 1 to 7: entry 0 only fills the place, and dividing
    // by it would fail.
    static const long long kNr[] = {0, 24000, 25000, 30000, 50000, 60000, 48000, 72000};
    // Multiplies before dividing, so that only the final fraction is dropped. Code 3 with divisor
    // code 2 is 30000/1001 frames per second and gives 10010000000 / 30000 = 333666.
    return 10000000ll * (s.frameRateDr == 2 ? 1001 : 1000) / kNr[s.frameRateNr];
}

// What the library numbers a field picture by: the type of its first field.
std::string FieldType(std::uint32_t fptype)
{
    // Two neighbouring codes share a first field: 2 and 3 both give "P". The index is not checked
    // and must be 0 to 7.
    static const char* const kTypes[] = {"I", "I", "P", "P", "B", "B", "BI", "BI"};
    return kTypes[fptype];
}

std::string FrameType(std::uint32_t type)
{
    // Types run from 1 to 5; entry 0 is a blank that keeps the numbers equal to the indexes.
    static const char* const kTypes[] = {"", "I", "P", "B", "BI", "skipped"};
    return kTypes[type];
}

TEST(DumpVc1, AdvancedProfileStreamsReadBackAsWritten)
{
    for (const Generated& g : kAdvanced)
    {
        SCOPED_TRACE(g.name);
        const Stream stream = g.make();
        ASSERT_FALSE(stream.escapes);
        const std::string path = WriteStream(g.name, stream);
        ASSERT_FALSE(path.empty());
        const std::vector<std::string> reference = RunDump({"vc1", path, "--chunk", "0"});
        ExpectSameLinesUnderEveryChunking({"vc1", path}, reference);

        const std::vector<Json> lines = ParseLines(reference);
        // One line per unit and one for the detection. The assertion also protects lines[i + 1] in
        // the loop below.
        ASSERT_EQ(lines.size(), stream.units.size() + 1);
        // Detection is compared with the first sequence layer only. The stream must start with
        // that layer and one entry point, so that the position of units[2] is the length of both
        // together.
        const SequenceLayer& first = stream.units[0].seq;
        const Json& d = lines[0]["detect"];
        ASSERT_TRUE(d["detected"].b);
        EXPECT_EQ(d["profile"].Int(), 3);
        EXPECT_EQ(d["level"].Int(), first.level);
        EXPECT_EQ(d["width"].Int(), Pixels(first.maxCodedWidth));
        EXPECT_EQ(d["height"].Int(), Pixels(first.maxCodedHeight));
        EXPECT_EQ(d["interlace"].Int(), first.interlace);
        EXPECT_EQ(d["frame_duration"].Int(), FrameDuration(first));
        // The configuration is the sequence layer and the entry point.
        EXPECT_EQ(d["config_size"].Int(), static_cast<long long>(stream.units[2].pos));

        for (size_t i = 0; i < stream.units.size(); ++i)
        {
            SCOPED_TRACE(i);
            // w.seq is read for pictures as well as for sequence units: the writer's record of a
            // picture has to contain the sequence layer that applies to it.
            const Stream::Written& w = stream.units[i];
            const Json& u = lines[i + 1];
            EXPECT_EQ(u["pos"].Int(), static_cast<long long>(w.pos));
            if (w.kind == 'S')
            {
                ASSERT_EQ(u["unit"].str, "sequence");
                EXPECT_EQ(u["width"].Int(), Pixels(w.seq.maxCodedWidth));
                EXPECT_EQ(u["height"].Int(), Pixels(w.seq.maxCodedHeight));
                EXPECT_EQ(u["interlace"].Int(), w.seq.interlace);
                EXPECT_EQ(u["pulldown"].Int(), w.seq.pulldown);
                EXPECT_EQ(u["tfcntrflag"].Int(), w.seq.tfcntrflag);
                // The two terms are written out with aspect code 15 only; for other codes the dump
                // is expected to show 1 and 1.
                EXPECT_EQ(u["aspect_horiz"].Int(), w.seq.aspect == 15 ? w.seq.aspectHoriz : 1);
                EXPECT_EQ(u["aspect_vert"].Int(), w.seq.aspect == 15 ? w.seq.aspectVert : 1);
                EXPECT_EQ(u["framerateind"].Int(), w.seq.framerateInd);
                // A sequence has either a rate code or an exponent, chosen by framerateInd, and
                // the one that is not used is expected as 0.
                EXPECT_EQ(u["frameratenr"].Int(), w.seq.framerateInd ? 0 : w.seq.frameRateNr);
                EXPECT_EQ(u["framerateexp"].Int(), w.seq.framerateInd ? w.seq.frameRateExp : 0);
                EXPECT_EQ(u["hrd_buckets"].Int(), w.seq.hrdFlag ? w.seq.hrdBuckets : 0);
                EXPECT_EQ(u["frame_duration"].Int(), FrameDuration(w.seq));
            }
            else if (w.kind == 'E')
            {
                ASSERT_EQ(u["unit"].str, "entry_point");
                EXPECT_EQ(u["broken_link"].Int(), w.entry.brokenLink);
                EXPECT_EQ(u["closed_entry"].Int(), w.entry.closedEntry);
                EXPECT_EQ(u["coded_width"].Int(), w.entry.codedSizeFlag ? Pixels(w.entry.codedWidth) : 0);
                EXPECT_EQ(u["coded_height"].Int(), w.entry.codedSizeFlag ? Pixels(w.entry.codedHeight) : 0);
                // An absent range map is -1, because 0 is a value it can have. The cast keeps the
                // conditional signed; with an unsigned operand, -1 would become a large positive
                // number.
                EXPECT_EQ(u["range_mapy"].Int(),
                          w.entry.rangeMapYFlag ? static_cast<long long>(w.entry.rangeMapY) : -1);
                EXPECT_EQ(u["range_mapuv"].Int(),
                          w.entry.rangeMapUVFlag ? static_cast<long long>(w.entry.rangeMapUV) : -1);
            }
            else
            {
                ASSERT_EQ(u["unit"].str, "picture");
                const Picture& p = w.picture;
                EXPECT_EQ(u["fcm"].Int(), p.fcm);
                // With fcm 3 the picture consists of two fields and its type comes from the pair
                // code; otherwise it comes from the frame type.
                EXPECT_EQ(u["type"].str, p.fcm == 3 ? FieldType(p.fptype) : FrameType(p.type));
                EXPECT_EQ(u["tfcntr"].Int(), w.seq.tfcntrflag ? p.tfcntr : 0);
                // With pulldown, an interlaced sequence that is not progressive segmented carries
                // TFF and RFF, and another one carries RPTFRM. The flags that do not apply must
                // read 0, whatever the writer's record holds.
                const bool fields = w.seq.pulldown && w.seq.interlace && !w.seq.psf;
                EXPECT_EQ(u["tff"].Int(), fields ? p.tff : 0);
                EXPECT_EQ(u["rff"].Int(), fields ? p.rff : 0);
                EXPECT_EQ(u["rptfrm"].Int(), w.seq.pulldown && !fields ? p.rptfrm : 0);
            }
        }
    }
}

// ffprobe's own VC-1 parser over the same files: the sequence layer's size and rate, a packet at every picture,
// a key frame at every I picture, and each packet's duration from its RPTFRM or RFF, so that the fields after
// the picture type are found where they stand (TFCNTR in every picture of a sequence with TFCNTRFLAG).
TEST(DumpVc1, FfprobeReadsTheSameHeaders)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    for (const Generated& g : kAdvanced)
    {
        SCOPED_TRACE(g.name);
        const std::string path = WriteStream(g.name, g.make());
        ASSERT_FALSE(path.empty());
        const std::vector<Json> lines = ParseLines(RunDump({"vc1", path}));
        ASSERT_FALSE(lines.empty());
        const Json& d = lines[0]["detect"];

        // The -f option makes ffprobe read the file as a raw VC-1 stream instead of guessing the
        // format.
        std::istringstream streams(RunCommand("ffprobe -v quiet -f vc1 -show_entries stream=width,height,r_frame_rate "
                                              "-of csv=p=0 '" +
                                              path + "'"));
        std::string line;
        ASSERT_TRUE(std::getline(streams, line));
        long long width = 0, height = 0, num = 0, den = 0;
        // Expects a row such as "1920,1080,30000/1001"; all four numbers must be found.
        ASSERT_EQ(std::sscanf(line.c_str(), "%lld,%lld,%lld/%lld", &width, &height, &num, &den), 4) << line;
        EXPECT_EQ(d["width"].Int(), width);
        EXPECT_EQ(d["height"].Int(), height);
        // num divides in both duration formulas below, so a zero must end the test here.
        ASSERT_GT(num, 0);
        EXPECT_EQ(d["frame_duration"].Int(), 10000000 * den / num);

        // pos -> (duration, key) in the stream's time base, 1/1200000 s.
        std::map<long long, std::pair<long long, bool>> packets;
        std::istringstream csv(RunCommand("ffprobe -v quiet -f vc1 -show_entries packet=pos,duration,flags "
                                          "-of csv=p=0 '" +
                                          path + "'"));
        while (std::getline(csv, line))
        {
            long long duration = 0, pos = 0;
            char flags[8] = {};
            // ffprobe marks a key frame with a K as the first flag character. Rows without three
            // readable values are passed over.
            if (std::sscanf(line.c_str(), "%lld,%lld,%7s", &duration, &pos, flags) == 3)
                packets[pos] = {duration, flags[0] == 'K'};
        }
        // One frame in the time base of the packets: 25 frames per second give 48000, and
        // 30000/1001 give 40040.
        const long long frame = 1200000 * den / num;
        int pictures = 0;
        for (const Json& u : lines)
        {
            if (u["unit"].str != "picture")
                continue;
            ++pictures;
            SCOPED_TRACE(u["pos"].Int());
            // A packet holds the sequence layer and entry point before its picture.
            auto it = packets.upper_bound(u["pos"].Int());
            ASSERT_NE(it, packets.begin());
            --it;
            // RFF shows one field again, which is half a frame; RPTFRM adds whole frames. At 25
            // frames per second RFF gives 48000 + 24000 = 72000, and an RPTFRM of 2 gives 144000.
            const long long repeat = u["rff"].Int() ? frame / 2 : 0;
            EXPECT_EQ(it->second.first, frame * (1 + u["rptfrm"].Int()) + repeat);
            EXPECT_EQ(it->second.second, u["type"].str == "I");
        }
        // Makes sure that the loop has compared a fair number of pictures and did not pass on an
        // almost empty dump.
        EXPECT_GE(pictures, 16);
    }
}

// A Main Profile stream must give the detection line alone, with a negative result and no "width"
// key; a width of 0 would fail the test as well.
TEST(DumpVc1, MainProfileSequenceLayerIsNotRead)
{
    const std::string path = WriteStream("vc1_main_profile.vc1", MainProfileStream());
    ASSERT_FALSE(path.empty());
    const std::vector<Json> lines = ParseLines(RunDump({"vc1", path}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0]["detect"]["detected"].b);
    EXPECT_FALSE(lines[0]["detect"].Has("width"));
}
} // namespace
} // namespace kolbrin_test
