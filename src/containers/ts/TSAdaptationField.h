// The adaptation field of a transport packet (ISO/IEC 13818-1 2.4.3.4), read from its length byte on.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_TS
{
class TSAdaptationField : public SPL::BaseHeaderSimple
{
public:
    enum : BYTE
    {
        DISCONTINUITY_INDICATOR = 0x80,
        RANDOM_ACCESS_INDICATOR = 0x40,
        ELEMENTARY_STREAM_PRIORITY_INDICATOR = 0x20,
        PCR_FLAG = 0x10,
        OPCR_FLAG = 0x08,
        SPLICING_POINT_FLAG = 0x04,
        TRANSPORT_PRIVATE_DATA_FLAG = 0x02,
        ADAPTATION_FIELD_EXTENSION_FLAG = 0x01,
    };
    // With payload the field takes at most 183 bytes after its length byte (ISO/IEC 13818-1 2.4.3.5).
    static constexpr BYTE kMaxLength = 183;

    // Clears the valid flag, the length and the flags; PCR and OPCR keep their last values and count only while
    // their flag is set.
    void Reset() override;
    // data points at adaptation_field_length. Only the bytes within that length are read: a field that does not
    // fit there, and every field after it, is dropped from the flags and not read.
    virtual bool Read(const BYTE* data, UINT32 size);

    bool HasPCR() const { return IsValid() && (flags & PCR_FLAG) != 0; }
    bool HasOPCR() const { return IsValid() && (flags & OPCR_FLAG) != 0; }

    BYTE splice_countdown = 0;
    BYTE adaptation_field_extension_length = 0;
    BYTE ltw_flag = 0;
    BYTE piecewise_rate_flag = 0;
    BYTE seamless_splice_flag = 0;
    BYTE ltw_valid_flag = 0;
    WORD ltw_offset = 0;
    BYTE splice_type = 0;
    BYTE adaptation_field_length = 0;
    BYTE flags = 0;
    // 27 MHz units: program_clock_reference_base x 300 + program_clock_reference_extension.
    UINT64 PCR = 0;
    UINT64 OPCR = 0;

private:
    // The fields after the flags byte, within end bytes from the length byte; false only for a marker bit of
    // DTS_next_AU that is not set.
    bool ReadFields(const BYTE* data, UINT32 end);
};
} // namespace SPL_TS
