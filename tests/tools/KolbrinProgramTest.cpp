// The kolbrin program as a user runs it: its command line, its exit codes and what `kolbrin info` tells of the
// pins of generated transport and program streams, against ffprobe's streams.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Arguments.h"
#include "support/CoreRun.h"
#include "support/TestStreams.h"
#include "tools/KolbrinRun.h"

namespace
{
using kolbrin::tool::Arguments;
using kolbrin_test::Json;

// Flattens parsed arguments into one line, so that a case needs a single string comparison and a
// failure shows every printed value at once. The expected strings in the test below repeat this
// order and spelling exactly, so a change here has to be made there too. Flags print as 0 or 1.
std::string Describe(const Arguments& a)
{
    std::ostringstream out;
    out << (a.command == kolbrin::tool::Command::Demux ? "demux" : "info") << " file=" << a.strFile
        << " out=" << a.strOutDir << " parser=" << a.bStreamParser << " sets=";
    // Setting names may contain spaces, so the brackets show where one setting ends and the next
    // begins; the order of the command line is kept.
    for (const std::string& s : a.sets)
        out << "[" << s << "]";
    // The growing flag and its milliseconds are printed apart, since the milliseconds hold their
    // default of 2000 even when the flag is 0.
    out << " align=" << a.lAlignment << " growing=" << a.bGrowing << "/" << a.dwGrowingMs << " null=" << a.bNull
        << " hold=" << a.lHold << " timeout=" << a.dTimeout << " module=" << a.strModule;
    return out.str();
}

// Calls the parser directly, without starting the program, so it covers the grammar only: no file
// named here has to exist.
TEST(KolbrinArguments, CommandLinesParseOrAreRefused)
{
    struct Case
    {
        std::vector<std::string> args;
        // Empty: refused.
        std::string parsed;
    };
    // What Describe prints after the output directory when no option is given. A timeout of 0 here
    // means none was set; giving 0 on the command line is refused.
    const std::string plain = " parser=0 sets= align=1 growing=0/2000 null=0 hold=0 timeout=0 module=";
    // The accepted lines cover options before and after the file, and values given both as a
    // separate argument and after an equals sign. A bare --growing keeps 2000, while --growing=500
    // replaces it. The refused ones include an output directory given to info or together with
    // --null.
    const Case cases[] = {
        {{"demux", "a.ts"}, "demux file=a.ts out=" + plain},
        {{"demux", "a.ts", "out"}, "demux file=a.ts out=out" + plain},
        {{"info", "a.ts"}, "info file=a.ts out=" + plain},
        {{"demux", "--null", "a.ts", "--hold", "3", "--timeout=1.5", "--align", "512", "--stream-parser"},
         "demux file=a.ts out= parser=1 sets= align=512 growing=0/2000 null=1 hold=3 timeout=1.5 module="},
        {{"demux", "a.ts", "o", "--set", "PTS jump threshold=10000000", "--set=Subpicture support=1", "--growing",
          "--module", "/m/kolbrin.ax"},
         "demux file=a.ts out=o parser=0 sets=[PTS jump threshold=10000000][Subpicture support=1] align=1 "
         "growing=1/2000 null=0 hold=0 timeout=0 module=/m/kolbrin.ax"},
        {{"demux", "a.ts", "--growing=500"},
         "demux file=a.ts out= parser=0 sets= align=1 growing=1/500 null=0 hold=0 timeout=0 module="},
        {{}, ""},
        {{"play", "a.ts"}, ""},
        {{"demux"}, ""},
        {{"info", "a.ts", "out"}, ""},
        {{"demux", "a.ts", "out", "more"}, ""},
        {{"demux", "a.ts", "out", "--null"}, ""},
        {{"demux", "a.ts", "--align", "3"}, ""},
        {{"demux", "a.ts", "--align", "0"}, ""},
        {{"demux", "a.ts", "--align"}, ""},
        {{"demux", "a.ts", "--growing=0"}, ""},
        {{"demux", "a.ts", "--growing=fast"}, ""},
        {{"demux", "a.ts", "--hold", "-1"}, ""},
        {{"demux", "a.ts", "--timeout", "0"}, ""},
        {{"demux", "a.ts", "--timeout", "inf"}, ""},
        {{"demux", "a.ts", "--set", "no equals sign"}, ""},
        {{"demux", "a.ts", "--null=1"}, ""},
        {{"demux", "a.ts", "--verbose"}, ""},
    };
    for (const Case& c : cases)
    {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        // Names the failing case by its arguments, as the loop has no other label for it.
        SCOPED_TRACE(joined);
        Arguments parsed;
        std::string error;
        const bool ok = kolbrin::tool::ParseArguments(c.args, &parsed, &error);
        // An empty expectation can stand for refusal because Describe never returns an empty
        // string: it starts with the command's name.
        EXPECT_EQ(ok, !c.parsed.empty()) << error;
        if (ok)
        {
            EXPECT_EQ(Describe(parsed), c.parsed);
        }
        else
        {
            // A refusal must come with a message, whatever its wording; the next test checks some
            // of the texts.
            EXPECT_FALSE(error.empty());
        }
    }
}

// Runs the real program. In these cases a bad command line or setting exits with 2, while a file,
// module, output directory or stream that cannot be used, or a run out of time, exits with 1.
TEST(KolbrinProgram, ExitCodesAndReasons)
{
    KOLBRIN_STREAM_OR_SKIP(ts, "ts_h264_aac.ts");
    const std::string text = kolbrin_test::ScratchDir() + "/not-a-stream.txt";
    {
        // The inner scope closes the stream, so the roughly 57 KB of text are on disk before the
        // program opens them.
        std::ofstream out(text);
        for (int i = 0; i < 2000; ++i)
            out << "no MPEG data here, line " << i << "\n";
    }
    const std::string dts = kolbrin_test::GeneratedStream("dts_51.dts");
    const std::string latm = kolbrin_test::GeneratedStream("aac_lc.latm");
    const std::string notADirectory = kolbrin_test::ScratchDir() + "/a-file";
    // The temporary stream closes at the end of the statement, leaving a regular file where a case
    // asks for an output directory.
    std::ofstream(notADirectory) << "x";
    struct Case
    {
        std::vector<std::string> args;
        int status;
        // Where the status is not 0: what stderr says.
        std::string reason;
        // A run that failed still prints what it did; a failure before the run prints nothing.
        bool bLines = false;
    };
    const Case cases[] = {
        {{"info", ts}, 0, ""},
        {{"info", ts, "--set", "PTS jump threshold=10000000", "--align", "512"}, 0, ""},
        {{"demux"}, 2, "no FILE"},
        {{"demux", ts, "--align", "3"}, 2, "--align needs a power of two"},
        {{"info", ts, "--set", "No such parameter=1"}, 2, "bad setting No such parameter=1 (0x80070057)"},
        // Read-only, and a value outside the parameter's valid values.
        {{"info", ts, "--set", "Stream type=3"}, 2, "bad setting Stream type=3"},
        {{"info", ts, "--set", "Indexing mode=9"}, 2, "bad setting Indexing mode=9"},
        {{"info", text}, 1, "refused: "},
        {{"demux", text, "--null"}, 1, "refused: "},
        {{"info", kolbrin_test::ScratchDir() + "/missing.ts"}, 1, "cannot open"},
        {{"info", ts, "--module", kolbrin_test::ScratchDir() + "/missing.ax"}, 1, "cannot load"},
        {{"demux", ts, notADirectory}, 1, "cannot make " + notADirectory},
        // The stream parser takes bare audio only, and of it neither LATM nor DTS.
        {{"info", ts, "--stream-parser"}, 1, "refused: "},
        {{"info", dts, "--stream-parser"}, 1, "refused: "},
        {{"info", latm, "--stream-parser"}, 1, "refused: "},
        // The file seems to grow for a minute; the run is given half a second.
        {{"demux", ts, "--null", "--growing=60000", "--set", "Init data length=65536", "--timeout", "0.5"},
         1,
         "timed out after 0.5 s, still waiting for Sink 0, Sink 1",
         true},
    };
    for (const Case& c : cases)
    {
        // The trace is the full quoted shell command, registry variable included, so a failing
        // case can be repeated by hand.
        SCOPED_TRACE(kolbrin_test::KolbrinCommand(c.args));
        const kolbrin_test::KolbrinRun run = kolbrin_test::RunKolbrin(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 0)
        {
            EXPECT_EQ(run.err, "");
        }
        else
        {
            // Only the start of the message is matched, so a reason such as "refused: " leaves the
            // detail after it free.
            EXPECT_NE(run.err.find("kolbrin: " + c.reason), std::string::npos) << run.err;
            EXPECT_EQ(run.pins.empty(), !c.bLines);
            // RunKolbrin fills the summary only from a line with a "source" key, so a Null summary
            // means that no such line was printed.
            EXPECT_EQ(run.summary.IsNull(), !c.bLines);
        }
    }
}

// ffprobe's id of a stream as the pin's values: a transport stream's PID; in a program stream 0x1XX for stream_id
// XX, else the sub-stream XX of private stream 1.
struct ProbeId
{
    // An id that does not apply stays 0. The search for a pin compares all three values, so the
    // zeros count as well.
    long long pid = 0;
    long long streamId = 0;
    long long substreamId = 0;
};

// For a transport stream "0x101" becomes PID 0x101. For a program stream "0x1e0" becomes stream_id
// 0xE0 with no sub-stream, and "0x80" becomes sub-stream 0x80 of stream_id 0xBD.
ProbeId IdOf(const kolbrin_test::ProbeStream& s, bool transport)
{
    // Base 16 accepts the text with or without its 0x prefix; text that is no number throws and so
    // fails the test.
    const long long id = std::stoll(s.id, nullptr, 16);
    if (transport)
        return {id, 0, 0};
    return id >= 0x100 ? ProbeId{0, id - 0x100, 0} : ProbeId{0, 0xBD, id};
}

TEST(KolbrinProgram, InfoTellsEveryStreamFfprobeFinds)
{
    struct Case
    {
        const char* name;
        bool transport;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"ts_h264_aac.ts", true, {}},       {"ts_mpeg2_mp2.ts", true, {}},
        {"ts_two_programs.ts", true, {}},   {"ts_h264_ac3_eac3_systemb.ts", true, {}},
        {"vob_mpeg2_ac3x2.vob", false, {}}, {"vob_mpeg2_ac3_lpcm_dvdsub.vob", false, {"--set", "Subpicture support=1"}},
        {"vob_mpeg2_dts.vob", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = kolbrin_test::GeneratedStream(c.name);
        if (path.empty())
            continue;
        std::vector<std::string> args = {"info", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const kolbrin_test::KolbrinRun run = kolbrin_test::RunKolbrin(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The info command delivers no samples, so it prints pin lines without the closing summary
        // that demux gives.
        EXPECT_TRUE(run.summary.IsNull());

        std::vector<kolbrin_test::ProbeStream> streams;
        // ffprobe lists DVD navigation packets as a stream of their own, but no pin is expected
        // for them; left in, they would upset the count and the search below.
        for (const kolbrin_test::ProbeStream& s : kolbrin_test::ReadProbeStreams(path))
            if (s.codec_name != "dvd_nav_packet")
                streams.push_back(s);
        ASSERT_FALSE(streams.empty());
        // The search below goes from ffprobe's streams to the pins, so a surplus pin would show
        // only in this count.
        EXPECT_EQ(run.pins.size(), streams.size());
        // Pins are numbered from 0 in the order printed, and carry none of the sample counts or
        // times that a demux run adds.
        for (size_t i = 0; i < run.pins.size(); ++i)
        {
            const Json& pin = run.pins[i];
            EXPECT_EQ(pin["n"].Int(), static_cast<long long>(i));
            EXPECT_FALSE(pin.Has("samples"));
            EXPECT_FALSE(pin.Has("first_time"));
        }
        for (const kolbrin_test::ProbeStream& s : streams)
        {
            SCOPED_TRACE(s.id + " " + s.codec_name);
            const ProbeId id = IdOf(s, c.transport);
            // Points into run.pins, which stays unchanged while the pointer is in use.
            const Json* found = nullptr;
            for (const Json& pin : run.pins)
                if (pin["pid"].Int() == id.pid && pin["stream_id"].Int() == id.streamId &&
                    pin["substream_id"].Int() == id.substreamId)
                    found = &pin;
            // Has to be an ASSERT, as the checks after it dereference the pointer; it ends the
            // whole test, not just this stream.
            ASSERT_NE(found, nullptr);
            EXPECT_EQ((*found)["subtype"].str, kolbrin_test::FirstSubtypeFor(s.codec_name));
            // A picture width marks video. DVD subtitles are named separately because their pin
            // has the video major type too, whatever width ffprobe reports.
            EXPECT_EQ((*found)["major"].str,
                      s.width > 0 || s.codec_name == "dvd_subtitle" ? "MEDIATYPE_Video" : "MEDIATYPE_Audio");
            // A program stream's streams belong to no program of a transport stream's.
            if (c.transport)
            {
                EXPECT_GT((*found)["program"].Int(), 0);
            }
            else
            {
                EXPECT_EQ((*found)["program"].Int(), 0);
            }
        }
    }
}
} // namespace
