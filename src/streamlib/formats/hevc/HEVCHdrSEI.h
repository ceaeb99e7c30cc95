// Supplemental enhancement information (ITU-T H.265 7.3.2.4, Annex D): the first message of a prefix SEI unit,
// when it is a buffering period, picture timing or recovery point.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"

namespace SPL_HEVC
{
constexpr UINT32 kHEVCNalPrefixSEI = 39;
constexpr UINT32 kHEVCNalSuffixSEI = 40;
// The buffering-period entries kept (E.3.2: cpb_cnt_minus1 is at most 31).
constexpr UINT32 kHEVCMaxCpbEntries = 32;
// payloadType when no message was read.
constexpr BYTE kHEVCNoPayloadType = 0xFF;

class HEVCHdrSEI : public HEVCNalUnit
{
public:
    // Valid for a prefix or suffix SEI unit with its start code. Only a prefix unit has its first message
    // read, and only from the unit's own bytes (up to the next start code), as RBSP.
    bool Read(const BYTE* data, UINT32 size, const HEVCHdrSPS& sps);

    // buffering_period (D.2.2). Of the initial delays and offsets the first 32 entries are kept.
    UINT32 bp_seq_parameter_set_id = 0;
    BYTE irap_cpb_params_present_flag = 0;
    UINT32 cpb_delay_offset = 0;
    UINT32 dpb_delay_offset = 0;
    BYTE concatenation_flag = 0;
    UINT32 au_cpb_removal_delay_delta_minus1 = 0;
    UINT32 nal_initial_cpb_removal_delay[kHEVCMaxCpbEntries] = {};
    UINT32 nal_initial_cpb_removal_offset[kHEVCMaxCpbEntries] = {};
    UINT32 nal_initial_alt_cpb_removal_delay[kHEVCMaxCpbEntries] = {};
    UINT32 nal_initial_alt_cpb_removal_offset[kHEVCMaxCpbEntries] = {};
    UINT32 vcl_initial_cpb_removal_delay[kHEVCMaxCpbEntries] = {};
    UINT32 vcl_initial_cpb_removal_offset[kHEVCMaxCpbEntries] = {};
    UINT32 vcl_initial_alt_cpb_removal_delay[kHEVCMaxCpbEntries] = {};
    UINT32 vcl_initial_alt_cpb_removal_offset[kHEVCMaxCpbEntries] = {};
    // The SPS's cpb_cnt_minus1 of sub-layer 0: the entries coded per side are one more.
    BYTE cpb_cnt_minus1 = 0;

    // pic_timing (D.2.3); the per-decoding-unit entries are not read.
    BYTE pic_struct = 0;
    BYTE source_scan_type = 0;
    BYTE duplicate_flag = 0;
    UINT32 au_cpb_removal_delay_minus1 = 0;
    UINT32 pic_dpb_output_delay = 0;
    UINT32 pic_dpb_output_du_delay = 0;
    UINT32 num_decoding_units_minus1 = 0;
    BYTE du_common_cpb_removal_delay_flag = 0;
    UINT32 du_common_cpb_removal_delay_increment_minus1 = 0;
    // Copied from the SPS: what decides which picture-timing fields are coded.
    BYTE frame_field_info_present_flag = 0;
    BYTE CpbDpbDelaysPresentFlag = 0;
    BYTE sub_pic_hrd_params_present_flag = 0;
    BYTE sub_pic_cpb_params_in_pic_timing_sei_flag = 0;

    // recovery_point (D.2.8).
    INT32 recovery_poc_cnt = 0;
    BYTE exact_match_flag = 0;
    BYTE broken_link_flag = 0;

    // The first message's payloadType, kHEVCNoPayloadType when none was read (also for types of 255 and above,
    // which a byte does not hold).
    BYTE payloadType = kHEVCNoPayloadType;

private:
    void ReadBufferingPeriod(SPL::BitstreamReader& br, const HEVCHdrSPS& sps);
    void ReadPicTiming(SPL::BitstreamReader& br, const HEVCHdrSPS& sps);
};
} // namespace SPL_HEVC
