/*
 * Checks how an H.264 SEI unit is split into messages and how a message's payload lands in
 * H264HdrSEI. A test typically builds payload bits with Payload, puts type and size in front with
 * Message, wraps the result into a NAL unit with SeiUnit and hands it to Read, often with an SPS
 * made by ReadSps. The SPS matters because its HRD lengths and presence flags decide how timing
 * payloads are cut into fields. Two results are kept apart: the type bit says that a message was
 * met, the record's own valid flag says that its content was stored.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264HdrSEI.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
// One SEI message: payloadType and payloadSize coded as the syntax wants, then the payload as given.
void Message(Bytes& rbsp, UINT32 type, const Bytes& payload)
{
    // Each 0xFF byte stands for 255 and the first byte below 255 ends the run, so type 300 becomes
    // 0xFF, 0x2D (255 + 45).
    for (UINT32 t = type; t >= 255; t -= 255)
        rbsp.push_back(0xFF);
    rbsp.push_back(static_cast<BYTE>(type % 255));
    // The size is coded like the type. An exact multiple still needs a closing byte: 255 would be
    // 0xFF, 0x00, and an empty payload is a single 0x00.
    for (size_t n = payload.size(); n >= 255; n -= 255)
        rbsp.push_back(0xFF);
    rbsp.push_back(static_cast<BYTE>(payload.size() % 255));
    // The size above counts these bytes as they are here, before the NAL writer adds
    // emulation-prevention bytes; the escape cases further down depend on that.
    rbsp.insert(rbsp.end(), payload.begin(), payload.end());
}

// Runs the callback on a fresh bit writer, so every payload starts on a byte boundary, as an SEI
// message must. The callback decides whether Trailing is written; leaving it out gives a payload
// that simply stops.
Bytes Payload(const std::function<void(RbspWriter&)>& write)
{
    RbspWriter w;
    write(w);
    // sei_payload's bit_equal_to_one and zeros when the message does not end on a byte.
    Bytes bytes = w.Rbsp();
    return bytes;
}

// Wraps finished messages as NAL type 6 with nal_ref_idc 0. Messages are whole bytes, so the
// rbsp_trailing_bits are exactly 0x80; trailing = false leaves that byte out to see whether the
// last message is still found.
Bytes SeiUnit(const Bytes& messages, bool trailing = true)
{
    Bytes rbsp = messages;
    if (trailing)
        rbsp.push_back(0x80);
    return MakeNal(0, 6, rbsp);
}

// Goes through the real SPS parser, so the SEI tests use the same lengths and flags as a stream
// would give. The check is EXPECT because a gtest ASSERT cannot be used in a function that returns
// a value; after a failure the caller goes on with an SPS that is not valid.
H264HdrSeqParSet ReadSps(const SpsFields& fields)
{
    const Bytes unit = Sps(fields);
    H264HdrSeqParSet sps;
    EXPECT_TRUE(sps.Read(unit.data(), static_cast<UINT32>(unit.size())));
    return sps;
}

// An SPS whose VUI holds timing and a NAL HRD with two CPBs (cpb_cnt_minus1 is 1). picStruct
// decides whether picture timing carries pic_struct and clock timestamps, and timeOffsetLength is
// the bit width of time_offset, where 0 means the field is absent. The delay widths stay at the
// defaults of the unit writer, and the payloads below must be written with those same widths.
SpsFields HrdSps(BYTE picStruct, UINT32 timeOffsetLength = 0)
{
    SpsFields s;
    s.vui = true;
    s.timing = true;
    s.nal_hrd = true;
    s.hrd.cpb_cnt_minus1 = 1;
    s.hrd.time_offset_length = timeOffsetLength;
    s.pic_struct_present_flag = picStruct;
    return s;
}

TEST(H264HdrSEI, PictureTiming)
{
    // pic_struct 5 (top, bottom, top repeated): three clock timestamps, factor 1.5.
    const H264HdrSeqParSet sps = ReadSps(HrdSps(1, 10));
    Bytes msgs;
    Message(msgs, 1,
            Payload(
                [](RbspWriter& w)
                {
                    // cpb_removal_delay in 10 bits, dpb_output_delay in 7 bits, then pic_struct in
                    // 4. The first two widths come from the HRD; a different width there would
                    // shift every field after them.
                    w.U(7, 10).U(3, 7).U(5, 4);
                    // a full timestamp
                    w.U(1, 1).U(1, 2).U(0, 1).U(4, 5).U(1, 1).U(0, 1).U(1, 1).U(24, 8).U(59, 6).U(30, 6).U(2, 5).U(1000,
                                                                                                                   10);
                    // no timestamp
                    w.U(0, 1);
                    // seconds and minutes only
                    w.U(1, 1).U(0, 2).U(1, 1).U(0, 5).U(0, 1).U(0, 1).U(0, 1).U(3, 8).U(1, 1).U(12, 6).U(1, 1).U(45, 6);
                    // hours_flag 0 means that no hours follow, but time_offset still does: its
                    // presence hangs on the HRD length and not on the flags before it.
                    w.U(0, 1).U(0x3FF, 10).U(1, 1).Trailing();
                }));
    const Exact unit(SeiUnit(msgs));
    H264HdrSEI sei;
    ASSERT_TRUE(sei.Read(unit.data(), unit.size(), sps));
    EXPECT_TRUE(sei.IsValid());
    EXPECT_TRUE(sei.HasPayloadType(1));
    EXPECT_FALSE(sei.HasPayloadType(0));
    const H264SEIPicTiming& pt = sei.m_PicTiming;
    ASSERT_TRUE(pt.m_bValid);
    EXPECT_EQ(pt.pic_struct_present_flag, 1);
    EXPECT_EQ(pt.cpb_removal_delay, 7u);
    EXPECT_EQ(pt.dpb_output_delay, 3u);
    EXPECT_EQ(pt.pic_struct, 5);
    EXPECT_EQ(pt.NumClockTS, 3);
    // Top, bottom and top again are three fields, and two fields make a frame, hence 3 / 2 = 1.5.
    EXPECT_FLOAT_EQ(pt.m_fFrameCountFactor, 1.5f);
    EXPECT_EQ(pt.m_ClockTS[0].clock_timestamp_flag, 1);
    EXPECT_EQ(pt.m_ClockTS[0].ct_type, 1);
    EXPECT_EQ(pt.m_ClockTS[0].counting_type, 4);
    EXPECT_EQ(pt.m_ClockTS[0].full_timestamp_flag, 1);
    EXPECT_EQ(pt.m_ClockTS[0].cnt_dropped_flag, 1);
    EXPECT_EQ(pt.m_ClockTS[0].n_frames, 24);
    EXPECT_EQ(pt.m_ClockTS[0].seconds_value, 59);
    EXPECT_EQ(pt.m_ClockTS[0].minutes_value, 30);
    EXPECT_EQ(pt.m_ClockTS[0].hours_value, 2);
    EXPECT_EQ(pt.m_ClockTS[0].time_offset, 1000u);
    // A missing timestamp costs one bit but keeps its index, so the third one is found in
    // m_ClockTS[2] and not moved up to [1].
    EXPECT_EQ(pt.m_ClockTS[1].clock_timestamp_flag, 0);
    EXPECT_EQ(pt.m_ClockTS[2].n_frames, 3);
    EXPECT_EQ(pt.m_ClockTS[2].seconds_flag, 1);
    EXPECT_EQ(pt.m_ClockTS[2].seconds_value, 12);
    EXPECT_EQ(pt.m_ClockTS[2].minutes_flag, 1);
    EXPECT_EQ(pt.m_ClockTS[2].minutes_value, 45);
    EXPECT_EQ(pt.m_ClockTS[2].hours_flag, 0);
    // All ten bits are set and come back as 1023: the field is stored as raw bits and not
    // sign-extended to -1. The same holds for the 1000 above.
    EXPECT_EQ(pt.m_ClockTS[2].time_offset, 0x3FFu);

    // pic_struct 4 and 8; an SPS without pic_struct_present_flag gives pic_struct 0 and factor 1.0.
    struct Case
    {
        BYTE picStructPresent;
        UINT32 picStruct;
        // The value expected after reading, while picStruct is the value written. They differ in
        // the last case, where 5 is in the bits but the SPS says that no pic_struct is coded, so 0
        // is reported.
        INT32 pic_struct;
        INT32 clocks;
        float factor;
    };
    // Value 4 is two fields, so one frame with two timestamps; 8 is a frame shown three times. 12
    // has no meaning in the standard: it is kept as read, with no timestamps and the neutral
    // factor 1.0, and the record still counts as valid.
    for (const Case& c :
         {Case{1, 4, 4, 2, 1.0f}, Case{1, 8, 8, 3, 3.0f}, Case{1, 12, 12, 0, 1.0f}, Case{0, 5, 0, 0, 1.0f}})
    {
        SCOPED_TRACE(c.picStruct);
        const H264HdrSeqParSet s = ReadSps(HrdSps(c.picStructPresent));
        Bytes m;
        // Three zero bits serve as clock_timestamp_flag for the largest case; cases with fewer
        // clocks leave the rest unread, which must not spoil the result.
        Message(m, 1, Payload([&](RbspWriter& w) { w.U(1, 10).U(1, 7).U(c.picStruct, 4).U(0, 3).Trailing(); }));
        const Exact u(SeiUnit(m));
        H264HdrSEI x;
        ASSERT_TRUE(x.Read(u.data(), u.size(), s));
        EXPECT_EQ(x.m_PicTiming.pic_struct, c.pic_struct);
        EXPECT_EQ(x.m_PicTiming.NumClockTS, c.clocks);
        EXPECT_FLOAT_EQ(x.m_PicTiming.m_fFrameCountFactor, c.factor);
        EXPECT_TRUE(x.m_PicTiming.m_bValid);
    }

    // Without a valid SPS the message is met but nothing is stored.
    H264HdrSEI none;
    // A default-constructed SPS is not valid, so the delay widths are unknown and the payload
    // cannot be cut into fields. Read still succeeds because the message itself was met.
    ASSERT_TRUE(none.Read(unit.data(), unit.size(), H264HdrSeqParSet()));
    EXPECT_TRUE(none.HasPayloadType(1));
    EXPECT_FALSE(none.m_PicTiming.m_bValid);
    // -1 means that no pic_struct was ever read, which keeps it apart from the 0 reported for an
    // SPS without pic_struct_present_flag.
    EXPECT_EQ(none.m_PicTiming.pic_struct, -1);
}

TEST(H264HdrSEI, BufferingPeriod)
{
    // The initial delays do not depend on pic_struct_present_flag, so the flag is 0 here.
    const H264HdrSeqParSet sps = ReadSps(HrdSps(0));
    Bytes msgs;
    // Two CPBs, 24-bit delays.
    Message(msgs, 0,
            Payload([](RbspWriter& w) { w.UE(0).U(90000, 24).U(100, 24).U(45000, 24).U(200, 24).U(1, 1).Trailing(); }));
    const Exact unit(SeiUnit(msgs));
    H264HdrSEI sei;
    ASSERT_TRUE(sei.Read(unit.data(), unit.size(), sps));
    const H264SEIBufferingPeriod& bp = sei.m_BufferingPeriod;
    ASSERT_TRUE(bp.m_bValid);
    // One delay and offset pair is read per CPB, so two for the NAL HRD. The SPS has no VCL HRD,
    // so that count stays 0 and no bits are taken for it.
    EXPECT_EQ(bp.m_iNalCount, 2);
    EXPECT_EQ(bp.m_iVclCount, 0);
    EXPECT_EQ(bp.nal_initial_cpb_removal_delay[0], 90000u);
    EXPECT_EQ(bp.nal_initial_cpb_removal_delay_offset[0], 100u);
    EXPECT_EQ(bp.nal_initial_cpb_removal_delay[1], 45000u);
    EXPECT_EQ(bp.nal_initial_cpb_removal_delay_offset[1], 200u);

    // A message that lacks data is dropped without storing; the next message of the SEI is still read.
    Bytes shortMsgs;
    // This holds 1 + 24 + 16 = 41 bits, while two CPBs need 1 + 4 x 24 = 97. The first delay is
    // complete, yet a record cut short must not be marked valid.
    Message(shortMsgs, 0, Payload([](RbspWriter& w) { w.UE(0).U(90000, 24).U(100, 16); }));
    // The size of the short message is right for the bytes it has, so the reader can step over it.
    // These bits are recovery_frame_cnt 3, exact match, no broken link, and slice group value 2.
    Message(shortMsgs, 6, Payload([](RbspWriter& w) { w.UE(3).U(1, 1).U(0, 1).U(2, 2).Trailing(); }));
    const Exact shortUnit(SeiUnit(shortMsgs));
    H264HdrSEI cut;
    ASSERT_TRUE(cut.Read(shortUnit.data(), shortUnit.size(), sps));
    EXPECT_TRUE(cut.HasPayloadType(0));
    EXPECT_FALSE(cut.m_BufferingPeriod.m_bValid);
    EXPECT_TRUE(cut.HasPayloadType(6));
    EXPECT_EQ(cut.m_RecoveryPoint.recovery_frame_cnt, 3u);
    EXPECT_EQ(cut.m_RecoveryPoint.exact_match_flag, 1);
    EXPECT_EQ(cut.m_RecoveryPoint.changing_slice_group_idc, 2);

    // An SPS without VUI stores nothing.
    H264HdrSEI noVui;
    ASSERT_TRUE(noVui.Read(unit.data(), unit.size(), ReadSps(SpsFields())));
    EXPECT_FALSE(noVui.m_BufferingPeriod.m_bValid);
}

// One SEI carries twelve messages of different types. Since each one is found by stepping over the
// size of those before it, a parser that takes a wrong length for one payload also loses the
// messages after it.
TEST(H264HdrSEI, OtherMessages)
{
    const H264HdrSeqParSet sps = ReadSps(SpsFields());
    Bytes msgs;
    // Two rectangles, each in the order left, right, top, bottom. The checks below take the last
    // offset of the first and the first and last of the second, so a slip by one field shows up.
    Message(msgs, 2,
            Payload([](RbspWriter& w)
                    { w.UE(4).U(0, 1).UE(1).SE(-10).SE(10).SE(-20).SE(20).SE(1).SE(2).SE(3).SE(4).UE(1).Trailing(); }));
    // Country code 0xFF is the value that makes an extension byte follow, here 0x01. The final
    // 0x39 is what m_bLastPayloadByte must pick up.
    Message(msgs, 4, {0xFF, 0x01, 0x31, 0x47, 0x41, 0x39});
    // Shorter than the 16-byte uuid: the type bit is set all the same, but nothing is copied into
    // the uuid.
    Message(msgs, 5, Bytes(10, 0xAB));
    // second_scene_id is coded when scene_transition_type is above 3, so type 4 is the lowest
    // value that brings it in.
    Message(msgs, 9, Payload([](RbspWriter& w) { w.U(1, 1).UE(7).UE(4).UE(8).Trailing(); }));
    Message(msgs, 18, Payload([](RbspWriter& w) { w.UE(2).Trailing(); }));
    Message(msgs, 25, Payload([](RbspWriter& w) { w.UE(77).Trailing(); }));
    Message(msgs, 29, Payload([](RbspWriter& w) { w.UE(2048).Trailing(); }));
    // A count of 1 stands for two entries, each with a 3-bit dependency id and a 16-bit CRC, so
    // the second entry does not start on a byte boundary.
    Message(msgs, 32, Payload([](RbspWriter& w) { w.UE(1).U(3, 3).U(0xBEEF, 16).U(5, 3).U(0x1234, 16).Trailing(); }));
    Message(msgs, 36, Payload([](RbspWriter& w) { w.UE(17).Trailing(); }));
    Message(msgs, 43, Payload([](RbspWriter& w) { w.UE(6).Trailing(); }));
    Message(msgs, 50, Bytes(3, 0x11));
    // Type and size are both 300, so each takes two bytes (0xFF, 0x2D) on the way in and has to be
    // summed again by the reader.
    Message(msgs, 300, Bytes(300, 0x22));
    const Exact unit(SeiUnit(msgs));
    H264HdrSEI sei;
    ASSERT_TRUE(sei.Read(unit.data(), unit.size(), sps));
    for (UINT32 t : {2u, 4u, 5u, 9u, 18u, 25u, 29u, 32u, 36u, 43u})
        EXPECT_TRUE(sei.HasPayloadType(t)) << t;
    // Types 46 and above set no bit; the test is of bit (type mod 64).
    EXPECT_FALSE(sei.HasPayloadType(50));
    // 69 mod 64 is 5, and the user-data message has set bit 5. The answer is true although the SEI
    // holds no type 69, so callers should ask about small type numbers.
    EXPECT_TRUE(sei.HasPayloadType(64 + 5));
    EXPECT_TRUE(sei.m_PanScanRect.m_bValid);
    EXPECT_EQ(sei.m_PanScanRect.pan_scan_rect_id, 4u);
    EXPECT_EQ(sei.m_PanScanRect.pan_scan_cnt_minus1, 1u);
    EXPECT_EQ(sei.m_PanScanRect.pan_scan_rect_bottom_offset[0], 20);
    EXPECT_EQ(sei.m_PanScanRect.pan_scan_rect_left_offset[1], 1);
    EXPECT_EQ(sei.m_PanScanRect.pan_scan_rect_bottom_offset[1], 4);
    EXPECT_EQ(sei.m_PanScanRect.pan_scan_rect_repetition_period, 1u);
    EXPECT_EQ(sei.m_UserDataRegistered.itu_t_t35_country_code, 0xFF);
    EXPECT_EQ(sei.m_UserDataRegistered.itu_t_t35_country_code_extension_byte, 0x01);
    EXPECT_EQ(sei.m_UserDataRegistered.m_bLastPayloadByte, 0x39);
    // 10 bytes hold no uuid.
    EXPECT_EQ(sei.m_UserDataUnregistered.uuid_iso_iec_11578[0], 0);
    EXPECT_EQ(sei.m_SceneInfo.scene_id, 7u);
    EXPECT_EQ(sei.m_SceneInfo.scene_transition_type, 4u);
    EXPECT_EQ(sei.m_SceneInfo.second_scene_id, 8u);
    EXPECT_EQ(sei.m_dwSubPicLayerId, 77u);
    EXPECT_EQ(sei.m_dwLayerDependencyChangeLayerId, 2048u);
    // The id 2048 is stored as read but not marked valid, so a user has to look at this flag
    // before the id.
    EXPECT_EQ(sei.m_bLayerDependencyChangeIdValid, 0);
    EXPECT_EQ(sei.num_info_entries_minus1, 1u);
    EXPECT_EQ(sei.entry_dependency_id[1], 5);
    EXPECT_EQ(sei.quality_layer_crc[0], 0xBEEFu);
    EXPECT_EQ(sei.m_dwParallelDecodingSpsId, 17u);
    EXPECT_EQ(sei.num_operation_points, 6u);

    // pan_scan_cnt_minus1 above 2 leaves the record not valid; 16 uuid bytes are stored.
    Bytes more;
    Message(more, 2, Payload([](RbspWriter& w) { w.UE(0).U(0, 1).UE(3).Trailing(); }));
    Bytes uuid;
    // 20 bytes with the values 1 to 20: the first 16 are the uuid and four are left as user data,
    // so uuid byte 15 must be 16.
    for (int i = 0; i < 20; ++i)
        uuid.push_back(static_cast<BYTE>(i + 1));
    Message(more, 5, uuid);
    const Exact moreUnit(SeiUnit(more));
    // The same object is read again on purpose. The pan-scan record was valid and bit 4 was set
    // after the first unit; both must be gone now, which shows that Read starts afresh.
    ASSERT_TRUE(sei.Read(moreUnit.data(), moreUnit.size(), sps));
    EXPECT_FALSE(sei.m_PanScanRect.m_bValid);
    EXPECT_EQ(sei.m_UserDataUnregistered.uuid_iso_iec_11578[0], 1);
    EXPECT_EQ(sei.m_UserDataUnregistered.uuid_iso_iec_11578[15], 16);
    EXPECT_FALSE(sei.HasPayloadType(4));
}

TEST(H264HdrSEI, ScalabilityInformation)
{
    Bytes msgs;
    Message(msgs, 24,
            Payload(
                [](RbspWriter& w)
                {
                    // Temporal nesting on, the two priority flags off, and num_layers_minus1 1, so
                    // two layers follow. The values below vary with the layer index so that a
                    // mix-up between layers is noticed.
                    w.U(1, 1).U(0, 1).U(0, 1).UE(1);
                    for (UINT32 layer = 0; layer < 2; ++layer)
                    {
                        w.UE(layer + 10).U(layer + 1, 6).U(1, 1).U(layer, 3).U(2, 4).U(layer + 3, 3);
                        // sub_pic, sub_region, iroi, profile_level, bitrate, frm_rate, frm_size, dependency, param
                        // sets, restriction, exact_inter_layer_pred
                        w.U(0, 1).U(1, 1).U(1, 1).U(1, 1).U(1, 1).U(1, 1).U(0, 1).U(1, 1).U(1, 1).U(1, 1).U(0, 1);
                        w.U(1, 1);         // exact_sample_value_match_flag (iroi)
                        w.U(1, 1).U(1, 1); // layer_conversion_flag, layer_output_flag
                        w.U(0x4D401E, 24); // layer_profile_level_idc
                        w.U(1, 16).U(2, 16).U(3, 16).U(4, 16);
                        w.U(2, 2).U(2500, 16);
                        // The frame size flag above is 0, yet the size is coded, because the iroi
                        // flag also brings it in. Leaving it out would shift everything from here
                        // on.
                        w.UE(19).UE(14); // frm_size (iroi)
                        w.UE(5).U(0, 1).U(16, 16).U(32, 16).U(64, 16).U(48, 16);
                        // iroi_grid_flag 0, then a count of 2 for three regions of first
                        // macroblock, width and height: (1, 2, 3), (4, 5, 6), (7, 8, 9).
                        w.U(0, 1).UE(2).UE(1).UE(2).UE(3).UE(4).UE(5).UE(6).UE(7).UE(8).UE(9); // three rois
                        w.UE(2).UE(0).UE(1);                                                   // two dependent layers
                        // The first two counts are plain (one SPS delta 0, one subset SPS delta
                        // 3), but the PPS count is coded minus one: 1 stands for the two deltas 4
                        // and 5.
                        w.UE(1).UE(0).UE(1).UE(3).UE(1).UE(4).UE(5);                           // parameter set deltas
                        w.U(1, 1).UE(0).UE(0).UE(9).UE(9).UE(2).UE(4);
                        w.UE(1).U(0, 1).U(1, 1).U(0x640028, 24).U(700, 16).U(800, 16);
                    }
                    w.Trailing();
                }));
    const Exact unit(SeiUnit(msgs));
    H264HdrSEI sei;
    // Unlike the timing messages, this one is self-contained, so it is read even with an SPS that
    // is not valid.
    ASSERT_TRUE(sei.Read(unit.data(), unit.size(), H264HdrSeqParSet()));
    const H264SEIScalabilityInfo& si = sei.m_ScalabilityInfo;
    EXPECT_EQ(si.temporal_id_nesting_flag, 1);
    EXPECT_EQ(si.num_layers_minus1, 1);
    for (int layer = 0; layer < 2; ++layer)
    {
        SCOPED_TRACE(layer);
        const H264SEIScalabilityLayer& l = si.m_Layers[layer];
        EXPECT_EQ(l.layer_id, layer + 10);
        EXPECT_EQ(l.priority_id, layer + 1);
        EXPECT_EQ(l.dependency_id, layer);
        EXPECT_EQ(l.quality_id, 2);
        EXPECT_EQ(l.temporal_id, layer + 3);
        EXPECT_EQ(l.layer_profile_level_idc, 0x4D401Eu);
        EXPECT_EQ(l.max_bitrate_calc_window, 4u);
        EXPECT_EQ(l.avg_frm_rate, 2500u);
        EXPECT_EQ(l.frm_height_in_mbs_minus1, 14u);
        EXPECT_EQ(l.region_height, 48u);
        EXPECT_EQ(l.num_rois_minus1, 2u);
        // The record has one field for a repeated element, so the last entry read stays: 9 from
        // the third region, and below 1 from the second dependent layer and 5 from the second PPS
        // delta.
        EXPECT_EQ(l.roi_height_in_mbs_minus1, 9u);
        EXPECT_EQ(l.directly_dependent_layer_id_delta_minus1, 1u);
        EXPECT_EQ(l.pic_parameter_set_id_delta, 5u);
        EXPECT_EQ(l.max_dec_frame_buffering, 4u);
        EXPECT_EQ(l.rewriting_max_bitrate, 800u);
    }

    // Counts of 2^32 - 1 end where the data does.
    Bytes huge;
    Message(huge, 24,
            Payload(
                [](RbspWriter& w)
                {
                    // num_layers_minus1 is 2^32 - 2. The layer loop must stop at the end of the
                    // payload and not run on to the coded count.
                    w.U(0, 3).UE(0xFFFFFFFEull);
                    w.UE(1).U(0, 6).U(0, 1).U(0, 3).U(0, 4).U(0, 3);
                    w.U(0, 1).U(0, 1).U(1, 1).U(0, 1).U(0, 1).U(0, 1).U(0, 1).U(1, 1).U(1, 1).U(0, 1).U(0, 1);
                    w.U(0, 1).U(0, 1).U(0, 1).UE(0).UE(0).U(0, 1).UE(0xFFFFFFFEull).UE(1).UE(2).Trailing();
                }));
    const Exact hugeUnit(SeiUnit(huge));
    EXPECT_TRUE(sei.Read(hugeUnit.data(), hugeUnit.size(), H264HdrSeqParSet()));
    // The region count is kept exactly as coded although the data holds less than one full region.
    // It is therefore no proof of how many entries exist and must not serve as a bound elsewhere.
    EXPECT_EQ(sei.m_ScalabilityInfo.m_Layers[0].num_rois_minus1, 0xFFFFFFFEu);
}

struct AreaCase
{
    const char* name;
    Bytes unit;
    bool ok;
    // The exact set of type bits expected; a message found but not listed here fails the case too.
    std::vector<UINT32> types;
};

TEST(H264HdrSEI, MessageAreaAndEmulationPrevention)
{
    const Bytes recovery = Payload([](RbspWriter& w) { w.UE(0).U(1, 1).U(0, 1).U(0, 2).Trailing(); });
    Bytes one;
    Message(one, 6, recovery);

    // The message area ends inside a payloadType run: the message before it stands.
    Bytes cutInType = one;
    // SeiUnit puts 0x80 after these two bytes. The reader has to drop that byte first, or the run
    // would end in it and give type 255 + 255 + 128 = 638.
    cutInType.push_back(0xFF);
    cutInType.push_back(0xFF);
    Bytes cutOnly = {0xFF, 0xFF};
    // A payload size 0 or larger than the bytes left ends the loop.
    Bytes zeroSize = one;
    // The message of type 9 added after the empty one must not be found: a size of 0 ends the loop
    // and does not just skip one message.
    zeroSize.push_back(5);
    zeroSize.push_back(0);
    Message(zeroSize, 9, {0x00});
    Bytes tooLong = one;
    // Claims 40 bytes where one is left. The type bit must not be set either, since the expected
    // set is {6}.
    tooLong.push_back(5);
    tooLong.push_back(40);
    tooLong.push_back(1);
    // Payloads of 1 and 2 bytes (a short count must not underflow).
    Bytes tiny;
    Message(tiny, 18, {0x80});
    Message(tiny, 36, {0x40, 0x00});
    // A user-data payload whose RBSP holds 00 00 01 and 00 00 00: the escaped bytes belong to the payload,
    // and the recovery point after it is found. The last pattern's 0x03 lies in the payload's last bytes.
    Bytes escaped;
    Message(escaped, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 1, 0x44, 0, 0, 0});
    Message(escaped, 6, recovery);
    // A 0x03 right after a payload (it ends 00 00, the next payloadType is 2) belongs to neither message.
    Bytes between;
    // In the NAL the bytes run 00 00 03 02. A reader that counts off 18 payload bytes and goes
    // straight on would take the 03 for a payloadType and the 02 for its size.
    Message(between, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0});
    Message(between, 2, Payload([](RbspWriter& w) { w.UE(4).U(1, 1).Trailing(); }));
    // payloadSize 19 fits the 19 bytes left, but they hold an emulation-prevention byte: the RBSP is 18 bytes.
    Bytes overlong = {5, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0, 1};
    // Types from 46 up set no bit, so a well-formed message of type 47 leaves the set empty, and
    // Read reports failure as it does for an SEI without messages.
    Bytes unknownOnly;
    Message(unknownOnly, 47, {1, 2});

    const std::vector<AreaCase> cases = {
        {"one message", SeiUnit(one), true, {6}},
        {"area ends inside a payloadType run", SeiUnit(cutInType), true, {6}},
        {"area ends inside the only run", SeiUnit(cutOnly), false, {}},
        {"payload size 0", SeiUnit(zeroSize), true, {6}},
        {"payload size past the area", SeiUnit(tooLong), true, {6}},
        {"payloads of 1 and 2 bytes", SeiUnit(tiny), true, {18, 36}},
        {"escaped payload", SeiUnit(escaped), true, {5, 6}},
        {"escape between messages", SeiUnit(between), true, {5, 2}},
        {"no rbsp_trailing_bits", SeiUnit(one, false), true, {6}},
        {"escaped payload longer than the area", SeiUnit(overlong), false, {}},
        {"only type 47", SeiUnit(unknownOnly), false, {}},
        {"empty", MakeNal(0, 6, {}), false, {}},
    };
    const H264HdrSeqParSet sps = ReadSps(SpsFields());
    for (const AreaCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Exact unit(c.unit);
        H264HdrSEI sei;
        EXPECT_EQ(sei.Read(unit.data(), unit.size(), sps), c.ok);
        EXPECT_EQ(sei.IsValid(), c.ok);
        UINT64 expected = 0;
        // The order of the list does not matter, as the bits are combined; {5, 2} and {2, 5} give
        // the same mask, 0x24.
        for (UINT32 t : c.types)
            expected |= 1ull << t;
        EXPECT_EQ(sei.m_qwPayloadTypes, expected);
        if (std::string(c.name) == "escaped payload")
        {
            EXPECT_EQ(sei.m_UserDataUnregistered.uuid_iso_iec_11578[15], 16);
        }
        if (std::string(c.name) == "escape between messages")
        {
            EXPECT_TRUE(sei.m_PanScanRect.m_bValid);
            EXPECT_EQ(sei.m_PanScanRect.pan_scan_rect_id, 4u);
        }
    }
}

TEST(H264HdrSEI, AreaStopsAtTheNextUnit)
{
    // The data runs on past the SEI, as it does in a parser's chunk: an SEI without its trailing 0x80 must not
    // take the next unit's bytes for messages.
    Bytes msgs;
    Message(msgs, 6, Payload([](RbspWriter& w) { w.UE(0).U(0, 4).Trailing(); }));
    // MakeNal is called directly, so no 0x80 closes the message area. The start code that follows
    // is all that marks its end.
    Bytes data = MakeNal(0, 6, msgs);
    // The next unit: a user-data-unregistered message if it were read as SEI bytes.
    const Bytes next = {0, 0, 0, 1, 0x05, 0x10, 0x05, 0x04, 0x80};
    data.insert(data.end(), next.begin(), next.end());
    const Exact unit(data);
    H264HdrSEI sei;
    ASSERT_TRUE(sei.Read(unit.data(), unit.size(), ReadSps(SpsFields())));
    EXPECT_EQ(sei.m_qwPayloadTypes, 1ull << 6);

    // Fed through the NAL form with data to the end of the chunk, the same.
    H264HdrSEI nal;
    // Skips the four start code bytes and the one-byte NAL header, as ReadMessages takes the bytes
    // from the first payloadType on.
    ASSERT_TRUE(nal.ReadMessages(unit.data() + 5, unit.size() - 5, ReadSps(SpsFields())));
    EXPECT_EQ(nal.m_qwPayloadTypes, 1ull << 6);

    // Not an SEI.
    EXPECT_FALSE(sei.Read(next.data(), static_cast<UINT32>(next.size()), ReadSps(SpsFields())));
    // The unit is a proper SEI, but the form of Read without an SPS refuses it.
    EXPECT_FALSE(sei.Read(unit.data(), unit.size()));
}
} // namespace
