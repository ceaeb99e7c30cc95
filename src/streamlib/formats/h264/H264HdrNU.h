// The NAL unit header shared by every H.264 header record.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_H264
{
// ITU-T H.264 7.3.1: forbidden_zero_bit, nal_ref_idc, nal_unit_type in the byte after the start code.
class H264HdrNU : public SPL::BaseHeaderSimple
{
public:
    // A unit that begins with its start code; valid for nal_unit_type 1 to 21 with the forbidden bit 0.
    virtual bool Read(const BYTE* data, UINT32 size);

    // Start-code length, nal_ref_idc and nal_unit_type without touching the valid flag or testing the forbidden
    // bit. Fails without a start code followed by a header byte; with a non-zero expected type, answers whether
    // nal_unit_type is that type.
    bool ReadNalHeader(const BYTE* data, UINT32 size, BYTE expectedType);

    // The forbidden_zero_bit of the header byte after the start code read last by ReadNalHeader.
    static bool IsForbiddenBitSet(BYTE header) { return (header & 0x80) != 0; }

    // 4 for 00 00 00 01, 3 for 00 00 01, 0 when the data does not begin with a start code.
    BYTE m_cbStartCode = 0;
    BYTE nal_ref_idc = 0;
    BYTE nal_unit_type = 0;

protected:
    // ReadNalHeader with the expected type and the forbidden bit 0: the start of every typed Read.
    bool ReadTypedNalHeader(const BYTE* data, UINT32 size, BYTE expectedType)
    {
        return ReadNalHeader(data, size, expectedType) && !IsForbiddenBitSet(data[m_cbStartCode]);
    }
    // For a NAL unit without start code: nal_unit_type from its first byte, which must be the expected type
    // with the forbidden bit 0; the reader is opened on the rest with emulation-prevention removal.
    bool OpenNalUnit(const BYTE* nal, UINT32 size, BYTE expectedType, SPL::BitstreamReader& br);

    // For a NAL unit without start code: start-code length 0, nal_ref_idc and nal_unit_type from its first byte;
    // fails on an empty unit or the forbidden bit.
    bool ReadNalUnitHeader(const BYTE* nal, UINT32 size)
    {
        if (nal == nullptr || size < 1)
            return false;
        m_cbStartCode = 0;
        SetNalHeader(nal[0]);
        return !IsForbiddenBitSet(nal[0]);
    }

    // nal_ref_idc and nal_unit_type from a header byte.
    void SetNalHeader(BYTE header)
    {
        nal_ref_idc = static_cast<BYTE>((header >> 5) & 0x03);
        nal_unit_type = static_cast<BYTE>(header & 0x1F);
    }
};

// The length of the start code at data (4 or 3) when a NAL header byte follows it, else 0.
inline BYTE H264StartCodeLength(const BYTE* data, UINT32 size)
{
    if (data == nullptr || size < 4 || data[0] != 0 || data[1] != 0)
        return 0;
    if (data[2] == 1)
        return 3;
    if (size >= 5 && data[2] == 0 && data[3] == 1)
        return 4;
    return 0;
}

// The bit reader takes a signed size: a unit longer than 2 GiB is read as its first 2 GiB.
inline INT32 H264ReaderSize(UINT32 size) { return static_cast<INT32>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size); }
} // namespace SPL_H264
