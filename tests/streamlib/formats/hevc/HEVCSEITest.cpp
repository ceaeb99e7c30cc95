// The SEI record on crafted units: the first message of a prefix unit, read as RBSP within the unit's bytes.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "HEVCTestUnits.h"
#include "streamlib/formats/hevc/HEVCHdrSEI.h"

using namespace hevc_test;
using namespace SPL_HEVC;

namespace
{
// An SPS whose VUI has NAL (and, when asked, VCL) HRD parameters with cpbCntMinus1 + 1 CPB specifications.
HEVCHdrSPS HrdSps(UINT64 cpbCntMinus1, bool vcl = false, bool subPic = false, bool frameFieldInfo = false)
{
    SpsFields written;
    written.vui_parameters.hrd = true;
    written.vui_parameters.frame_field_info_present_flag = frameFieldInfo ? 1 : 0;
    HrdFields& h = written.vui_parameters.hrd_parameters;
    h.vcl = vcl ? 1 : 0;
    h.sub_pic_hrd_params_present_flag = subPic ? 1 : 0;
    h.sub_layers[0].cpb_cnt_minus1 = cpbCntMinus1;
    HEVCHdrSPS sps;
    const Bytes bytes = Sps(written);
    EXPECT_TRUE(ParseSPS(sps, bytes.data(), static_cast<UINT32>(bytes.size())));
    return sps;
}

HEVCHdrSEI ReadSei(const Bytes& unit, const HEVCHdrSPS& sps, bool ok = true)
{
    HEVCHdrSEI sei;
    const Exact exact(unit);
    EXPECT_EQ(sei.Read(exact.data(), exact.size(), sps), ok);
    EXPECT_EQ(sei.IsValid(), ok);
    return sei;
}

Bytes Payload(const std::function<void(RbspWriter&)>& write)
{
    RbspWriter w;
    write(w);
    // payload_bit_equal_to_one and alignment zeros when the payload does not end on a byte.
    return w.Rbsp();
}

// The default HRD lengths: initial delays 20 bits, AU CPB removal delays 9 bits, DPB output delays 7 bits.
TEST(HEVCHdrSEI, ReadsTheBufferingPeriodOfEveryEntryKeepingThirtyTwo)
{
    // 40 NAL and 40 VCL entries: the VCL ones read right only if every NAL entry past 32 was passed over.
    const HEVCHdrSPS sps = HrdSps(39, true);
    ASSERT_EQ(sps.cpb_cnt_minus1[0], 39);
    const Bytes payload = Payload(
        [](RbspWriter& w)
        {
            w.UE(3).U(1, 1).U(300, 9).U(100, 7).U(1, 1).U(299, 9); // irap_cpb_params_present_flag 1
            for (UINT64 side = 0; side < 2; ++side)
                for (UINT64 i = 0; i < 40; ++i)
                    w.U(side * 100000 + i, 20)
                        .U(side * 100000 + 1000 + i, 20)
                        .U(side * 100000 + 2000 + i, 20)
                        .U(side * 100000 + 3000 + i, 20);
            w.Trailing();
        });
    const HEVCHdrSEI sei = ReadSei(Sei({{0, payload}}), sps);
    EXPECT_EQ(sei.payloadType, 0);
    EXPECT_EQ(sei.bp_seq_parameter_set_id, 3u);
    EXPECT_EQ(sei.irap_cpb_params_present_flag, 1);
    EXPECT_EQ(sei.cpb_delay_offset, 300u);
    EXPECT_EQ(sei.dpb_delay_offset, 100u);
    EXPECT_EQ(sei.concatenation_flag, 1);
    EXPECT_EQ(sei.au_cpb_removal_delay_delta_minus1, 299u);
    EXPECT_EQ(sei.cpb_cnt_minus1, 39);
    for (UINT32 i = 0; i < kHEVCMaxCpbEntries; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sei.nal_initial_cpb_removal_delay[i], i);
        EXPECT_EQ(sei.nal_initial_cpb_removal_offset[i], 1000 + i);
        EXPECT_EQ(sei.nal_initial_alt_cpb_removal_delay[i], 2000 + i);
        EXPECT_EQ(sei.nal_initial_alt_cpb_removal_offset[i], 3000 + i);
        EXPECT_EQ(sei.vcl_initial_cpb_removal_delay[i], 100000 + i);
        EXPECT_EQ(sei.vcl_initial_cpb_removal_offset[i], 101000 + i);
        EXPECT_EQ(sei.vcl_initial_alt_cpb_removal_delay[i], 102000 + i);
        EXPECT_EQ(sei.vcl_initial_alt_cpb_removal_offset[i], 103000 + i);
    }

    // The most an SPS stores, 256 entries, in a payload that ends long before them: what is missing reads 0.
    const HEVCHdrSEI many =
        ReadSei(Sei({{0, Payload([](RbspWriter& w) { w.UE(0).U(0, 1).U(0, 1).U(5, 9).U(77, 20).Trailing(); })}}),
                HrdSps(255, true));
    EXPECT_EQ(many.cpb_cnt_minus1, 255);
    EXPECT_EQ(many.au_cpb_removal_delay_delta_minus1, 5u);
    EXPECT_EQ(many.nal_initial_cpb_removal_delay[0], 77u);
    EXPECT_EQ(many.vcl_initial_cpb_removal_delay[31], 0u);
}

TEST(HEVCHdrSEI, ReadsThePayloadAsRbspWithinItsSize)
{
    const HEVCHdrSPS sps = HrdSps(0);
    // Zero delays make 00 00 00 in the payload, which the unit carries as 00 00 03 00: payloadSize counts the
    // RBSP bytes, and the offset after the zeros reads right only with the 03 removed.
    const Bytes zeros =
        Payload([](RbspWriter& w) { w.UE(0).U(0, 1).U(0, 1).U(0, 9).U(0, 20).U(0xABCDE, 20).Trailing(); });
    const Bytes unit = Sei({{0, zeros}});
    ASSERT_GT(unit.size(), 6 + zeros.size() + 2) << "the unit carries emulation-prevention bytes";
    const HEVCHdrSEI bp = ReadSei(unit, sps);
    EXPECT_EQ(bp.payloadType, 0);
    EXPECT_EQ(bp.nal_initial_cpb_removal_delay[0], 0u);
    EXPECT_EQ(bp.nal_initial_cpb_removal_offset[0], 0xABCDEu);

    // A one-byte recovery point whose se(v) runs past its payload: the bits after it read as zeros, not as the
    // next message's bytes.
    const HEVCHdrSEI rp = ReadSei(Sei({{6, {0x01}}, {5, Bytes(16, 0xFF)}}), sps);
    EXPECT_EQ(rp.payloadType, 6);
    EXPECT_EQ(rp.recovery_poc_cnt, 64);
    EXPECT_EQ(rp.exact_match_flag, 0);
    EXPECT_EQ(rp.broken_link_flag, 0);
}

TEST(HEVCHdrSEI, StoresTheFirstMessageOnly)
{
    const HEVCHdrSPS sps = HrdSps(0);
    struct Case
    {
        const char* name;
        Bytes unit;
        bool ok;
        BYTE payloadType;
        INT32 recovery;
    };
    // recovery_poc_cnt -3 (se 00111), exact_match_flag 1, broken_link_flag 1, payload_bit_equal_to_one.
    const Bytes recovery = {0x3F};
    Bytes cutRun = Sei({{0x1FF, recovery}});
    cutRun.resize(6 + 2);
    Bytes forbidden = Sei({{6, recovery}});
    forbidden[4] |= 0x80;
    const std::vector<Case> cases = {
        {"recovery point", Sei({{6, recovery}}), true, 6, -3},
        {"two messages: the first is kept", Sei({{6, recovery}, {1, {0x80}}}), true, 6, -3},
        {"first of another type", Sei({{5, Bytes(16, 0x11)}, {6, recovery}}), true, 5, 0},
        {"type written with a 0xFF run", Sei({{0xFF + 4, Bytes(4, 0x11)}}), true, 0xFF, 0},
        {"structure of pictures (type 128)", Sei({{128, Bytes(3, 0x11)}}), true, 128, 0},
        {"suffix SEI: no message read", Sei({{6, recovery}}, 40), true, 0xFF, 0},
        {"payload larger than the unit", Sei({{6, recovery, 50}}), true, 0xFF, 0},
        {"payloadSize 0", Sei({{6, {}}}), true, 0xFF, 0},
        {"unit ends inside the type run", cutRun, true, 0xFF, 0},
        {"no message", Sei({}), true, 0xFF, 0},
        {"3-byte start code", Sei({{6, recovery}}, 39, 3), true, 6, -3},
        {"not an SEI type", MakeNal(38, {0x80}), false, 0xFF, 0},
        {"forbidden bit", forbidden, false, 0xFF, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HEVCHdrSEI sei = ReadSei(c.unit, sps, c.ok);
        EXPECT_EQ(sei.payloadType, c.payloadType);
        EXPECT_EQ(sei.recovery_poc_cnt, c.recovery);
        if (c.payloadType == 6)
        {
            EXPECT_EQ(sei.exact_match_flag, 1);
            EXPECT_EQ(sei.broken_link_flag, 1);
        }
    }

    // The unit ends at the next start code, however far the data runs on: a payload size that reaches into the
    // next unit reads no message.
    const Bytes next = Sei({{1, Bytes(20, 0x22)}});
    Bytes joined = Sei({{6, recovery, 8}});
    joined.insert(joined.end(), next.begin(), next.end());
    EXPECT_EQ(ReadSei(joined, sps).payloadType, 0xFF);
}

TEST(HEVCHdrSEI, ReadsPictureTimingByTheSpsFlags)
{
    // pic_struct 3, source_scan_type 1, duplicate_flag 1; au_cpb_removal_delay_minus1 (9 bits) 257,
    // pic_dpb_output_delay (7 bits) 99; with sub-picture parameters pic_dpb_output_du_delay (14 bits) 4000,
    // num_decoding_units_minus1 5, du_common_cpb_removal_delay_flag 1 and its increment (12 bits) 2222.
    const Bytes full =
        Payload([](RbspWriter& w)
                { w.U(3, 4).U(1, 2).U(1, 1).U(257, 9).U(99, 7).U(4000, 14).UE(5).U(1, 1).U(2222, 12).Trailing(); });
    const HEVCHdrSEI all = ReadSei(Sei({{1, full}}), HrdSps(0, false, true, true));
    EXPECT_EQ(all.payloadType, 1);
    EXPECT_EQ(all.frame_field_info_present_flag, 1);
    EXPECT_EQ(all.CpbDpbDelaysPresentFlag, 1);
    EXPECT_EQ(all.sub_pic_hrd_params_present_flag, 1);
    EXPECT_EQ(all.sub_pic_cpb_params_in_pic_timing_sei_flag, 1);
    EXPECT_EQ(all.pic_struct, 3);
    EXPECT_EQ(all.source_scan_type, 1);
    EXPECT_EQ(all.duplicate_flag, 1);
    EXPECT_EQ(all.au_cpb_removal_delay_minus1, 257u);
    EXPECT_EQ(all.pic_dpb_output_delay, 99u);
    EXPECT_EQ(all.pic_dpb_output_du_delay, 4000u);
    EXPECT_EQ(all.num_decoding_units_minus1, 5u);
    EXPECT_EQ(all.du_common_cpb_removal_delay_flag, 1);
    EXPECT_EQ(all.du_common_cpb_removal_delay_increment_minus1, 2222u);

    // Without frame-field information the delays come first; without HRD nothing but the flags.
    const HEVCHdrSEI delays =
        ReadSei(Sei({{1, Payload([](RbspWriter& w) { w.U(257, 9).U(99, 7).Trailing(); })}}), HrdSps(0));
    EXPECT_EQ(delays.pic_struct, 0);
    EXPECT_EQ(delays.au_cpb_removal_delay_minus1, 257u);
    EXPECT_EQ(delays.pic_dpb_output_delay, 99u);
    EXPECT_EQ(delays.pic_dpb_output_du_delay, 0u);

    SpsFields plain;
    plain.vui_parameters.frame_field_info_present_flag = 1;
    HEVCHdrSPS noHrd;
    const Bytes spsUnit = Sps(plain);
    ASSERT_TRUE(ParseSPS(noHrd, spsUnit.data(), static_cast<UINT32>(spsUnit.size())));
    const HEVCHdrSEI fields =
        ReadSei(Sei({{1, Payload([](RbspWriter& w) { w.U(11, 4).U(2, 2).U(0, 1).Trailing(); })}}), noHrd);
    EXPECT_EQ(fields.CpbDpbDelaysPresentFlag, 0);
    EXPECT_EQ(fields.pic_struct, 11);
    EXPECT_EQ(fields.source_scan_type, 2);
    EXPECT_EQ(fields.au_cpb_removal_delay_minus1, 0u);
}

// A length_minus1 of 0 codes 1-bit fields; lengths an SPS without HRD parameters does not code are 23 + 1.
TEST(HEVCHdrSEI, TakesDelayLengthsFromTheHrdParameters)
{
    SpsFields oneBit;
    oneBit.vui_parameters.hrd = true;
    oneBit.vui_parameters.hrd_parameters.au_cpb_removal_delay_length_minus1 = 0;
    oneBit.vui_parameters.hrd_parameters.dpb_output_delay_length_minus1 = 0;
    oneBit.vui_parameters.hrd_parameters.initial_cpb_removal_delay_length_minus1 = 0;
    HEVCHdrSPS sps;
    const Bytes spsUnit = Sps(oneBit);
    ASSERT_TRUE(ParseSPS(sps, spsUnit.data(), static_cast<UINT32>(spsUnit.size())));
    // bp_seq_parameter_set_id 1, irap 1, cpb_delay_offset 1, dpb_delay_offset 0, concatenation_flag 1,
    // au_cpb_removal_delay_delta_minus1 1, initial delay 1, offset 0, alternative delay 1, offset 1.
    const HEVCHdrSEI bp = ReadSei(
        Sei({{0, Payload(
                     [](RbspWriter& w) {
                         w.UE(1).U(1, 1).U(1, 1).U(0, 1).U(1, 1).U(1, 1).U(1, 1).U(0, 1).U(1, 1).U(1, 1).Trailing();
                     })}}),
        sps);
    EXPECT_EQ(bp.bp_seq_parameter_set_id, 1u);
    EXPECT_EQ(bp.cpb_delay_offset, 1u);
    EXPECT_EQ(bp.dpb_delay_offset, 0u);
    EXPECT_EQ(bp.concatenation_flag, 1);
    EXPECT_EQ(bp.au_cpb_removal_delay_delta_minus1, 1u);
    EXPECT_EQ(bp.nal_initial_cpb_removal_delay[0], 1u);
    EXPECT_EQ(bp.nal_initial_cpb_removal_offset[0], 0u);
    EXPECT_EQ(bp.nal_initial_alt_cpb_removal_delay[0], 1u);
    EXPECT_EQ(bp.nal_initial_alt_cpb_removal_offset[0], 1u);

    HEVCHdrSPS noHrd;
    const Bytes plain = Sps({});
    ASSERT_TRUE(ParseSPS(noHrd, plain.data(), static_cast<UINT32>(plain.size())));
    const HEVCHdrSEI inferred =
        ReadSei(Sei({{0, Payload([](RbspWriter& w) { w.UE(0).U(0, 1).U(1, 1).U(0xFEDCBA, 24).Trailing(); })}}), noHrd);
    EXPECT_EQ(inferred.concatenation_flag, 1);
    EXPECT_EQ(inferred.au_cpb_removal_delay_delta_minus1, 0xFEDCBAu);
}
} // namespace
