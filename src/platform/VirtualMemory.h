// Win32 virtual memory over mmap: VirtualAlloc commits zero-filled read-write pages at an address that is a
// multiple of the allocation granularity (65536, as on Windows), VirtualFree releases such a block whole, and
// GetSystemInfo reports the page size, the granularity and the processor count.
#pragma once

#include "platform/Types.h"

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_READWRITE = 0x04;

struct SYSTEM_INFO
{
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

void GetSystemInfo(SYSTEM_INFO* info);

// Only what the allocators need: a new block (address null) committed (MEM_COMMIT, with or without MEM_RESERVE)
// read-write. Anything else, a size of 0 or no memory answers null.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// Releases a whole block VirtualAlloc made (size 0, MEM_RELEASE); FALSE for anything else.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
