// The MPEG-1 pack header (ISO/IEC 11172-1 2.4.3.2).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_SS
{
class SSHdrPack : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 SIZE = 12;

    void Reset() override;
    virtual bool Read(const BYTE* data, UINT32 size);

    // 00 00 01 BA followed by the MPEG-1 pattern '0010'; reads 5 bytes.
    static bool IsPackHeader(const BYTE* data)
    {
        return data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBA && (data[4] & 0xF0) == 0x20;
    }

    ULONGLONG system_clock_reference = 0; // 90 kHz
    UINT32 mux_rate = 0;                  // units of 50 bytes per second
};
} // namespace SPL_SS
