// `kolbrin demux` over inputs that are no whole stream: every file of the fuzz corpora, and the generated streams
// cut at random points (a tail or a head cut off). Each run ends by itself, refused or done, with no crash and no
// sanitizer report; a run that is done has printed its summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KolbrinDemuxCheck.h"
#include "support/TestFiles.h"

namespace kolbrin_test::demux
{
namespace
{
namespace fs = std::filesystem;

// A run that takes longer than this has hung: the largest input is a few MB, which takes seconds even under the
// sanitizers.
constexpr int kHangSeconds = 60;

struct Input
{
    std::string path;
    std::vector<std::string> args;
};

// Runs the program over every input, four at a time; a failure for each run that did not end with 0 or 1, that
// wrote a sanitizer report, or that ended with 0 and no summary line.
void ExpectEveryRunEnds(const std::vector<Input>& inputs, const std::string& tag)
{
    const std::string dir = ScratchDir() + "/" + tag;
    fs::create_directories(dir);
    std::vector<std::string> lines;
    {
        std::ofstream commands(dir + "/commands");
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const std::string stem = dir + "/" + std::to_string(i);
            std::vector<std::string> args = {"demux", inputs[i].path};
            // With --null no files are written and no folder is named.
            if (std::find(inputs[i].args.begin(), inputs[i].args.end(), "--null") == inputs[i].args.end())
                args.push_back(stem + ".out");
            args.insert(args.end(), inputs[i].args.begin(), inputs[i].args.end());
            const std::string command = "timeout -k 5 " + std::to_string(kHangSeconds) + " env " + KolbrinCommand(args);
            // The shell reads one line a command, so every quote is one xargs keeps.
            lines.push_back(command + " >" + stem + ".stdout 2>" + stem + ".stderr; echo " + std::to_string(i) + " $?");
            commands << lines.back() << "\n";
        }
    }
    std::istringstream results(
        RunCommand("xargs -d '\\n' -P 4 -I '{}' sh -c '{}' < " + Quoted(dir + "/commands")));
    std::map<size_t, int> status;
    size_t index = 0;
    int code = 0;
    while (results >> index >> code)
        status[index] = code;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const std::string stem = dir + "/" + std::to_string(i);
        auto text = [&stem](const char* suffix)
        {
            const Bytes bytes = ReadFile(stem + suffix);
            return std::string(bytes.begin(), bytes.end());
        };
        std::string errors = text(".stderr");
        // LeakSanitizer's own thread can crash while it stops the program's threads at exit (now and then, on a
        // loaded machine): a fault of the sanitizer, which reports no finding. Such a run is run once more.
        if (errors.find("LeakSanitizer has encountered a fatal error") != std::string::npos)
        {
            std::ofstream(stem + ".again") << lines[i] << "\n";
            std::istringstream again(RunCommand("sh " + Quoted(stem + ".again")));
            size_t rerun = 0;
            if (again >> rerun >> code && rerun == i)
                status[i] = code;
            errors = text(".stderr");
        }
        const std::string printed = text(".stdout");
        const auto found = status.find(i);
        const int s = found == status.end() ? -1 : found->second;
        const bool report = errors.find("Sanitizer") != std::string::npos ||
                            errors.find("runtime error") != std::string::npos;
        EXPECT_TRUE((s == 0 || s == 1) && !report)
            << inputs[i].path << ": exit " << s << (s == 124 ? " (hung)" : "") << "\n" << errors.substr(0, 4000);
        if (s == 0)
        {
            EXPECT_NE(printed.find("{\"source\": "), std::string::npos) << inputs[i].path << ": no summary";
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(KolbrinDemuxRobustness, FuzzCorpusFiles)
{
    if (!fs::exists(ProgramPath()))
        GTEST_SKIP() << "the kolbrin program is not built: " << ProgramPath();
    std::vector<Input> inputs;
    const fs::path corpus = fs::path(SourceDir()) / "fuzz" / "corpus";
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file())
            inputs.push_back(Input{entry.path().string(), {"--null"}});
    ASSERT_FALSE(inputs.empty());
    ExpectEveryRunEnds(inputs, "corpus");
}

// Every generated stream of a kind the program takes, its tail cut off at one random point and its head at
// another, each through the demultiplexer and (bare audio) the stream parser, writing its files.
TEST(KolbrinDemuxRobustness, GeneratedStreamsCutAtRandomPoints)
{
    if (!fs::exists(ProgramPath()))
        GTEST_SKIP() << "the kolbrin program is not built: " << ProgramPath();
    const std::string dir = ScratchDir() + "/cut";
    fs::create_directories(dir);
    std::mt19937 random(20261227);
    std::vector<Input> inputs;
    for (const std::string& name : ReadManifest())
    {
        if (name.rfind("probe_", 0) == 0 || name.rfind("refuse_", 0) == 0)
            continue;
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const Bytes bytes = ReadFile(path);
        if (bytes.size() < 2)
            continue;
        const std::string ext = fs::path(name).extension().string();
        const bool audio = ext == ".mp2" || ext == ".mp3" || ext == ".ac3" || ext == ".eac3" || ext == ".aac";
        const size_t tail = 1 + random() % (bytes.size() - 1);
        const size_t head = 1 + random() % (bytes.size() - 1);
        const std::string tailCut = dir + "/tail" + std::to_string(tail) + "_" + name;
        const std::string headCut = dir + "/head" + std::to_string(head) + "_" + name;
        AppendToFile(tailCut, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(tail)));
        AppendToFile(headCut, Bytes(bytes.begin() + static_cast<long>(head), bytes.end()));
        for (const std::string& cut : {tailCut, headCut})
        {
            inputs.push_back(Input{cut, {}});
            if (audio)
                inputs.push_back(Input{cut, {"--stream-parser"}});
        }
    }
    if (inputs.empty() && !RequireStreams())
        GTEST_SKIP() << "no generated streams";
    ASSERT_FALSE(inputs.empty());
    ExpectEveryRunEnds(inputs, "cut-runs");
}
} // namespace
} // namespace kolbrin_test::demux
