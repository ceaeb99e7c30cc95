#include "containers/ss/SSHdrPack.h"

#include "containers/ps/PSPesPacket.h"

namespace SPL_SS
{
void SSHdrPack::Reset()
{
    BaseHeaderSimple::Reset();
    system_clock_reference = 0;
    mux_rate = 0;
}

bool SSHdrPack::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < SIZE || !IsPackHeader(data))
        return false;
    // The markers that close the clock's three parts; those of the mux rate are not tested.
    if ((data[4] & data[6] & data[8] & 1) == 0)
        return false;
    // The clock has the layout of a PES time stamp.
    system_clock_reference = SPL_PS::PSPesPacket::TimeStamp(data + 4);
    mux_rate = (static_cast<UINT32>(data[9] & 0x7F) << 15) | (static_cast<UINT32>(data[10]) << 7) |
               static_cast<UINT32>(data[11] >> 1);
    m_bValid = 1;
    return true;
}
} // namespace SPL_SS
