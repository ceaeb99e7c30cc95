/*
 * Reads the first message of a prefix SEI unit and decodes three kinds of it, buffering period,
 * picture timing and recovery point, into the record's fields. Read checks the NAL header, takes
 * the message and hands its payload to the matching branch. Which fields are coded, and how wide
 * they are, depends on the VUI and HRD fields of the SPS passed in, so that SPS must be parsed
 * first and be the one the message refers to. Fields of a kind that was not read keep their
 * earlier values, so payloadType tells which group is current.
 */
#include "streamlib/formats/hevc/HEVCHdrSEI.h"

#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/SEIMessageReader.h"

namespace SPL_HEVC
{
namespace
{
BYTE Bit(SPL::BitstreamReader& br)
{
    return static_cast<BYTE>(br.ReadBit());
}

// E.2.2: the delay lengths are coded in the HRD parameters when NAL or VCL parameters are present; E.3.2:
// otherwise they are inferred to be 23.
bool HasHrdLengths(const HEVCHdrSPS& sps)
{
    return sps.nal_hrd_parameters_present_flag != 0 || sps.vcl_hrd_parameters_present_flag != 0;
}
// Width in bits of a delay field in a buffering period. A stored 15 gives 16 bits. Without NAL or
// VCL parameters the SPS holds 0 for the length, which would read as 1 bit, so the inferred 23 + 1
// = 24 is used instead.
UINT32 HrdLength(const HEVCHdrSPS& sps, BYTE lengthMinus1)
{
    return HasHrdLengths(sps) ? static_cast<UINT32>(lengthMinus1) + 1 : 24;
}
// The HRD flag is coded inside the timing info, and that inside the VUI, so the three flags are
// tested as one chain.
bool HasHrd(const HEVCHdrSPS& sps)
{
    return sps.vui_parameters_present_flag && sps.vui_timing_info_present_flag && sps.vui_hrd_parameters_present_flag;
}
} // namespace

bool HEVCHdrSEI::Read(const BYTE* data, UINT32 size, const HEVCHdrSPS& sps)
{
    // Both are reset before any check, so a record used again for a unit that fails does not show
    // the earlier message as its own.
    m_bValid = 0;
    payloadType = kHEVCNoPayloadType;
    const BYTE* body = ReadNalHeader(data, size);
    if (body == nullptr || (nal_unit_type != kHEVCNalPrefixSEI && nal_unit_type != kHEVCNalSuffixSEI))
        return false;
    m_bValid = 1;
    if (nal_unit_type != kHEVCNalPrefixSEI)
        return true;
    // 7.3.5: the message's type, size and payload lie in the unit, and the payload is read as RBSP.
    SPL_H264::SEIMessageReader messages(body, size - static_cast<UINT32>(body - data), false);
    SPL_H264::SEIMessage message;
    if (!messages.Next(message))
        return true;
    // The limit comes before the cast: type 256 cut to a byte would be 0 and pass for a buffering
    // period. The switch below tests the full value, so it is not misled either.
    if (message.payloadType < kHEVCNoPayloadType)
        payloadType = static_cast<BYTE>(message.payloadType);
    SPL::BitstreamReader br(1);
    br.Init(message.payload, SPL_H264::H264ReaderSize(message.span));
    switch (message.payloadType)
    {
    case 0:
        ReadBufferingPeriod(br, sps);
        break;
    case 1:
        ReadPicTiming(br, sps);
        break;
    case 6:
        recovery_poc_cnt = br.ReadSE();
        exact_match_flag = Bit(br);
        broken_link_flag = Bit(br);
        break;
    default:
        break;
    }
    return true;
}

void HEVCHdrSEI::ReadBufferingPeriod(SPL::BitstreamReader& br, const HEVCHdrSPS& sps)
{
    bp_seq_parameter_set_id = br.ReadUE();
    irap_cpb_params_present_flag = sps.sub_pic_hrd_params_present_flag ? 0 : Bit(br);
    cpb_delay_offset = 0;
    dpb_delay_offset = 0;
    if (irap_cpb_params_present_flag)
    {
        cpb_delay_offset = br.ReadBits(HrdLength(sps, sps.au_cpb_removal_delay_length_minus1));
        dpb_delay_offset = br.ReadBits(HrdLength(sps, sps.dpb_output_delay_length_minus1));
    }
    concatenation_flag = Bit(br);
    au_cpb_removal_delay_delta_minus1 = br.ReadBits(HrdLength(sps, sps.au_cpb_removal_delay_length_minus1));

    cpb_cnt_minus1 = sps.cpb_cnt_minus1[0];
    const UINT32 entries = static_cast<UINT32>(cpb_cnt_minus1) + 1;
    const UINT32 length = HrdLength(sps, sps.initial_cpb_removal_delay_length_minus1);
    // Sub-picture parameters bring the alternative pair by themselves, even though
    // irap_cpb_params_present_flag is then 0 and was not coded.
    const bool alternative = sps.sub_pic_hrd_params_present_flag || irap_cpb_params_present_flag;
    struct Side
    {
        bool present;
        UINT32* delay;
        UINT32* offset;
        UINT32* altDelay;
        UINT32* altOffset;
    };
    const Side sides[2] = {
        {HasHrd(sps) && sps.nal_hrd_parameters_present_flag, nal_initial_cpb_removal_delay,
         nal_initial_cpb_removal_offset, nal_initial_alt_cpb_removal_delay, nal_initial_alt_cpb_removal_offset},
        {HasHrd(sps) && sps.vcl_hrd_parameters_present_flag, vcl_initial_cpb_removal_delay,
         vcl_initial_cpb_removal_offset, vcl_initial_alt_cpb_removal_delay, vcl_initial_alt_cpb_removal_offset},
    };
    for (const Side& side : sides)
    {
        if (!side.present)
            continue;
        // The SPS stores up to 256 entries; those past the arrays are read for the position but not kept.
        for (UINT32 i = 0; i < entries; ++i)
        {
            // Zeroed for each entry, so an entry without alternative values stores 0 there and not
            // what an earlier message left.
            UINT32 values[4] = {};
            values[0] = br.ReadBits(length);
            values[1] = br.ReadBits(length);
            if (alternative)
            {
                values[2] = br.ReadBits(length);
                values[3] = br.ReadBits(length);
            }
            // With cpb_cnt_minus1 40, entries 0 to 31 are stored and 32 to 40 only consumed;
            // stopping early would start the VCL side at the wrong bit.
            if (i >= kHEVCMaxCpbEntries)
                continue;
            side.delay[i] = values[0];
            side.offset[i] = values[1];
            side.altDelay[i] = values[2];
            side.altOffset[i] = values[3];
        }
    }
}

void HEVCHdrSEI::ReadPicTiming(SPL::BitstreamReader& br, const HEVCHdrSPS& sps)
{
    frame_field_info_present_flag = sps.vui_parameters_present_flag ? sps.frame_field_info_present_flag : 0;
    CpbDpbDelaysPresentFlag = HasHrd(sps) && HasHrdLengths(sps) ? 1 : 0;
    sub_pic_hrd_params_present_flag = sps.sub_pic_hrd_params_present_flag;
    sub_pic_cpb_params_in_pic_timing_sei_flag = sps.sub_pic_cpb_params_in_pic_timing_sei_flag;
    // Cleared first, because the optional parts below may be absent while the record still holds
    // an earlier message.
    pic_struct = 0;
    source_scan_type = 0;
    duplicate_flag = 0;
    au_cpb_removal_delay_minus1 = 0;
    pic_dpb_output_delay = 0;
    pic_dpb_output_du_delay = 0;
    num_decoding_units_minus1 = 0;
    du_common_cpb_removal_delay_flag = 0;
    du_common_cpb_removal_delay_increment_minus1 = 0;
    if (frame_field_info_present_flag)
    {
        pic_struct = static_cast<BYTE>(br.ReadBits(4));
        source_scan_type = static_cast<BYTE>(br.ReadBits(2));
        duplicate_flag = Bit(br);
    }
    if (!CpbDpbDelaysPresentFlag)
        return;
    // CpbDpbDelaysPresentFlag already implies NAL or VCL parameters, so the lengths here are coded
    // ones and the inferred 24 of HrdLength cannot apply.
    au_cpb_removal_delay_minus1 = br.ReadBits(sps.au_cpb_removal_delay_length_minus1 + 1u);
    pic_dpb_output_delay = br.ReadBits(sps.dpb_output_delay_length_minus1 + 1u);
    if (sub_pic_hrd_params_present_flag)
        pic_dpb_output_du_delay = br.ReadBits(sps.dpb_output_delay_du_length_minus1 + 1u);
    if (sub_pic_hrd_params_present_flag && sub_pic_cpb_params_in_pic_timing_sei_flag)
    {
        num_decoding_units_minus1 = br.ReadUE();
        du_common_cpb_removal_delay_flag = Bit(br);
        if (du_common_cpb_removal_delay_flag)
            du_common_cpb_removal_delay_increment_minus1 =
                br.ReadBits(sps.du_cpb_removal_delay_increment_length_minus1 + 1u);
    }
}
} // namespace SPL_HEVC
