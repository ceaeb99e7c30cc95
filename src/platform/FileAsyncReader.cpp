/*
 * Serves positioned reads and length queries from one descriptor, which is opened read-only and
 * closed when the last reference goes. The mutex guards the growing flag, the last length seen and
 * the time it changed, while the system calls run outside it. As long as the file grows, a read
 * measures it anew, and Length also runs the quiet check. Once that check or EndGrowing has ended
 * growth, the stored length stays fixed and bounds the reads.
 */
#include "platform/FileAsyncReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Format.h"
#include "platform/Win32Error.h"

namespace kolbrin
{
HRESULT FileAsyncReader::Open(const wchar_t* path, const Options& options, FileAsyncReader** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (path == nullptr || *path == L'\0')
        return E_INVALIDARG;
    const std::string name = WideToUtf8(path);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return HResultFromErrno(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return HResultFromErrno(error);
    }
    // Positioned reads need a regular file; a directory is refused as Windows refuses to open one as a file.
    if (!S_ISREG(st.st_mode))
    {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : E_FAIL;
    }
    *out = new FileAsyncReader(fd, path, options, static_cast<LONGLONG>(st.st_size));
    return S_OK;
}

FileAsyncReader::FileAsyncReader(int fd, const wchar_t* path, const Options& options, LONGLONG length)
    : m_fd(fd), m_strFileName(path), m_dwQuietMs(options.dwQuietMs), m_bGrowing(options.bGrowing), m_llLength(length),
      m_tLastChange(std::chrono::steady_clock::now())
{
}

FileAsyncReader::~FileAsyncReader()
{
    ::close(m_fd);
}

HRESULT FileAsyncReader::QueryInterface(REFIID riid, void** ppv)
{
    return QueryOneInterface<IAsyncReader>(this, IID_IAsyncReader, riid, ppv);
}

ULONG FileAsyncReader::AddRef()
{
    return m_cRef.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG FileAsyncReader::Release()
{
    // The count is kept in a local because the object may be gone after the decrement.
    // Acquire-release order lets the deleting thread see what other threads wrote before they let
    // go.
    const ULONG count = m_cRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

// Call it without the lock: the fallback takes m_Lock, which is not recursive.
LONGLONG FileAsyncReader::CurrentLength()
{
    struct stat st;
    if (::fstat(m_fd, &st) == 0)
        return static_cast<LONGLONG>(st.st_size);
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_llLength;
}

void FileAsyncReader::CheckQuietLocked(LONGLONG length)
{
    const auto now = std::chrono::steady_clock::now();
    if (length != m_llLength)
    {
        m_llLength = length;
        m_tLastChange = now;
        return;
    }
    // Quiet time runs from the call that noticed the last change, and it is tested only when
    // Length is called. The stored length equals the measured one here, so it becomes the final
    // length.
    if (m_dwQuietMs != 0 && now - m_tLastChange >= std::chrono::milliseconds(m_dwQuietMs))
        m_bGrowing = false;
}

HRESULT FileAsyncReader::ReadAt(LONGLONG llPosition, LONG lLength, BYTE* pBuffer, LONG* pcbRead)
{
    *pcbRead = 0;
    bool growing;
    LONGLONG end;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        growing = m_bGrowing;
        end = m_llLength;
    }
    if (growing)
        end = CurrentLength();

    // Below the readable end only, so that a reader never sees more than the final length promised.
    LONGLONG wanted = 0;
    // With the end at 1000, a read of 200 bytes at 900 wants 100. At or past the end it wants none
    // and succeeds with a count of 0.
    if (llPosition < end)
        wanted = end - llPosition < lLength ? end - llPosition : lLength;

    LONGLONG done = 0;
    while (done < wanted)
    {
        const ssize_t n =
            ::pread(m_fd, pBuffer + done, static_cast<size_t>(wanted - done), static_cast<off_t>(llPosition + done));
        // An interrupted read is tried again; another error leaves the count at 0, even if earlier
        // rounds moved bytes.
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return HResultFromErrno(errno);
        }
        if (n == 0)
            break; // the file is shorter than it was: what is there has been read
        done += n;
    }
    *pcbRead = static_cast<LONG>(done);
    return S_OK;
}

HRESULT FileAsyncReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable)
{
    if (pTotal == nullptr || pAvailable == nullptr)
        return E_POINTER;
    // The file's length is taken outside the lock, so that readers never wait on the file system for each other.
    const LONGLONG now = IsGrowing() ? CurrentLength() : 0;
    bool growing;
    LONGLONG length;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Growth never restarts, so a flag still set here was also set at the first test, and now
        // is a measured length rather than the 0.
        if (m_bGrowing)
            CheckQuietLocked(now);
        growing = m_bGrowing;
        length = m_llLength;
    }
    *pTotal = length;
    *pAvailable = length;
    return growing ? VFW_S_ESTIMATED : S_OK;
}

void FileAsyncReader::EndGrowing()
{
    const LONGLONG now = CurrentLength();
    std::lock_guard<std::mutex> lock(m_Lock);
    // A later call must not replace a length already given out as final.
    if (!m_bGrowing)
        return;
    m_bGrowing = false;
    m_llLength = now;
}

bool FileAsyncReader::IsGrowing() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_bGrowing;
}
} // namespace kolbrin
