/*
 * Checks a section by running its bytes through a 256-entry remainder table built at compile time.
 */
#include "containers/ts/CheckCRC32.h"

#include <array>

namespace SPL_TS
{
namespace
{
constexpr std::array<UINT32, 256> MakeTable()
{
    std::array<UINT32, 256> table{};
    for (UINT32 i = 0; i < 256; ++i)
    {
        // The index starts in the top byte because bits leave from the left: entry 1 shifts seven
        // times, then becomes 0x04C11DB7.
        UINT32 c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<UINT32, 256> kTable = MakeTable();
} // namespace

bool CheckCRC32(const BYTE* data, INT32 length)
{
    if (data == nullptr || length <= 0)
        return false;
    UINT32 crc = 0xFFFFFFFFu;
    for (INT32 i = 0; i < length; ++i)
        crc = (crc << 8) ^ kTable[((crc >> 24) ^ data[i]) & 0xFF];
    return crc == 0;
}
} // namespace SPL_TS
