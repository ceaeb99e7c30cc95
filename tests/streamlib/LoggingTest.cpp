// GCC 12 reports a false maybe-uninitialized inside <regex> when it builds with the sanitizers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/HResult.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/Sync.h"
#include "platform/Version.h"
#include "streamlib/Logging.h"

namespace
{
namespace fs = std::filesystem;

// Puts a backslash before each regex metacharacter so that plain text can be joined to a pattern.
// In the replacement $& is the matched character and the backslash is literal: 1.2 becomes 1\.2.
std::string Escaped(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The prefix of a line up to the message, for a category and level, from this file.
std::string LinePattern(const std::string& category, int level, const std::string& source = "LoggingTest\\.cpp:\\d+")
{
    // The source argument is spliced in as a pattern, not as text, so callers escape its dots
    // themselves. The message starts right after the last tab.
    return R"(kolbrin\.ax \d{1,2}:\d{1,2}:\d{1,2} [01]\.\d{6} )" + category + ":" + std::to_string(level) + "\t " +
           source + R"( \(tid 0x[0-9A-F]+\))" + "\t";
}

const std::regex& HeaderFirstLine()
{
    // Built on the first call and kept for the whole process, so it holds the version text that
    // ModuleFileVersion() returned then. The pattern ends with a blank because regex_match has to
    // cover the whole line.
    static const std::regex pattern(LinePattern("TIMING", 0, R"(Logging\.cpp:\d+)") +
                                    R"(Log of kolbrin\.ax at time \d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2})" +
                                    Escaped(kolbrin::WideToUtf8(kolbrin::ModuleFileVersion())) + " ");
    return pattern;
}

// This line has no time or category prefix, because the header is one message with a line break
// inside.
const std::regex& HeaderSecondLine()
{
    static const std::regex pattern(
        R"(\t\tOS version: MajorVersion \d+, MinorVersion \d+, BuildNumber \d+, PlatformId 2, CSDVersion \S.*)");
    return pattern;
}

// The module sits in a folder of its own with its INI file; the registry and the debugger output are the test's.
class LoggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep test processes that run side by side apart. A folder left
        // over under the same name is removed first, since an old INI or log file would change the
        // result.
        m_dir = fs::temp_directory_path() / ("kolbrin-log-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_logFile = m_dir / "out.log";
        kolbrin::SetModulePathOverride(kolbrin::Utf8ToWide((m_dir / "kolbrin.ax").string()).c_str());
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // separate flag tells a variable that was set but empty from one that was not set, so
        // TearDown can restore either.
        if (const char* old = std::getenv("KOLBRIN_REGISTRY"))
            m_oldRegistry = old, m_hadRegistry = true;
        ::setenv("KOLBRIN_REGISTRY", (m_dir / "registry").c_str(), 1);
        m_previousHook = kolbrin::SetDebugOutputHook(
            [this](const wchar_t* text)
            {
                // The thread test reaches this hook from several threads at once, hence the lock
                // around the vector.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_debug.emplace_back(kolbrin::WideToUtf8(text));
            });
    }

    void TearDown() override
    {
        // The hook captures this fixture, so it has to be replaced before the object goes away.
        // The loggers are locals of the test bodies and are already destroyed here, before their
        // folder is deleted.
        kolbrin::SetDebugOutputHook(m_previousHook);
        kolbrin::SetModulePathOverride(nullptr);
        if (m_hadRegistry)
            ::setenv("KOLBRIN_REGISTRY", m_oldRegistry.c_str(), 1);
        else
            ::unsetenv("KOLBRIN_REGISTRY");
        fs::remove_all(m_dir);
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk when a
    // logger is made next. A test that skips this call gets the registry path instead.
    void WriteIni(const std::string& debugSection)
    {
        std::ofstream(m_dir / "kolbrin.ini") << "[Debug]\n" << debugSection;
    }

    std::string LogToFile() const { return "LogToFile=" + m_logFile.string() + "\n"; }

    // INI file, registry values and environment must be in place before this call, as the tests
    // expect the new logger to have taken them over already.
    static std::unique_ptr<Logging> MakeLogger()
    {
        auto logger = std::make_unique<Logging>();
        logger->Init();
        return logger;
    }

    // Returns a copy made under the lock. One entry is one hook call, not one line: the two-line
    // header is a single entry.
    std::vector<std::string> Debug()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_debug;
    }

    // Tests call this after their logger is destroyed, so output it still held back cannot be
    // missed. The line breaks are stripped.
    std::vector<std::string> FileLines() const
    {
        std::ifstream in(m_logFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Opens the key if it exists and creates it otherwise; the caller closes the handle. EXPECT is
    // used because ASSERT needs a function that returns void.
    static HKEY DebugKey()
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Debug\\kolbrin.ax", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    fs::path m_dir;
    fs::path m_logFile;
    // Meaningful only while m_hadRegistry is true.
    std::string m_oldRegistry;
    bool m_hadRegistry = false;
    kolbrin::DebugOutputHook m_previousHook;
    // Guards m_debug.
    std::mutex m_mutex;
    std::vector<std::string> m_debug;
};

TEST_F(LoggingTest, MessageIsWrittenInTheFirstCategoryWhoseLevelAdmitsIt)
{
    WriteIni("TRACE=2\nERROR=1\nEnableInRelease=1\n");
    auto logger = MakeLogger();
    ASSERT_TRUE(logger->IsActive());
    // GetLevel takes the bit number, not the mask: TRACE is bit 1, mask 0x2, and ERROR is bit 4,
    // mask 0x10.
    EXPECT_EQ(logger->GetLevel(1), 2u);
    EXPECT_EQ(logger->GetLevel(4), 1u);
    EXPECT_FALSE(logger->IsFileOpen());
    const std::vector<std::string> header = Debug();
    ASSERT_EQ(header.size(), 1u);

    struct Case
    {
        DWORD mask;
        DWORD level;
        const char* category; // null: dropped
    };
    // A category admits a level from 1 up to its own. Mask 0x12 at level 2 passes through TRACE=2,
    // while 0x10 at level 2 fails on ERROR=1. With the full mask, bit 0 is set too, but TIMING is
    // off, so the search goes on to TRACE.
    const Case cases[] = {
        {0x12, 1, "TRACE"}, // both admit it: the lower bit names it
        {0x10, 1, "ERROR"},       {0x10, 2, nullptr}, {0x12, 2, "TRACE"},
        {0x12, 3, nullptr},       {0x12, 0, nullptr}, // level 0 never
        {0x01, 1, nullptr},                           // TIMING is off
        {0x400, 1, nullptr},                          // outside the ten categories
        {0xFFFFFFFF, 2, "TRACE"},
    };
    for (const Case& c : cases)
    {
        const std::size_t before = Debug().size();
        // IsEnabled has to give the same answer that LogAt acts on for the same mask and level.
        EXPECT_EQ(logger->IsEnabled(c.mask, c.level), c.category != nullptr);
        logger->LogAt(c.mask, c.level, __FILE__, __LINE__, L"mask 0x%X level %u", c.mask, c.level);
        const std::vector<std::string> now = Debug();
        if (c.category == nullptr)
        {
            EXPECT_EQ(now.size(), before) << std::hex << c.mask << " " << c.level;
            continue;
        }
        ASSERT_EQ(now.size(), before + 1) << std::hex << c.mask << " " << c.level;
        char message[64];
        // The expected text ends in a line break because each debugger entry carries its own.
        kolbrin::FormatA(message, 64, "mask 0x%X level %u\n", c.mask, c.level);
        EXPECT_TRUE(std::regex_match(now.back(),
                                     std::regex(LinePattern(c.category, static_cast<int>(c.level)) + Escaped(message))))
            << now.back();
    }

    // Without a log file, a line without source file and line reaches nothing.
    const std::size_t before = Debug().size();
    logger->Log(0x2, 1, L"to the file only");
    EXPECT_EQ(Debug().size(), before);
}

TEST_F(LoggingTest, LinesAndHeaderHaveTheirExactFormat)
{
    // The key is spelled Trace here and the lines still come out under TRACE, so the case of an
    // INI key does not matter.
    WriteIni("Trace=1\nEnableInRelease=1\n" + LogToFile());
    auto logger = MakeLogger();
    ASSERT_TRUE(logger->IsFileOpen());
    // The hex value needs 36 bits; read as 32 bits it would print as BCDEF012. In this wide format
    // %s takes a wide string, as in the Microsoft formatting functions.
    logger->LogAt(Logging::CAT_TRACE, 1, __FILE__, 77, L"value %d, name %s, hex %I64X", -3, L"abc", 0xABCDEF012ull);
    logger->Log(Logging::CAT_TRACE, 1, L"no source");
    logger.reset();

    const std::vector<std::string> lines = FileLines();
    // Two header lines and two messages.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], HeaderFirstLine())) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], HeaderSecondLine())) << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex(LinePattern("TRACE", 1, R"(LoggingTest\.cpp:77)") + "value -3, name abc, hex ABCDEF012")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(LinePattern("TRACE", 1, ":0") + "no source"))) << lines[3];
    char tid[32];
    // The logger runs in the calling thread, so the id in the line must be this thread's.
    kolbrin::FormatA(tid, 32, "(tid 0x%X)", GetCurrentThreadId());
    EXPECT_NE(lines[2].find(tid), std::string::npos);

    // The debugger output carries the same lines.
    const std::vector<std::string> debug = Debug();
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[0], lines[0] + "\n" + lines[1] + "\n");
    EXPECT_EQ(debug[1], lines[2] + "\n");
    // With a log file open, the message without a source reaches the debugger output too; in the
    // test without a file it reached nothing.
    EXPECT_EQ(debug[2], lines[3] + "\n");
}

TEST_F(LoggingTest, WithoutEnableInReleaseOnlyTheHeaderReachesTheDebuggerOutput)
{
    WriteIni("TRACE=2\nEnableInRelease=0\n" + LogToFile());
    auto logger = MakeLogger();
    EXPECT_FALSE(logger->IsActive());
    EXPECT_FALSE(logger->IsFileOpen());
    logger->LogAt(Logging::CAT_TRACE, 1, __FILE__, __LINE__, L"dropped");
    logger->Log(Logging::CAT_TRACE, 1, L"dropped");
    const std::vector<std::string> debug = Debug();
    ASSERT_EQ(debug.size(), 1u);
    // The header arrives as one text with two lines, and the pattern describes only the first, so
    // the text is cut at the first line break.
    const std::size_t newline = debug[0].find('\n');
    EXPECT_TRUE(std::regex_match(debug[0].substr(0, newline), HeaderFirstLine())) << debug[0];
    EXPECT_FALSE(fs::exists(m_logFile));
}

TEST_F(LoggingTest, EachRunAppendsBehindTheOldContent)
{
    std::ofstream(m_logFile) << "old content\n";
    WriteIni("CUSTOM5=1\nEnableInRelease=1\n" + LogToFile());
    // The logger is destroyed at the end of each round, so the second run opens a file that the
    // first has finished with.
    for (int run = 1; run <= 2; ++run)
    {
        auto logger = MakeLogger();
        logger->LogAt(Logging::CAT_CUSTOM5, 1, __FILE__, __LINE__, L"run %d", run);
    }
    const std::vector<std::string> lines = FileLines();
    // One old line plus three for each run, two of header and one message. The headers therefore
    // start at index 1 and 4 and the messages stand at 3 and 6.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "old content");
    for (size_t run = 0; run < 2; ++run)
    {
        EXPECT_TRUE(std::regex_match(lines[1 + 3 * run], HeaderFirstLine())) << lines[1 + 3 * run];
        EXPECT_TRUE(std::regex_match(lines[3 + 3 * run],
                                     std::regex(LinePattern("CUSTOM5", 1) + "run " + std::to_string(run + 1))))
            << lines[3 + 3 * run];
    }
}

TEST_F(LoggingTest, WithoutIniTheRegistryKeyIsFilledAndRead)
{
    // First start: the key gets the ten levels and an empty file name, but no "EnableInRelease"; logging is off.
    {
        auto logger = MakeLogger();
        EXPECT_FALSE(logger->IsActive());
    }
    EXPECT_TRUE(Debug().empty());
    HKEY key = DebugKey();
    std::vector<std::wstring> names;
    wchar_t name[64];
    DWORD chars = 64;
    DWORD type = 0;
    // RegEnumValueW overwrites chars with the length of the name it found, so it is set back to 64
    // each time. Left at 5 after TRACE, it would be too small for MEMORY and the loop would end
    // early.
    for (DWORD i = 0; RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, chars = 64)
    {
        names.emplace_back(name);
        EXPECT_EQ(type, names.back() == L"LogToFile" ? REG_SZ : REG_DWORD) << kolbrin::WideToUtf8(name);
    }
    // Comparing the whole list also checks the order and that EnableInRelease was not added.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"TIMING", L"TRACE", L"MEMORY", L"LOCKING", L"ERROR", L"CUSTOM1",
                                                L"CUSTOM2", L"CUSTOM3", L"CUSTOM4", L"CUSTOM5", L"LogToFile"}));
    // The # makes sure that the zero found below was really written by the query. The expected
    // size is one wchar_t, the terminator alone.
    wchar_t text[8] = {L'#'};
    DWORD size = sizeof(text);
    ASSERT_EQ(RegQueryValueExW(key, L"LogToFile", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof(wchar_t));
    EXPECT_EQ(text[0], 0);

    // Switched on in the registry: levels, enable flag and file name are taken; a level of the wrong type is
    // written back as 0.
    const DWORD one = 1;
    const DWORD three = 3;
    RegSetValueExW(key, L"TRACE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&three), 4);
    RegSetValueExW(key, L"EnableInRelease", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    // Two characters, the digit and its terminator. The text is not converted to level 5: the
    // logger takes the level as 0.
    RegSetValueExW(key, L"ERROR", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"5"), 2 * sizeof(wchar_t));
    const std::wstring file = kolbrin::Utf8ToWide(m_logFile.string());
    // An expandable string is accepted as well as the plain one the logger writes itself. The size
    // is in bytes and includes the terminator.
    RegSetValueExW(key, L"LogToFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                   static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
    {
        auto logger = MakeLogger();
        EXPECT_TRUE(logger->IsActive());
        EXPECT_EQ(logger->GetLevel(1), 3u);
        EXPECT_EQ(logger->GetLevel(4), 0u);
        EXPECT_EQ(logger->GetLogFileName(), file);
        logger->LogAt(Logging::CAT_TRACE, 3, __FILE__, __LINE__, L"from the registry");
    }
    // Starts at 9 so that the 0 expected below can only come from the registry. The size is set
    // again before each query because the call overwrites it.
    DWORD level = 9;
    size = sizeof(level);
    EXPECT_EQ(RegQueryValueExW(key, L"ERROR", nullptr, &type, reinterpret_cast<BYTE*>(&level), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(level, 0u);
    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(LinePattern("TRACE", 3) + "from the registry"))) << lines[2];

    // A file name that is no terminated string is written back empty.
    RegSetValueExW(key, L"LogToFile", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    // The returned logger is destroyed at once; only what it does to the registry matters here.
    MakeLogger();
    size = sizeof(text);
    EXPECT_EQ(RegQueryValueExW(key, L"LogToFile", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, sizeof(wchar_t));
    RegCloseKey(key);
}

TEST_F(LoggingTest, WithoutIniAndRegistryRightsNothingIsLogged)
{
    ::setenv("KOLBRIN_REGISTRY", "/dev/null/registry", 1);
    // /dev/null is not a directory, so no key can be created below it, and there is no INI file to
    // fall back on.
    auto logger = MakeLogger();
    EXPECT_FALSE(logger->IsActive());
    // 0x3FF sets the bits of the ten categories together.
    logger->LogAt(0x3FF, 1, __FILE__, __LINE__, L"nothing");
    EXPECT_TRUE(Debug().empty());
    // The folder started empty, so a count of 0 shows that neither a log file nor a registry store
    // was created in it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 0);
}

TEST_F(LoggingTest, LongMessageIsCutToTheBuffer)
{
    WriteIni("TRACE=1\nEnableInRelease=1\n" + LogToFile());
    auto logger = MakeLogger();
    const std::wstring longText(20000, L'x');
    logger->LogAt(Logging::CAT_TRACE, 1, __FILE__, __LINE__, L"%s", longText.c_str());
    logger->LogAt(Logging::CAT_TRACE, 1, __FILE__, __LINE__, L"next");
    logger.reset();
    const std::vector<std::string> lines = FileLines();
    ASSERT_EQ(lines.size(), 4u);
    // The message follows the last tab of the line, as the long text has no tab of its own.
    const std::size_t tab = lines[2].rfind('\t');
    // kMessageChars counts the terminator, so one character less of the text remains.
    EXPECT_EQ(lines[2].substr(tab + 1), std::string(Logging::kMessageChars - 1, 'x'));
    // The next message stands on a line of its own, so the cut did not swallow the line break.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(LinePattern("TRACE", 1) + "next")));
}

TEST_F(LoggingTest, LinesFromSeveralThreadsNeverInterleave)
{
    WriteIni("TRACE=1\nEnableInRelease=1\n" + LogToFile());
    auto logger = MakeLogger();
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run. The logger is
    // captured by reference, so the threads must be joined before it is reset.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&logger, t]
            {
                for (int i = 0; i < kLines; ++i)
                    logger->LogAt(Logging::CAT_TRACE, 1, __FILE__, __LINE__, L"thread %d line %d %s", t, i,
                                  L"0123456789012345678901234567890123456789");
            });
    for (std::thread& t : threads)
        t.join();
    logger.reset();
    const std::vector<std::string> lines = FileLines();
    // 4 times 200 messages behind the two header lines make 802.
    ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
    const std::regex pattern(LinePattern("TRACE", 1) +
                             R"(thread \d line \d+ 0123456789012345678901234567890123456789)");
    // Lines of different threads may come in any order; only the wholeness of each is checked. The
    // pattern allows a single digit for the thread, which limits kThreads to 10.
    for (std::size_t i = 2; i < lines.size(); ++i)
        ASSERT_TRUE(std::regex_match(lines[i], pattern)) << lines[i];
}

// Counts how often a macro argument was evaluated. It must stay 0, since both messages that use it
// are dropped.
int g_evaluated = 0;
int Evaluated()
{
    return ++g_evaluated;
}

// The process-wide logger and its macros, in a child process so that its configuration and its end at exit
// touch no other test.
TEST_F(LoggingTest, ProcessWideLoggerServesTheMacrosUntilExit)
{
    WriteIni("TRACE=1\nERROR=1\nEnableInRelease=1\n" + LogToFile());
    // The child works on a copy of the memory, so a failed gtest check there would not reach the
    // parent. It reports through its exit code and the log file instead, and _exit keeps it from
    // running TearDown and deleting the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        Logging* live = LogOutput::Get();
        if (live == nullptr || std::wstring(live->GetLoggerName()) != L"kolbrin.ax")
            ::_exit(77); // built before this test set its module up
        if (&Logging::Instance() != live)
            ::_exit(1);
        SPL_LOG(Logging::CAT_TRACE, 1, L"macro %d", 5);
        // TRACE=1 refuses level 2, and the macro must decide that before it evaluates its
        // arguments.
        SPL_LOG(Logging::CAT_TRACE, 2, L"not evaluated %d", Evaluated());
        SPL_LOG_FAILED(E_FAIL);
        // S_FALSE is a success code with value 1, but not S_OK, so this macro logs it.
        SPL_LOG_NOT_SOK(S_FALSE);
        SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"without source");
        LogOutput::OnExit();
        // After OnExit, Get() returns null, while Instance() still gives an object that is merely
        // inactive. Late calls through either way must leave no line behind.
        if (LogOutput::Get() != nullptr || Logging::Instance().IsActive())
            ::_exit(2);
        SPL_LOG(Logging::CAT_TRACE, 1, L"after exit %d", Evaluated());
        Logging::Instance().LogAt(Logging::CAT_TRACE, 1, __FILE__, __LINE__, L"after exit");
        ::_exit(g_evaluated == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code to look at, so that case fails here first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::vector<std::string> lines = FileLines();
    // Two header lines and four messages: the refused level 2 message and the two sent after
    // OnExit are absent.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(std::regex_match(lines[0], HeaderFirstLine())) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(LinePattern("TRACE", 1) + "macro 5"))) << lines[2];
    // E_FAIL is 0x80004005. The macro names no category, yet its line comes out under ERROR at
    // level 1.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(LinePattern("ERROR", 1) + " FAILED hr = 0x80004005")))
        << lines[3];
    EXPECT_TRUE(std::regex_match(lines[4], std::regex(LinePattern("ERROR", 1) + R"( !SOK hr = 0x1)"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(LinePattern("TRACE", 1, ":0") + "without source"))) << lines[5];
}
} // namespace
