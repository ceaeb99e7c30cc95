#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HEVCTestUnits.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/Module.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCStream.h"

namespace
{
namespace fs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What a body logs at TRACE level 1 in a child process, so that no other test sees the process-wide logger's
// settings. Answers false when the logger was built before the child could set its module up; the body answers
// whether it ran as it should.
bool LogOf(const std::function<bool()>& body, std::vector<std::string>& lines, int& exitCode)
{
    const fs::path dir = fs::temp_directory_path() / ("kolbrin-hevc-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path logFile = dir / "out.log";
    std::ofstream(dir / "kolbrin.ini") << "[Debug]\nTRACE=1\nEnableInRelease=1\nLogToFile=" << logFile.string() << "\n";
    const pid_t child = ::fork();
    exitCode = -1;
    if (child < 0)
        return true;
    if (child == 0)
    {
        kolbrin::SetModulePathOverride(kolbrin::Utf8ToWide((dir / "kolbrin.ax").string()).c_str());
        ::setenv("KOLBRIN_REGISTRY", (dir / "registry").c_str(), 1);
        kolbrin::SetDebugOutputHook([](const wchar_t*) {});
        Logging* live = LogOutput::Get();
        if (live == nullptr || std::wstring(live->GetLoggerName()) != L"kolbrin.ax")
            ::_exit(77);
        if (!body())
            ::_exit(1);
        LogOutput::OnExit();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    std::ifstream in(logFile);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    fs::remove_all(dir);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode != 77;
}

// The three checks that log, at TRACE level 1; the other limits fail the read without a line.
TEST(HEVCHdrSPS, LogsTheIdSizeAndShortTermSetChecks)
{
    std::vector<std::string> lines;
    int exitCode = 0;
    const bool logged = LogOf(
        []
        {
            std::vector<hevc_test::SpsSpec> specs(5);
            specs[0].sps_seq_parameter_set_id = 16;
            specs[1].pic_width_in_luma_samples = 10001;
            specs[2].pic_height_in_luma_samples = 16;
            specs[3].rps.assign(65, hevc_test::RpsSpec());
            specs[4].log2_max_pic_order_cnt_lsb_minus4 = 13;
            for (const hevc_test::SpsSpec& spec : specs)
            {
                const hevc_test::Bytes bytes = hevc_test::Sps(spec);
                SPL_HEVC::HEVCHdrSPS sps;
                if (SPL_HEVC::ParseSPS(sps, bytes.data(), static_cast<UINT32>(bytes.size())))
                    return false;
            }
            return true;
        },
        lines, exitCode);
    if (!logged)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(exitCode, 0);
    // The header, then one line per logging check.
    ASSERT_GE(lines.size(), 4u);
    lines.erase(lines.begin(), lines.end() - 4);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("SPL_HEVC") != std::string::npos; }),
              4);
    const char* const expected[] = {
        "\tSPL_HEVC::ParseSPS BAD sps_id 16",
        "\tSPL_HEVC::ParseSPS BAD m_pic_width_in_luma_samples 10001",
        "\tSPL_HEVC::ParseSPS BAD m_pic_height_in_luma_samples 16",
        "\tSPL_HEVC::ParseSPS BAD m_num_short_term_ref_pic_sets 65",
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(lines[i].find("TRACE:1"), std::string::npos) << lines[i];
        EXPECT_TRUE(EndsWith(lines[i], expected[i])) << lines[i];
    }
}

// The stream logs around its PPS handler, at TRACE level 1.
TEST(HEVCStream, LogsAroundThePpsHandler)
{
    std::vector<std::string> lines;
    int exitCode = 0;
    const bool logged = LogOf(
        []
        {
            const hevc_test::Bytes bytes = hevc_test::Pps({});
            SPL_HEVC::HEVCHdrPPS pps;
            if (!SPL_HEVC::ParsePPS(pps, bytes.data(), static_cast<UINT32>(bytes.size())))
                return false;
            SPL_HEVC::HEVCEventPPS event(&pps);
            SPL_HEVC::HEVCStream stream;
            SPL::SkipInfo info;
            return stream.OnEvent(&event, &info) && info.skip == 4;
        },
        lines, exitCode);
    if (!logged)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(exitCode, 0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("TRACE:1"), std::string::npos);
    EXPECT_TRUE(EndsWith(lines[lines.size() - 2], "\tHEVCStream::OnHEVCHdrPPS in")) << lines[lines.size() - 2];
    EXPECT_TRUE(EndsWith(lines.back(), "\tHEVCStream::OnHEVCHdrPPS out")) << lines.back();
}
} // namespace
