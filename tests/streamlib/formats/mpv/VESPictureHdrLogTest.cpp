#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VESUnits.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/Module.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/mpv/VESPictureHdr.h"

namespace
{
namespace fs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The trace line goes to the log file at TRACE level 6. The process-wide logger is configured in a child process
// so that no other test sees its settings.
TEST(VESPictureHdr, LogWritesTheTraceLine)
{
    const fs::path dir = fs::temp_directory_path() / ("kolbrin-ves-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path logFile = dir / "out.log";
    std::ofstream(dir / "kolbrin.ini") << "[Debug]\nTRACE=6\nEnableInRelease=1\nLogToFile=" << logFile.string() << "\n";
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
        ves_test::Picture p;
        p.type = 2;
        p.temporalReference = 3;
        p.vbvDelay = 4660;
        const ves_test::Bytes bytes = p.Build();
        SPL_VES::VESPictureHdr h;
        if (!h.Read(bytes.data(), static_cast<UINT32>(bytes.size())))
            ::_exit(1);
        h.Log();
        SPL_VES::VESPictureHdr none;
        none.Log();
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
    const std::string& picture = lines[lines.size() - 2];
    EXPECT_NE(picture.find("TRACE:6\t"), std::string::npos) << picture;
    EXPECT_TRUE(EndsWith(picture, "\tP (2), temporal_reference 3, vbv_delay 4660")) << picture;
    EXPECT_TRUE(EndsWith(lines.back(), "\tU (0), temporal_reference 0, vbv_delay 0")) << lines.back();
}
} // namespace
