// The diagnostic log: one process-wide logger, configured from the INI file beside the module (section "Debug")
// or else from the registry (HKEY_LOCAL_MACHINE "SOFTWARE\Debug\<module file name>"), writing to the debugger
// output and, when "LogToFile" names a file, appending to that file.
//
// Ten categories, each a bit of a 10-bit mask, each with a configured level (0 = off); a message of level L is
// written in the first category of its mask whose level is at least L, and only while some level is set and
// "EnableInRelease" is non-zero. Log through the macros at the end: they test cheaply before anything else.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>

#include "platform/Types.h"
#include "streamlib/sys/CCritSec.h"

class Logging : public SPL_SYS::CCritSec
{
public:
    enum ECategory : DWORD
    {
        CAT_TIMING = 0x1,
        CAT_TRACE = 0x2,
        CAT_MEMORY = 0x4,
        CAT_LOCKING = 0x8,
        CAT_ERROR = 0x10,
        CAT_CUSTOM1 = 0x20,
        CAT_CUSTOM2 = 0x40,
        CAT_CUSTOM3 = 0x80,
        CAT_CUSTOM4 = 0x100,
        CAT_CUSTOM5 = 0x200,
    };
    static constexpr UINT kCategories = 10;
    static constexpr DWORD kCategoryMask = 0x3FF;
    // A formatted message is at most this many characters, terminator included; a longer one is cut.
    static constexpr std::size_t kMessageChars = 10240;
    static constexpr std::size_t kFileNameChars = 260;

    // A logger that is off until Init: the process-wide one is built by Instance, tests build their own.
    Logging();
    virtual ~Logging();

    // The process-wide logger, built and configured on first use. After it was destroyed at process exit this
    // answers a logger that stays off.
    static Logging& Instance();
    // The process-wide logger when it is live and would write a message of this mask and level, else null.
    static Logging* Active(DWORD mask, DWORD level);

    // Reads the module's path and the configuration, opens the log file and writes the header line.
    void Init();

    bool IsActive() const { return m_bAnyLevel != 0 && m_bEnable != 0; }
    // Whether LogAt would write a message of this mask and level.
    bool IsEnabled(DWORD mask, DWORD level) const { return IsActive() && FindCategory(mask, level) >= 0; }

    void LogAt(DWORD mask, DWORD level, const char* file, int line, const wchar_t* format, ...);
    void VLogAt(DWORD mask, DWORD level, const char* file, int line, const wchar_t* format, va_list args);
    // As LogAt without source file and line; writes only while a log file is open.
    void Log(DWORD mask, DWORD level, const wchar_t* format, ...);
    void VLog(DWORD mask, DWORD level, const wchar_t* format, va_list args);

    // Assembles and emits one line, without a level test of its own.
    void WriteLine(UINT category, UINT level, const char* file, int line, const wchar_t* message);
    // Appends the line to the log file, when one is open, as UTF-8.
    void WriteToFile(const wchar_t* line);

    bool ReadIni(const wchar_t* modulePath);
    bool ReadRegistry();
    // Append the module's file version and the operating-system text to a terminated text.
    static void GetFileVersion(wchar_t* text, std::size_t capacity);
    static void GetOSVersion(wchar_t* text, std::size_t capacity);

    DWORD GetLevel(UINT category) const { return category < kCategories ? m_dwLevels[category] : 0; }
    const wchar_t* GetLogFileName() const { return m_szLogFileName; }
    const wchar_t* GetLoggerName() const { return m_szLoggerName; }
    bool IsFileOpen() const { return m_hLogFile >= 0; }

private:
    // Formats and writes the message under the lock; fileOnly: only while a log file is open.
    void Emit(DWORD mask, DWORD level, const char* file, int line, const wchar_t* format, va_list args, bool fileOnly);

    // The first category (0..9) of the mask whose level admits the message; -1 when none does.
    int FindCategory(DWORD mask, DWORD level) const
    {
        if (level == 0 || (mask & kCategoryMask) == 0)
            return -1;
        for (UINT i = 0; i < kCategories; ++i)
            if ((mask & (1u << i)) != 0 && m_dwLevels[i] >= level)
                return static_cast<int>(i);
        return -1;
    }

    // One line: the prefix (logger name and source file name at most 260 characters each) and the message.
    static constexpr std::size_t kLineChars = kMessageChars + 1024;

    int m_hLogFile = -1;
    wchar_t m_szLogFileName[kFileNameChars] = {};
    wchar_t m_szLoggerName[kFileNameChars] = {};
    DWORD m_dwLevels[kCategories] = {};
    BYTE m_bEnable = 0;
    BYTE m_bAnyLevel = 0;
    LONGLONG m_llFrequency = 0;

    // Used under the lock only.
    wchar_t m_szMessage[kMessageChars];
    wchar_t m_szLine[kLineChars];
    char m_szBytes[4 * kLineChars];
};

// Holds the process-wide logger from its first use to process exit, when its file is closed.
class LogOutput
{
public:
    // The live logger, built on first use; null after process exit destroyed it.
    static Logging* Get()
    {
        LogOutput* live = s_pLive.load(std::memory_order_acquire);
        if (live != nullptr)
            return &live->m_Logging;
        return s_bDestroyed.load(std::memory_order_acquire) ? nullptr : Create();
    }
    // Runs at process exit: no logger is answered from then on.
    static void OnExit();

    virtual ~LogOutput() = default;

private:
    LogOutput() = default;
    static Logging* Create();

    Logging m_Logging;

    static std::atomic<LogOutput*> s_pLive;
    static std::atomic<bool> s_bDestroyed;
};

inline Logging* Logging::Active(DWORD mask, DWORD level)
{
    Logging* logger = LogOutput::Get();
    return logger != nullptr && logger->IsEnabled(mask, level) ? logger : nullptr;
}

// Log with source file and line; the arguments are evaluated only when the line will be written.
#define SPL_LOG(mask, level, ...)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (Logging* const splLogger_ = Logging::Active((mask), (level)))                                              \
            splLogger_->LogAt((mask), (level), __FILE__, __LINE__, __VA_ARGS__);                                       \
    } while (0)

// Log without source file and line: reaches only an open log file.
#define SPL_LOG_NOFILE(mask, level, ...)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (Logging* const splLogger_ = Logging::Active((mask), (level)))                                              \
            splLogger_->Log((mask), (level), __VA_ARGS__);                                                             \
    } while (0)

// A failure where it is detected, and an answer other than S_OK where S_OK is expected.
#define SPL_LOG_FAILED(hr) SPL_LOG(Logging::CAT_ERROR, 1, L" FAILED hr = 0x%X", static_cast<unsigned>(hr))
#define SPL_LOG_NOT_SOK(hr) SPL_LOG(Logging::CAT_ERROR, 1, L" !SOK hr = 0x%X", static_cast<unsigned>(hr))
