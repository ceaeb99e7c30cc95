/*
 * Turns a log call into one text line and sends it to the debugger output and, when one is open,
 * the log file. A message passes the level test in Emit, is formatted into the shared message
 * buffer, gets its prefix in WriteLine and is converted to UTF-8 in WriteToFile. These steps share
 * the object's buffers and take its lock one inside another, so that lock has to be re-entrant.
 * LogOutput builds and configures the process-wide logger once, publishes it only when ready, and
 * withdraws it at exit.
 */
#include "streamlib/Logging.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "platform/Ini.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/Version.h"

namespace
{
// Indexed by bit number, so the order must follow ECategory: CAT_ERROR is 0x10, bit 4, hence
// "ERROR". The same strings are the INI keys and registry value names.
const wchar_t* const kCategoryNames[Logging::kCategories] = {
    L"TIMING", L"TRACE", L"MEMORY", L"LOCKING", L"ERROR", L"CUSTOM1", L"CUSTOM2", L"CUSTOM3", L"CUSTOM4", L"CUSTOM5",
};

// Module paths on this platform are often longer than the 260 characters of a Windows path.
constexpr DWORD kModulePathChars = PATH_MAX;

// Formats behind the text already in the buffer.
void Append(wchar_t* text, std::size_t capacity, const wchar_t* format, ...)
{
    const std::size_t used = std::wcslen(text);
    // With room for the terminator alone, nothing is added.
    if (used + 1 >= capacity)
        return;
    va_list args;
    va_start(args, format);
    kolbrin::VFormatW(text + used, capacity - used, format, args);
    va_end(args);
}

// The part of a source path after its last '/'.
const char* SourceFileName(const char* path)
{
    if (path == nullptr)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
} // namespace

Logging::Logging() = default;

Logging::~Logging()
{
    // Declared in the body, the guard lets go of the lock before the base class that holds it is
    // destroyed.
    SPL_SYS::CAutoLock lock(this);
    m_bEnable = 0;
    m_bAnyLevel = 0;
    if (m_hLogFile >= 0)
    {
        ::close(m_hLogFile);
        m_hLogFile = -1;
    }
}

Logging& Logging::Instance()
{
    if (Logging* live = LogOutput::Get())
        return *live;
    // Never given Init, so its levels stay 0, and never deleted, so references handed out during
    // exit stay valid.
    static Logging* const inert = new Logging;
    return *inert;
}

void Logging::Init()
{
    LARGE_INTEGER frequency;
    // On failure the frequency stays 0, and WriteLine then leaves out the fraction of a second.
    if (QueryPerformanceFrequency(&frequency))
        m_llFrequency = frequency.QuadPart;
    std::vector<wchar_t> path(kModulePathChars);
    wchar_t* const modulePath = path.data();
    const DWORD length = GetModuleFileNameW(kolbrin::ModuleHandle(), modulePath, kModulePathChars);
    if (length >= kModulePathChars)
        modulePath[0] = 0; // a cut path names no file of ours
    const std::wstring_view name = kolbrin::FileNamePart(modulePath);
    // A longer name is cut to 259 characters plus the terminator. It must be set before
    // ReadRegistry, which builds its key from it.
    const std::size_t n = name.size() < kFileNameChars ? name.size() : kFileNameChars - 1;
    name.copy(m_szLoggerName, n);
    m_szLoggerName[n] = 0;
    m_szLogFileName[0] = 0;

    // An INI file that exists decides alone: even if it sets no level, the registry is not
    // consulted.
    if (!ReadIni(modulePath))
        ReadRegistry();

    // With every level 0 no file is opened and no header is written.
    if (m_bAnyLevel == 0)
        return;
    if (m_szLogFileName[0] != 0 && m_bEnable != 0)
    {
        // Opened to append: every start adds to what earlier runs wrote.
        m_hLogFile =
            ::open(kolbrin::WideToUtf8(m_szLogFileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The header is assembled piece by piece in the shared message buffer, so the lock is held
    // until WriteLine has used it.
    SPL_SYS::CAutoLock lock(this);
    kolbrin::FormatW(m_szMessage, kMessageChars, L"Log of %s at time %d/%d/%d %d:%d:%d", m_szLoggerName, now.wYear,
                     now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    GetFileVersion(m_szMessage, kMessageChars);
    Append(m_szMessage, kMessageChars, L" ");
    Append(m_szMessage, kMessageChars, L"\n\t\t");
    GetOSVersion(m_szMessage, kMessageChars);
    // Category 0, level 0: the header reaches the debugger output even while "EnableInRelease" is 0.
    WriteLine(0, 0, __FILE__, __LINE__, m_szMessage);
}

void Logging::LogAt(DWORD mask, DWORD level, const char* file, int line, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    VLogAt(mask, level, file, line, format, args);
    va_end(args);
}

void Logging::VLogAt(DWORD mask, DWORD level, const char* file, int line, const wchar_t* format, va_list args)
{
    Emit(mask, level, file, line, format, args, false);
}

void Logging::Log(DWORD mask, DWORD level, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    VLog(mask, level, format, args);
    va_end(args);
}

void Logging::VLog(DWORD mask, DWORD level, const wchar_t* format, va_list args)
{
    // The line keeps its usual layout, with an empty file name and line number 0.
    Emit(mask, level, "", 0, format, args, true);
}

void Logging::Emit(DWORD mask, DWORD level, const char* file, int line, const wchar_t* format, va_list args,
                   bool fileOnly)
{
    // Tested before the lock is taken, so a logger that is off costs callers no waiting.
    if (!IsActive())
        return;
    // The lowest admitting bit names the line. For mask 0x12 and level 2, with TRACE set to 1 and
    // ERROR to 3, bit 1 fails, bit 4 passes and the line says ERROR.
    const int category = FindCategory(mask, level);
    if (category < 0)
        return;
    SPL_SYS::CAutoLock lock(this);
    if (fileOnly && m_hLogFile < 0)
        return;
    kolbrin::VFormatW(m_szMessage, kMessageChars, format, args);
    WriteLine(static_cast<UINT>(category), level, file, line, m_szMessage);
}

void Logging::WriteLine(UINT category, UINT level, const char* file, int line, const wchar_t* message)
{
    if (category >= kCategories)
        return;
    SPL_SYS::CAutoLock lock(this);
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t fraction[32] = L"";
    // Also keeps the remainder and the division below from dividing by zero.
    if (m_llFrequency != 0)
    {
        LARGE_INTEGER counter;
        // With a frequency of 10,000,000 and a counter of 123,456,789 the remainder is 3,456,789,
        // printed as 0.345679. The counter's seconds do not start with the clock's, so the
        // fraction does not refine the time printed before it.
        QueryPerformanceCounter(&counter);
        // The fraction of the counter's current second, in single precision.
        const float part = static_cast<float>(counter.QuadPart % m_llFrequency) / static_cast<float>(m_llFrequency);
        kolbrin::FormatW(fraction, 32, L"%f ", static_cast<double>(part));
    }
    kolbrin::FormatW(m_szLine, kLineChars, L"%s %d:%d:%d %s%s:%d\t %.260hs:%d (tid 0x%X)\t%s\n", m_szLoggerName,
                     now.wHour, now.wMinute, now.wSecond, fraction, kCategoryNames[category], static_cast<int>(level),
                     SourceFileName(file), line, GetCurrentThreadId(), message);
    OutputDebugStringW(m_szLine);
    WriteToFile(m_szLine);
}

void Logging::WriteToFile(const wchar_t* line)
{
    SPL_SYS::CAutoLock lock(this);
    if (m_hLogFile < 0 || line == nullptr)
        return;
    // A character takes at most 4 bytes in UTF-8, so any line WriteLine builds fits.
    const std::size_t size = kolbrin::WideToUtf8(line, m_szBytes, sizeof(m_szBytes));
    std::size_t done = 0;
    // A write may take only part of the bytes; the loop continues behind them.
    while (done < size)
    {
        const ssize_t n = ::write(m_hLogFile, m_szBytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Any other failure drops the rest of the line silently.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

bool Logging::ReadIni(const wchar_t* modulePath)
{
    // Also refuses the empty path Init leaves when the module path was cut.
    if (modulePath == nullptr || std::wcslen(modulePath) < 5)
        return false;
    const std::wstring ini = kolbrin::IniPathForModule(modulePath);
    if (ini.empty())
        return false;
    {
        // The profile functions answer their defaults for a missing file too, so only opening it
        // shows whether there is one.
        const int fd = ::open(kolbrin::WideToUtf8(ini).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat st
        {
        };
        // A directory can be opened for reading as well, hence the test for a regular file.
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        if (!regular)
            return false;
    }
    for (UINT i = 0; i < kCategories; ++i)
    {
        m_dwLevels[i] = GetPrivateProfileIntW(L"Debug", kCategoryNames[i], 0, ini.c_str());
        if (m_dwLevels[i] != 0)
            m_bAnyLevel = 1;
    }
    if (GetPrivateProfileIntW(L"Debug", L"EnableInRelease", 0, ini.c_str()) != 0)
        m_bEnable = 1;
    GetPrivateProfileStringW(L"Debug", L"LogToFile", L"", m_szLogFileName, kFileNameChars, ini.c_str());
    return true;
}

bool Logging::ReadRegistry()
{
    // The fixed part takes 15 characters and the name at most 259, so with the terminator 275 of
    // the 292 are used.
    wchar_t keyName[kFileNameChars + 32];
    kolbrin::FormatW(keyName, sizeof(keyName) / sizeof(keyName[0]), L"%s\\%s", L"SOFTWARE\\Debug", m_szLoggerName);
    HKEY key = nullptr;
    // Creates the key if absent, with write access because missing values are filled in below.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    for (UINT i = 0; i < kCategories; ++i)
    {
        DWORD value = 0;
        DWORD type = REG_NONE;
        DWORD size = sizeof(value);
        const LONG rc =
            RegQueryValueExW(key, kCategoryNames[i], nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (rc != ERROR_SUCCESS || type != REG_DWORD)
        {
            // A missing or wrongly typed level is stored as 0, so the key then lists every
            // category ready for editing.
            const DWORD zero = 0;
            RegSetValueExW(key, kCategoryNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof(zero));
            continue;
        }
        m_dwLevels[i] = value;
        if (value != 0)
            m_bAnyLevel = 1;
    }
    {
        // Unlike the levels, this value is not created when missing.
        DWORD value = 0;
        DWORD type = REG_NONE;
        DWORD size = sizeof(value);
        if (RegQueryValueExW(key, L"EnableInRelease", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && value != 0)
            m_bEnable = 1;
    }
    {
        wchar_t name[kFileNameChars] = {};
        DWORD type = REG_NONE;
        DWORD size = sizeof(name);
        const LONG rc = RegQueryValueExW(key, L"LogToFile", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
        // Registry strings need not be terminated, so the copy is made only when the last
        // character is a null. Of a multi-string just the first is taken.
        const std::size_t chars = size / sizeof(wchar_t);
        if (rc == ERROR_SUCCESS && size == 0)
            m_szLogFileName[0] = 0;
        else if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) &&
                 size % sizeof(wchar_t) == 0 && chars >= 1 && name[chars - 1] == 0)
            std::wcscpy(m_szLogFileName, name);
        else
        {
            // A value that is missing, too long, of another type or unterminated is replaced by an
            // empty string, which means no log file.
            const wchar_t empty[1] = {0};
            RegSetValueExW(key, L"LogToFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof(empty));
            m_szLogFileName[0] = 0;
        }
    }
    RegCloseKey(key);
    return true;
}

void Logging::GetFileVersion(wchar_t* text, std::size_t capacity)
{
    const wchar_t* version = kolbrin::ModuleFileVersion();
    if (version != nullptr && version[0] != 0)
        Append(text, capacity, L"%s", version);
}

void Logging::GetOSVersion(wchar_t* text, std::size_t capacity)
{
    OSVERSIONINFOW info{};
    // GetVersionExW requires the size to be set before the call.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExW(&info))
        return;
    Append(text, capacity,
           L"OS version: MajorVersion %u, MinorVersion %u, BuildNumber %u, PlatformId %u, CSDVersion %s",
           info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId, info.szCSDVersion);
}

// ---- LogOutput ----

std::atomic<LogOutput*> LogOutput::s_pLive{nullptr};
// Tells "destroyed" from "not built yet", since the pointer is null in both cases.
std::atomic<bool> LogOutput::s_bDestroyed{false};

namespace
{
// The logger lives in static storage: it is built on first use and destroyed by the exit handler, never freed.
alignas(LogOutput) unsigned char g_logOutputStorage[sizeof(LogOutput)];
// Stays used after exit, so a late Create builds nothing and answers null.
std::once_flag g_logOutputOnce;
} // namespace

Logging* LogOutput::Create()
{
    std::call_once(g_logOutputOnce,
                   []
                   {
                       auto* output = new (g_logOutputStorage) LogOutput();
                       // Init must not log through the macros: the pointer is still null, so they
                       // would enter this same call_once again.
                       output->m_Logging.Init();
                       // Published after Init; the release pairs with the acquire in Get, so other
                       // threads see a configured logger.
                       s_pLive.store(output, std::memory_order_release);
                       std::atexit(&LogOutput::OnExit);
                   });
    LogOutput* live = s_pLive.load(std::memory_order_acquire);
    return live != nullptr ? &live->m_Logging : nullptr;
}

void LogOutput::OnExit()
{
    // Set before the pointer is cleared, so a thread in Get that reads the null left by the
    // exchange also sees the flag and skips Create.
    s_bDestroyed.store(true, std::memory_order_release);
    // The exchange lets only one call obtain the pointer, so the destructor runs once.
    LogOutput* live = s_pLive.exchange(nullptr, std::memory_order_acq_rel);
    if (live != nullptr)
        live->~LogOutput();
}
