#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "H264Recorder.h"
#include "H264TestUnits.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/Module.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"

using namespace h264_test;

namespace
{
namespace fs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A slice whose PPS, or whose PPS's SPS, was never met is logged at TRACE level 1 with the missing id. The
// process-wide logger is configured in a child process so that no other test sees its settings.
TEST(H264ParserConsumer, LogsTheMissingParameterSetOfASlice)
{
    const fs::path dir = fs::temp_directory_path() / ("kolbrin-h264-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path logFile = dir / "out.log";
    std::ofstream(dir / "kolbrin.ini") << "[Debug]\nTRACE=1\nEnableInRelease=1\nLogToFile=" << logFile.string() << "\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        kolbrin::SetModulePathOverride(kolbrin::Utf8ToWide((dir / "kolbrin.ax").string()).c_str());
        ::setenv("KOLBRIN_REGISTRY", (dir / "registry").c_str(), 1);
        kolbrin::SetDebugOutputHook([](const wchar_t*) {});
        Logging* live = LogOutput::Get();
        if (live == nullptr || std::wstring(live->GetLoggerName()) != L"kolbrin.ax")
            ::_exit(77); // the logger was built before the child could set its module up
        const SpsSpec sps;
        PpsSpec pps;
        pps.pic_parameter_set_id = 2;
        pps.seq_parameter_set_id = 9;
        SliceSpec slice;
        slice.pic_parameter_set_id = 7;
        SPL_H264::H264ParserConsumer consumer;
        const Bytes ppsUnit = Pps(pps);
        const Bytes toPps7 = Slice(slice, sps, pps);
        slice.pic_parameter_set_id = 2;
        const Bytes toPps2 = Slice(slice, sps, pps);
        const Bytes sets = Join({ppsUnit, toPps7});
        if (consumer.OnSyntaxUnit(0, sets.data(), static_cast<UINT32>(sets.size())) == nullptr ||
            consumer.OnSyntaxUnit(0, toPps7.data(), static_cast<UINT32>(toPps7.size())) != nullptr ||
            consumer.OnSyntaxUnit(0, toPps2.data(), static_cast<UINT32>(toPps2.size())) != nullptr)
            ::_exit(1);
        LogOutput::OnExit();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> lines;
    std::ifstream in(logFile);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GE(lines.size(), 2u);
    const std::string& pps7 = lines[lines.size() - 2];
    EXPECT_NE(pps7.find("TRACE:1\t"), std::string::npos) << pps7;
    EXPECT_NE(pps7.find("H264ParserConsumer.cpp:"), std::string::npos) << pps7;
    EXPECT_TRUE(EndsWith(pps7, "\tH264ParserConsumer::OnSyntaxUnit not found PPS 7")) << pps7;
    EXPECT_TRUE(EndsWith(lines.back(), "\tH264ParserConsumer::OnSyntaxUnit not found SPS 9")) << lines.back();
}
} // namespace
