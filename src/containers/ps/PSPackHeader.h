// The MPEG-2 pack header (ISO/IEC 13818-1 2.5.3.3).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_PS
{
class PSPackHeader : public SPL::BaseHeaderSimple
{
public:
    // Start code and the fields through the markers after program_mux_rate; the stuffing is not read.
    static constexpr UINT32 SIZE = 13;

    void Reset() override;
    virtual bool Read(const BYTE* data, UINT32 size);

    // 00 00 01 BA followed by the MPEG-2 pattern '01'; reads 5 bytes.
    static bool IsPackHeader(const BYTE* data)
    {
        return data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xBA && (data[4] & 0xC0) == 0x40;
    }

    ULONGLONG system_clock_reference_base = 0; // 90 kHz
    UINT16 system_clock_reference_extension = 0;
    UINT32 program_mux_rate = 0; // units of 50 bytes per second
};
} // namespace SPL_PS
