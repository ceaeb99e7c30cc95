#include "containers/ps/PSPackHeader.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_PS
{
void PSPackHeader::Reset()
{
    BaseHeaderSimple::Reset();
    system_clock_reference_base = 0;
    system_clock_reference_extension = 0;
    program_mux_rate = 0;
}

// Gathers the clock and rate in locals and stores them only after the last marker test, so a
// refused header leaves these fields zero.
bool PSPackHeader::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < SIZE || !IsPackHeader(data))
        return false;
    SPL::BitstreamReader br;
    // The 9 bytes after the start code are exactly the 72 bits consumed below.
    br.Init(data + 4, SIZE - 4);
    if (br.ReadBits(2) != 1)
        return false;
    // The 33-bit base comes in parts of 3, 15 and 15 bits. Widening before the shift keeps bit 32:
    // a first part of 4 is 4294967296.
    ULONGLONG scr = static_cast<ULONGLONG>(br.ReadBits(3)) << 30;
    if (br.ReadBit() != 1)
        return false;
    scr |= static_cast<ULONGLONG>(br.ReadBits(15)) << 15;
    if (br.ReadBit() != 1)
        return false;
    scr |= br.ReadBits(15);
    // Not tested: a pack whose marker here is cleared still carries a usable clock.
    br.SkipBits(1);
    const UINT32 extension = br.ReadBits(9);
    if (br.ReadBit() != 1)
        return false;
    const UINT32 muxRate = br.ReadBits(22);
    if (br.ReadBits(2) != 3)
        return false;
    system_clock_reference_base = scr;
    system_clock_reference_extension = static_cast<UINT16>(extension);
    program_mux_rate = muxRate;
    m_bValid = 1;
    return true;
}
} // namespace SPL_PS
