// The NAL unit header shared by every HEVC header record.
#pragma once

#include "platform/Types.h"

namespace SPL_HEVC
{
// ITU-T H.265 7.3.1.2: forbidden_zero_bit, nal_unit_type (6), nuh_layer_id (6), nuh_temporal_id_plus1 (3) in the
// two bytes after the start code. The records are plain: every read clears the valid flag first and sets it last.
class HEVCNalUnit
{
public:
    virtual ~HEVCNalUnit() = default;

    // The start-code length and nal_unit_type of a unit that begins with its start code; the valid flag is not
    // touched. Answers the first byte after the two NAL header bytes, or null without a start code followed by
    // both header bytes, with the forbidden bit set, or with a layer id of 32 or more (the top bit of
    // nuh_layer_id, the lowest bit of the first header byte): only base-layer units are read.
    const BYTE* ReadNalHeader(const BYTE* data, UINT32 size);

    // Table 7-1: the VCL types the library reads as slice segments: TRAIL, TSA, STSA, RADL, RASL (0 to 9) and
    // the IRAP types BLA, IDR and CRA (16 to 21).
    static bool IsSliceType(UINT32 type) { return type <= 9 || (type >= 16 && type <= 21); }
    static bool IsIRAP(UINT32 type) { return type >= 16 && type <= 21; }

    bool IsValid() const { return m_bValid != 0; }

    UINT32 nal_unit_type = 0;
    // 4 for 00 00 00 01, 3 for 00 00 01, 0 when the data does not begin with a start code.
    BYTE m_cbStartCode = 0;
    BYTE m_bValid = 0;
};

// The NAL unit types of the parameter sets (Table 7-1).
constexpr UINT32 kHEVCNalVPS = 32;
constexpr UINT32 kHEVCNalSPS = 33;
constexpr UINT32 kHEVCNalPPS = 34;
} // namespace SPL_HEVC
