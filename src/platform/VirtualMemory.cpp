#include "platform/VirtualMemory.h"
#include "platform/Immortal.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Windows hands out address space in steps of 64 KiB, and callers rely on it: an allocator accepts every
// alignment of which the granularity is a multiple.
constexpr SIZE_T kGranularity = 65536;

// The length of every block handed out, by address: munmap needs it and VirtualFree is given none. Blocks are
// made once per allocator commit, so a map under a lock costs nothing that matters.
std::mutex& BlocksLock()
{
    struct BlocksLockTag;
    return kolbrin::Immortal<std::mutex, BlocksLockTag>();
}

// Never destroyed: a block may be released while the process ends.
std::map<std::uintptr_t, SIZE_T>& Blocks()
{
    struct BlocksTag;
    return kolbrin::Immortal<std::map<std::uintptr_t, SIZE_T>, BlocksTag>();
}

SIZE_T PageSize()
{
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<SIZE_T>(page) : 4096;
}
} // namespace

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    *info = SYSTEM_INFO{};
    info->dwPageSize = static_cast<DWORD>(PageSize());
    info->dwAllocationGranularity = static_cast<DWORD>(kGranularity);
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(kGranularity);
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(UINTPTR_MAX >> 1);
    const unsigned processors = std::thread::hardware_concurrency();
    info->dwNumberOfProcessors = processors == 0 ? 1 : processors;
    info->dwActiveProcessorMask =
        info->dwNumberOfProcessors >= 8 * sizeof(DWORD_PTR) ? ~DWORD_PTR{0}
                                                            : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect)
{
    if (address != nullptr || size == 0 || (allocationType & MEM_COMMIT) == 0 ||
        (allocationType & ~(MEM_COMMIT | MEM_RESERVE)) != 0 || protect != PAGE_READWRITE)
        return nullptr;
    const SIZE_T page = PageSize();
    if (size > SIZE_MAX - kGranularity - page)
        return nullptr;
    const SIZE_T length = (size + page - 1) / page * page;
    // Over-map by the granularity, then give back what lies before the first aligned address and after the block.
    const SIZE_T mapped = length + kGranularity;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kGranularity - 1) / kGranularity * kGranularity;
    const SIZE_T head = aligned - start;
    const SIZE_T tail = mapped - head - length;
    if (head != 0)
        ::munmap(raw, head);
    if (tail != 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    try
    {
        std::lock_guard<std::mutex> lock(BlocksLock());
        Blocks()[aligned] = length;
    }
    catch (...)
    {
        ::munmap(reinterpret_cast<void*>(aligned), length);
        return nullptr;
    }
    return reinterpret_cast<LPVOID>(aligned);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType)
{
    if (address == nullptr || size != 0 || freeType != MEM_RELEASE)
        return FALSE;
    SIZE_T length = 0;
    {
        std::lock_guard<std::mutex> lock(BlocksLock());
        const auto it = Blocks().find(reinterpret_cast<std::uintptr_t>(address));
        if (it == Blocks().end())
            return FALSE;
        length = it->second;
        Blocks().erase(it);
    }
    return ::munmap(address, length) == 0 ? TRUE : FALSE;
}
