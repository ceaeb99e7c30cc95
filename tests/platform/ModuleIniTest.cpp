/*
 * Covers how the module finds its own path, derives the name of its ini file from it and reads
 * settings from such a file. The path tests compare with the running executable, taken from /proc,
 * and change process-wide overrides that they set back before they end. The ini tests write small
 * files into a temporary folder and read them through the profile functions, checking the number,
 * the text and the returned length. Wherever a file, section or key is not found, the caller's
 * default is expected.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Format.h"
#include "platform/Ini.h"
#include "platform/Module.h"

namespace
{
// The link /proc/self/exe gives the executable's real path on Linux, independent of the code under
// test.
std::wstring ExecutablePath()
{
    return kolbrin::Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").string());
}

TEST(Module, IniFileIsBesideTheModuleNamedAfterItsFileName)
{
    struct Case
    {
        const wchar_t* module;
        const wchar_t* ini;
    };
    // The extension is cut at the last dot, but only if that dot comes after the last slash;
    // otherwise ".ini" is simply added. A path without a file name gives an empty result instead
    // of a file called ".ini".
    const Case cases[] = {
        {L"/opt/kolbrin/kolbrin.ax", L"/opt/kolbrin/kolbrin.ini"},
        {L"kolbrin.ax", L"kolbrin.ini"},
        {L"/opt/v1.2/kolbrin", L"/opt/v1.2/kolbrin.ini"},               // a dot in a folder name is not cut
        {L"/opt/v1.2/libkolbrin.so.1", L"/opt/v1.2/libkolbrin.so.ini"}, // the last dot of the file name
        {L"/opt/a.b/c.d/e", L"/opt/a.b/c.d/e.ini"},
        {L"/opt/x./y", L"/opt/x./y.ini"},
        {L"/opt/kolbrin/", L""}, // no file name
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kolbrin::IniPathForModule(c.module), c.ini) << kolbrin::WideToUtf8(c.module);
    EXPECT_EQ(kolbrin::FileNamePart(L"/opt/kolbrin/kolbrin.ax"), L"kolbrin.ax");
    EXPECT_EQ(kolbrin::FileNamePart(L"kolbrin.ax"), L"kolbrin.ax");
}

TEST(Module, OwnPathIsTheObjectThatHoldsTheCodeAndCanBeOverridden)
{
    const std::wstring exe = ExecutablePath();
    wchar_t path[4096];
    // Linked statically, the module is the test executable itself.
    ASSERT_NE(kolbrin::ModuleHandle(), nullptr);
    // The returned length leaves out the terminator, so it equals the size of the string.
    EXPECT_EQ(GetModuleFileNameW(kolbrin::ModuleHandle(), path, 4096), exe.size());
    EXPECT_EQ(path, exe);
    EXPECT_EQ(GetModuleFileNameW(nullptr, path, 4096), exe.size());
    EXPECT_EQ(path, exe);

    // Cut to the buffer and terminated; the answer is then the buffer size.
    wchar_t small[5];
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(std::wstring(small), exe.substr(0, 4));

    // The override applies to the module's handle alone; a null handle still gives the executable.
    // It is global, so passing null afterwards matters to tests that run later.
    kolbrin::SetModulePathOverride(L"/elsewhere/kolbrin.ax");
    EXPECT_EQ(GetModuleFileNameW(kolbrin::ModuleHandle(), path, 4096), 21u);
    EXPECT_STREQ(path, L"/elsewhere/kolbrin.ax");
    EXPECT_EQ(GetModuleFileNameW(nullptr, path, 4096), exe.size()); // the process stays itself
    kolbrin::SetModulePathOverride(nullptr);
    GetModuleFileNameW(kolbrin::ModuleHandle(), path, 4096);
    EXPECT_EQ(path, exe);

    // The module entry's handle takes precedence once stored.
    const HMODULE own = kolbrin::ModuleHandle();
    kolbrin::SetModuleHandle(own);
    EXPECT_EQ(kolbrin::ModuleHandle(), own);
    // The stored handle is global too and is cleared for the same reason.
    kolbrin::SetModuleHandle(nullptr);
}

// Gives each test an empty place for its files and removes the folder with everything in it
// afterwards.
class IniFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_dir = std::filesystem::temp_directory_path() / ("kolbrin-ini-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::wstring Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = m_dir / name;
        // Binary mode writes line ends and byte order marks exactly as given. The temporary stream
        // closes at the end of the statement, so the file is complete before its path is handed
        // out.
        std::ofstream(path, std::ios::binary) << bytes;
        return kolbrin::Utf8ToWide(path.string());
    }

    std::filesystem::path m_dir;
};

TEST_F(IniFile, KeysAreFoundWithoutRegardToCaseAndReadAsIntegers)
{
    // Mixes both kinds of line end, blanks around names and values, and a key that stands before
    // the first section.
    const std::wstring ini = Write("a.ini", "; comment\n"
                                            "top=1\n"
                                            "[Other]\r\n"
                                            "TRACE=9\r\n"
                                            "[ debug ]\r\n"
                                            "  Trace = 2  \r\n"
                                            "ERROR=0x1F\n"
                                            "Timing=-1\n"
                                            "Memory= 12abc\n"
                                            "Locking=abc\n"
                                            "Empty=\n"
                                            "Custom1=+7\n");
    struct Case
    {
        const wchar_t* section;
        const wchar_t* key;
        UINT expected;
    };
    // The default 55 occurs nowhere in the file, so it always means "not found" or "empty". Digits
    // are read up to the first character that doesn't fit: "12abc" gives 12 and "abc" gives 0, not
    // the default. "-1" wraps to 0xFFFFFFFF in the unsigned result. The key above the first
    // section can't be reached through Debug, and TRACE gives 9 or 2 depending on the section.
    const Case cases[] = {
        {L"Debug", L"TRACE", 2},   {L"DEBUG", L"error", 0x1F}, {L"Debug", L"Timing", 0xFFFFFFFFu},
        {L"Debug", L"Memory", 12}, {L"Debug", L"Locking", 0},  {L"Debug", L"Empty", 55},
        {L"Debug", L"Custom1", 7}, {L"Debug", L"Missing", 55}, {L"Debug", L"top", 55},
        {L"Other", L"trace", 9},   {L"Nowhere", L"TRACE", 55}, {nullptr, L"TRACE", 55},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(c.section, c.key, 55, ini.c_str()), c.expected) << kolbrin::WideToUtf8(c.key);
    EXPECT_EQ(GetPrivateProfileIntW(L"Debug", L"TRACE", 55, (ini + L".missing").c_str()), 55u);
}

TEST_F(IniFile, StringsAreTrimmedUnquotedAndCutToTheBuffer)
{
    // The file begins with a UTF-8 byte order mark, which has to be skipped or the first line
    // would not be recognised as a section. The two bytes C3 A9 in the last value must come back
    // as the single character 00E9.
    const std::wstring ini = Write("b.ini", "\xEF\xBB\xBF[Debug]\n"
                                            "LogToFile =  /tmp/some file.log  \n"
                                            "Quoted = \"  spaced  \"\n"
                                            "Single='x'\n"
                                            "Half=\"x\n"
                                            "Text=h\xC3\xA9\n");
    wchar_t buffer[64];
    EXPECT_EQ(GetPrivateProfileStringW(L"debug", L"logtofile", L"", buffer, 64, ini.c_str()), 18u);
    EXPECT_STREQ(buffer, L"/tmp/some file.log");
    // Blanks are trimmed outside the quotes only; those inside survive, which is how a value can
    // keep its outer blanks.
    GetPrivateProfileStringW(L"Debug", L"Quoted", L"", buffer, 64, ini.c_str());
    EXPECT_STREQ(buffer, L"  spaced  ");
    GetPrivateProfileStringW(L"Debug", L"Single", L"", buffer, 64, ini.c_str());
    EXPECT_STREQ(buffer, L"x");
    // A quote without a partner is part of the value and stays.
    GetPrivateProfileStringW(L"Debug", L"Half", L"", buffer, 64, ini.c_str());
    EXPECT_STREQ(buffer, L"\"x");
    GetPrivateProfileStringW(L"Debug", L"Text", L"", buffer, 64, ini.c_str());
    EXPECT_STREQ(buffer, L"h\x00E9");

    // Filled with marks so that the terminator must come from the call. The count for a cut value
    // is 4, the characters stored, whereas GetModuleFileNameW answers a cut with the full buffer
    // size.
    wchar_t small[5] = {L'#', L'#', L'#', L'#', L'#'};
    EXPECT_EQ(GetPrivateProfileStringW(L"Debug", L"LogToFile", L"", small, 5, ini.c_str()), 4u);
    EXPECT_STREQ(small, L"/tmp");

    // The default loses its trailing blanks; null means "".
    EXPECT_EQ(GetPrivateProfileStringW(L"Debug", L"Missing", L"def  ", buffer, 64, ini.c_str()), 3u);
    EXPECT_STREQ(buffer, L"def");
    EXPECT_EQ(GetPrivateProfileStringW(L"Debug", L"Missing", nullptr, buffer, 64, ini.c_str()), 0u);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(GetPrivateProfileStringW(L"Debug", L"Missing", L"d", buffer, 64, L"/no/such/file.ini"), 1u);
}

TEST_F(IniFile, Utf16FileWithByteOrderMarkIsRead)
{
    const std::string text = "[Debug]\r\nTRACE=3\r\n";
    std::string bytes = "\xFF\xFE";
    // Adding a zero byte makes UTF-16 little-endian, matching the mark FF FE, as long as the text
    // is plain ASCII.
    for (const char c : text)
    {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    const std::wstring ini = Write("c.ini", bytes);
    // The default is 0, so 3 can only have come from the decoded file.
    EXPECT_EQ(GetPrivateProfileIntW(L"Debug", L"TRACE", 0, ini.c_str()), 3u);
}
} // namespace
