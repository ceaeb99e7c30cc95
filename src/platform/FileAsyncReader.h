// The file source: IAsyncReader over a file on disk, also over one that another process is still writing.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/AsyncReaderBase.h"

namespace kolbrin
{
class FileAsyncReader final : public AsyncReaderBase
{
public:
    struct Options
    {
        // The file is still being written: every Length call takes its length anew and answers VFW_S_ESTIMATED
        // until growth ends, which is what keeps a reader of the source reading past the length it last saw.
        bool bGrowing = false;
        // Growth also ends by itself once the length stayed the same for this long, in milliseconds (0: only
        // EndGrowing ends it). A recorder that stops writing does not say so; a quiet file is taken as finished.
        DWORD dwQuietMs = 0;
    };

    // Opens the file for reading; the reader answered holds one reference for the caller.
    static HRESULT Open(const wchar_t* path, const Options& options, FileAsyncReader** out);
    static HRESULT Open(const wchar_t* path, FileAsyncReader** out) { return Open(path, Options{}, out); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // The counted read under SyncRead and SyncReadAligned: what lies below the readable end (the final length, or
    // while the file grows whatever it holds now). Position and length at least 0, the buffer valid.
    HRESULT ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead) override;
    // Fixed: S_OK with total = available = the final length. Growing: VFW_S_ESTIMATED with total = available =
    // the file's length now.
    HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

    // The writer is done: the file's length now is final.
    void EndGrowing();
    bool IsGrowing() const;
    const std::wstring& GetFileName() const { return m_strFileName; }

private:
    FileAsyncReader(int fd, const wchar_t* path, const Options& options, LONGLONG length);
    ~FileAsyncReader();

    // The file's length now; the last one seen when it cannot be had.
    LONGLONG CurrentLength();
    // Under the lock: ends growth after a quiet period.
    void CheckQuietLocked(LONGLONG length);

    std::atomic<ULONG> m_cRef{1};
    const int m_fd;
    const std::wstring m_strFileName;
    const DWORD m_dwQuietMs;

    mutable std::mutex m_Lock;
    bool m_bGrowing;
    LONGLONG m_llLength; // final once growth ended, else the last length seen
    std::chrono::steady_clock::time_point m_tLastChange;
};
} // namespace kolbrin
