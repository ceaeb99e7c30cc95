// Runs code with the process-wide diagnostic log switched on and answers the lines it wrote to its log file.
//
// The logger reads its settings once, when it is first used, and then serves the whole process; so the code runs
// in a child process set up before the logger exists there, and no other test sees those settings. Tests that use
// this link the stream library, which holds the logger.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/Module.h"
#include "streamlib/Logging.h"

namespace kolbrin_test
{
struct LogCapture
{
    // The logger of the child had been built before it could be set up (nothing was run): skip the test.
    bool bLoggerTooEarly = false;
    // The body's exit code (0 = its checks held), or -1 when the child did not end normally.
    int iExitCode = -1;
    std::vector<std::string> lines;
};

// settings: the lines of the INI section "Debug" (for example "TRACE=6"); "EnableInRelease=1" and the log file are
// added. body answers 0 when its own checks held.
inline LogCapture CaptureLog(const std::string& settings, const std::function<int()>& body)
{
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("kolbrin-log-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path logFile = dir / "out.log";
    std::ofstream(dir / "kolbrin.ini") << "[Debug]\n"
                                       << settings << "\nEnableInRelease=1\nLogToFile=" << logFile.string() << "\n";
    LogCapture capture;
    const pid_t child = ::fork();
    if (child == 0)
    {
        kolbrin::SetModulePathOverride(kolbrin::Utf8ToWide((dir / "kolbrin.ax").string()).c_str());
        ::setenv("KOLBRIN_REGISTRY", (dir / "registry").c_str(), 1);
        kolbrin::SetDebugOutputHook([](const wchar_t*) {});
        Logging* live = LogOutput::Get();
        if (live == nullptr || std::wstring(live->GetLoggerName()) != L"kolbrin.ax")
            ::_exit(77);
        const int code = body();
        LogOutput::OnExit();
        ::_exit(code);
    }
    if (child > 0)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status))
        {
            capture.iExitCode = WEXITSTATUS(status);
            capture.bLoggerTooEarly = capture.iExitCode == 77;
        }
        std::ifstream in(logFile);
        for (std::string line; std::getline(in, line);)
            capture.lines.push_back(line);
    }
    fs::remove_all(dir);
    return capture;
}

// Whether the line ends with the text (the message part of a log line comes last).
inline bool EndsWith(const std::string& line, const std::string& text)
{
    return line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
}

// The lines that end with the text.
inline std::vector<std::string> LinesEndingWith(const std::vector<std::string>& lines, const std::string& text)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (EndsWith(line, text))
            found.push_back(line);
    return found;
}
} // namespace kolbrin_test
