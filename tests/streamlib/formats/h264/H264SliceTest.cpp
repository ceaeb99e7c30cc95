/*
 * Checks slice header parsing and the picture tracking built on it. Fields structs describe an
 * SPS, a PPS and a slice; the helpers write them as NAL units, the real parsers read them back,
 * and the tests compare the result. A slice cannot be written or read without the parameter sets
 * it belongs to, so ParamSets keeps both forms together. The StateSlices tests feed such slices in
 * order to H264StateSlices and ask it after each step whether a new picture began and what its
 * output count is, so the order of the calls is part of what is tested.
 */
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264HdrAccessUD.h"
#include "streamlib/formats/h264/H264HdrFiller.h"
#include "streamlib/formats/h264/H264HdrNU.h"
#include "streamlib/formats/h264/H264HdrNalPrev.h"
#include "streamlib/formats/h264/H264HdrSlice.h"
#include "streamlib/formats/h264/H264HdrSliceExt.h"
#include "streamlib/formats/h264/H264StateSlices.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
// Holds the parameter sets twice: the fields tell the slice writer which elements to code and how
// wide, and the parsed records tell the reader the same. Both have to come from one source, or the
// bits would be read at the wrong places.
struct ParamSets
{
    SpsFields spsFields;
    PpsFields ppsFields;
    H264HdrSeqParSet sps;
    H264HdrPictParSet pps;

    explicit ParamSets(const SpsFields& s = SpsFields(), const PpsFields& p = PpsFields()) : spsFields(s), ppsFields(p)
    {
        const Bytes spsUnit = Sps(spsFields);
        const Bytes ppsUnit = Pps(ppsFields);
        EXPECT_TRUE(sps.Read(spsUnit.data(), static_cast<UINT32>(spsUnit.size())));
        EXPECT_TRUE(pps.Read(ppsUnit.data(), static_cast<UINT32>(ppsUnit.size())));
    }

    // Writes the slice with these parameter sets and reads it back with them. The check is EXPECT,
    // as ASSERT cannot be used in a function with a return value.
    H264HdrSlice Read(const SliceFields& s) const
    {
        const Exact unit(Slice(s, spsFields, ppsFields));
        H264HdrSlice slice;
        EXPECT_TRUE(slice.Read(unit.data(), unit.size(), sps, pps));
        return slice;
    }
};

// An SPS that permits field pictures: field_pic_flag is present in a slice header only when
// frame_mbs_only_flag is 0.
SpsFields Fields(UINT64 pocType = 0)
{
    SpsFields s;
    s.frame_mbs_only_flag = 0;
    s.pic_order_cnt_type = pocType;
    return s;
}

struct SliceCase
{
    const char* name;
    SpsFields sps;
    PpsFields pps;
    SliceFields slice;
    bool ok;
    // Looks at the values after a successful read. It may be null, and it is not called for a case
    // that must be refused.
    std::function<void(const H264HdrSlice&)> check;
};

SliceFields Idr()
{
    SliceFields s;
    s.nal_ref_idc = 3;
    s.nal_unit_type = 5;
    s.slice_type = 7;
    s.idr_pic_id = 3;
    return s;
}

TEST(H264HdrSlice, ReadsTheFieldsThatIdentifyThePicture)
{
    SliceFields p;
    p.frame_num = 5;
    p.pic_order_cnt_lsb = 12;
    p.num_ref_idx_active_override_flag = 1;
    p.num_ref_idx_l0_active_minus1 = 1;
    // A B slice (6 - 5 = 1) of a non-reference picture. It keeps the override from p, so it codes
    // counts for both reference lists.
    SliceFields b = p;
    b.slice_type = 6;
    b.nal_ref_idc = 0;
    b.num_ref_idx_l1_active_minus1 = 4;
    PpsFields bottomPoc;
    // With this flag a frame also codes the bottom field's count: delta_pic_order_cnt_bottom for
    // type 0 and the second delta for type 1. Field pictures leave both out.
    bottomPoc.bottom_field_pic_order_in_frame_present_flag = 1;
    bottomPoc.redundant_pic_cnt_present_flag = 1;
    SliceFields frameDelta = p;
    frameDelta.delta_pic_order_cnt_bottom = -1;
    frameDelta.redundant_pic_cnt = 2;
    SliceFields bottomField = p;
    bottomField.field_pic_flag = 1;
    bottomField.bottom_field_flag = 1;
    SliceFields type1 = p;
    type1.delta_pic_order_cnt[0] = -3;
    type1.delta_pic_order_cnt[1] = 7;
    SpsFields poc1 = Fields(1);
    SpsFields poc1Zero = poc1;
    poc1Zero.delta_pic_order_always_zero_flag = 1;
    SpsFields wide;
    // 40 would mean 44-bit fields, while the standard ends at 12, which is 16 bits. The values set
    // below need all 32 bits to come back unchanged.
    wide.log2_max_frame_num_minus4 = 40;
    wide.log2_max_pic_order_cnt_lsb_minus4 = 40;
    wide.max_num_ref_frames = 4;
    SliceFields wideSlice = p;
    wideSlice.frame_num = 0xFFFFFFF0u;
    wideSlice.pic_order_cnt_lsb = 0x80000001u;
    SpsFields planes;
    // Profile 244 codes chroma_format_idc, 3 is 4:4:4, and separate planes put a 2-bit
    // colour_plane_id into the slice header before frame_num.
    planes.profile_idc = 244;
    planes.chroma_format_idc = 3;
    planes.separate_colour_plane_flag = 1;
    SliceFields plane2 = p;
    plane2.colour_plane_id = 2;
    SliceFields type10 = p;
    type10.slice_type = 10;
    SliceFields type11 = p;
    type11.slice_type = 11;
    SliceFields type256 = p;
    // Cut down to 8 bits, 256 would be 0 and pass as a P slice. The range has to be checked on the
    // full value; the same goes for pic_parameter_set_id 256 below, which would turn into id 0.
    type256.slice_type = 256;
    SliceFields pps256 = p;
    pps256.pic_parameter_set_id = 256;

    const std::vector<SliceCase> cases = {
        {"IDR I slice", SpsFields(), PpsFields(), Idr(), true,
         [](const H264HdrSlice& s)
         {
             EXPECT_TRUE(s.IsIDR());
             EXPECT_TRUE(s.IsISlice());
             EXPECT_TRUE(s.IsIDROrISlice());
             EXPECT_EQ(s.idr_pic_id, 3u);
             EXPECT_EQ(s.num_ref_idx_l0_active_minus1, 2u);
             // This and the next value are not in the slice's bits but copied from the SPS.
             // H264StateSlices is handed the slice record alone, so the record must carry what the
             // picture count needs.
             EXPECT_EQ(s.m_iTimePerFrame, 333333);
             EXPECT_EQ(s.log2_max_pic_order_cnt_lsb_minus4, 2u);
         }},
        {"P slice with override", SpsFields(), PpsFields(), p, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_TRUE(s.IsPSlice());
             EXPECT_FALSE(s.IsIDROrISlice());
             EXPECT_EQ(s.frame_num, 5u);
             EXPECT_EQ(s.idr_pic_id, 0u);
             EXPECT_EQ(s.pic_order_cnt_lsb, 12u);
             EXPECT_EQ(s.num_ref_idx_active_override_flag, 1);
             EXPECT_EQ(s.num_ref_idx_l0_active_minus1, 1u);
         }},
        {"B slice", SpsFields(), PpsFields(), b, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_TRUE(s.IsBSlice());
             EXPECT_EQ(s.nal_ref_idc, 0);
             EXPECT_EQ(s.direct_spatial_mv_pred_flag, 1);
             EXPECT_EQ(s.num_ref_idx_l1_active_minus1, 4u);
         }},
        {"frame with delta_pic_order_cnt_bottom", Fields(), bottomPoc, frameDelta, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_EQ(s.field_pic_flag, 0);
             EXPECT_EQ(s.delta_pic_order_cnt_bottom, -1);
             EXPECT_EQ(s.redundant_pic_cnt, 2u);
         }},
        {"bottom field", Fields(), bottomPoc, bottomField, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_EQ(s.field_pic_flag, 1);
             EXPECT_EQ(s.bottom_field_flag, 1);
             // The PPS flag is set, but a field picture does not code this element, so it has to
             // be 0.
             EXPECT_EQ(s.delta_pic_order_cnt_bottom, 0);
         }},
        {"type 1 deltas", poc1, bottomPoc, type1, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_EQ(s.pic_order_cnt_type, 1u);
             EXPECT_EQ(s.delta_pic_order_cnt[0], -3);
             EXPECT_EQ(s.delta_pic_order_cnt[1], 7);
         }},
        {"type 1 deltas always zero", poc1Zero, bottomPoc, type1, true,
         [](const H264HdrSlice& s)
         {
             // The SPS says that the deltas are always zero, so they are not coded although the
             // slice fields ask for -3 and 7. The 99 put into the record before the read must be
             // replaced too.
             EXPECT_EQ(s.delta_pic_order_cnt[0], 0);
             EXPECT_EQ(s.delta_pic_order_cnt[1], 0);
         }},
        {"32-bit frame_num and lsb", wide, PpsFields(), wideSlice, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_EQ(s.frame_num, 0xFFFFFFF0u);
             EXPECT_EQ(s.pic_order_cnt_lsb, 0x80000001u);
             // This element comes after the two wide ones, so the right value shows that they were
             // read with the width they were written with.
             EXPECT_EQ(s.num_ref_idx_l0_active_minus1, 1u);
         }},
        {"colour plane", planes, PpsFields(), plane2, true,
         [](const H264HdrSlice& s)
         {
             EXPECT_EQ(s.colour_plane_id, 2);
             // frame_num follows directly after colour_plane_id, so this fails if the two bits are
             // not consumed.
             EXPECT_EQ(s.frame_num, 5u);
         }},
        {"slice_type 10", SpsFields(), PpsFields(), type10, true, nullptr},
        {"slice_type 11", SpsFields(), PpsFields(), type11, false, nullptr},
        {"slice_type 256 is not a P slice", SpsFields(), PpsFields(), type256, false, nullptr},
        {"pic_parameter_set_id 256", SpsFields(), PpsFields(), pps256, false, nullptr},
    };
    for (const SliceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ParamSets ps(c.sps, c.pps);
        const Exact unit(Slice(c.slice, c.sps, c.pps));
        H264HdrSlice s;
        // A record read before keeps nothing that this read decides.
        s.delta_pic_order_cnt[1] = 99;
        EXPECT_EQ(s.Read(unit.data(), unit.size(), ps.sps, ps.pps), c.ok);
        EXPECT_EQ(s.IsValid(), c.ok);
        // The refusal cases and slice_type 10 have no check, and calling an empty std::function
        // would throw.
        if (c.ok && c.check)
            c.check(s);

        // This form takes no parameter sets. It exists for finding out which PPS a slice names
        // before the rest can be read, and it must refuse the same units as the full read.
        H264HdrSlice first;
        EXPECT_EQ(first.ReadFirstFields(unit.data(), unit.size()), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(first.slice_type, c.slice.slice_type);
            EXPECT_EQ(first.pic_parameter_set_id, c.slice.pic_parameter_set_id);
        }
        H264HdrSlice nal;
        // The NAL form starts at the header byte, so the four start code bytes are skipped.
        EXPECT_EQ(nal.ReadNalUnit(unit.data() + 4, unit.size() - 4, ps.sps, ps.pps), c.ok);
        // Also compared for the refused cases: the header byte is stored before the slice fields
        // are judged.
        EXPECT_EQ(nal.nal_ref_idc, c.slice.nal_ref_idc);
        EXPECT_EQ(nal.ReadFirstFieldsNalUnit(unit.data() + 4, unit.size() - 4), c.ok);
    }
}

// Covers refusals that have nothing to do with the slice fields: a wrong NAL type, too few bytes,
// parameter sets left out or not valid, and a bad header bit. One record serves for all of them.
TEST(H264HdrSlice, RefusesOtherUnitsAndParameterSetsThatAreNotValid)
{
    const ParamSets ps;
    const Bytes slice = Slice(Idr(), ps.spsFields, ps.ppsFields);
    H264HdrSlice s;
    EXPECT_TRUE(H264HdrSlice::IsSliceUnit(slice.data(), static_cast<UINT32>(slice.size())));
    // Four bytes are just the start code; there is no header byte to take the type from.
    EXPECT_FALSE(H264HdrSlice::IsSliceUnit(slice.data(), 4));
    const Bytes sps = Sps(SpsFields());
    EXPECT_FALSE(H264HdrSlice::IsSliceUnit(sps.data(), static_cast<UINT32>(sps.size())));
    EXPECT_FALSE(s.Read(sps.data(), static_cast<UINT32>(sps.size()), ps.sps, ps.pps));
    EXPECT_FALSE(s.ReadFirstFields(sps.data(), static_cast<UINT32>(sps.size())));
    EXPECT_FALSE(s.Read(slice.data(), static_cast<UINT32>(slice.size())));
    H264HdrSeqParSet noSps;
    H264HdrPictParSet noPps;
    EXPECT_FALSE(s.Read(slice.data(), static_cast<UINT32>(slice.size()), noSps, ps.pps));
    EXPECT_FALSE(s.Read(slice.data(), static_cast<UINT32>(slice.size()), ps.sps, noPps));
    Bytes forbidden = slice;
    // Byte 4 is the NAL header after the start code, and 0x80 is its forbidden_zero_bit.
    forbidden[4] |= 0x80;
    EXPECT_FALSE(s.Read(forbidden.data(), static_cast<UINT32>(forbidden.size()), ps.sps, ps.pps));
    EXPECT_FALSE(s.ReadFirstFields(forbidden.data(), static_cast<UINT32>(forbidden.size())));
    // The record still reads a good unit after the refusals, so a failed read does not block a
    // later one.
    ASSERT_TRUE(s.Read(slice.data(), static_cast<UINT32>(slice.size()), ps.sps, ps.pps));
}

// An SVC NAL header extension with idr_flag, priority 5, dependency 2, quality 1, temporal 3.
void SvcHeader(RbspWriter& w, bool idr)
{
    // These are 23 bits: idr 1, priority 6, no inter-layer prediction 1, dependency 3, quality 4,
    // temporal 3, base picture use 1, discardable 1, output 1, reserved 2. Together with the
    // extension flag that the caller writes first they fill three bytes, so the slice data starts
    // on a byte boundary.
    w.U(idr ? 1 : 0, 1).U(5, 6).U(1, 1).U(2, 3).U(1, 4).U(3, 3).U(0, 1).U(1, 1).U(1, 1).U(3, 2);
}

// The PPS id stands in the slice itself, so a caller first reads without parameter sets to learn
// the id and then reads the same unit again with the sets it names.
TEST(H264HdrSliceExt, ReadsTheSvcFormInTwoSteps)
{
    const ParamSets ps(Fields(), PpsFields());
    RbspWriter w;
    w.U(1, 1);
    SvcHeader(w, true);
    // first_mb_in_slice, slice_type 12 (no bound here), pic_parameter_set_id 0, frame_num 9, a bottom field,
    // idr_pic_id 4, pic_order_cnt_lsb 6
    w.UE(0).UE(12).UE(0).U(9, 4).U(1, 1).U(1, 1).UE(4).U(6, 6).Trailing();
    const Exact unit(MakeNal(2, 20, w.Rbsp()));

    H264HdrSliceExt ext;
    // Null parameter sets end the read after pic_parameter_set_id; that already counts as success.
    ASSERT_TRUE(ext.Read(unit.data(), unit.size(), nullptr, nullptr));
    EXPECT_EQ(ext.m_Svc.idr_flag, 1);
    EXPECT_EQ(ext.m_Svc.priority_id, 5);
    EXPECT_EQ(ext.m_Svc.dependency_id, 2);
    EXPECT_EQ(ext.m_Svc.quality_id, 1);
    EXPECT_EQ(ext.m_Svc.temporal_id, 3);
    EXPECT_EQ(ext.m_Svc.output_flag, 1);
    EXPECT_EQ(ext.m_Svc.reserved_three_2bits, 3);
    EXPECT_EQ(ext.m_Slice.slice_type, 12);
    EXPECT_EQ(ext.m_Slice.pic_parameter_set_id, 0u);
    EXPECT_TRUE(ext.m_Slice.IsValid());
    // The NAL type is 20 and not 5, so the answer comes from idr_flag in the extension. It also
    // decides whether idr_pic_id is coded, which the second read relies on.
    EXPECT_TRUE(ext.m_Slice.IsIDR());

    ASSERT_TRUE(ext.Read(unit.data(), unit.size(), &ps.sps, &ps.pps));
    EXPECT_EQ(ext.m_Slice.frame_num, 9u);
    EXPECT_EQ(ext.m_Slice.field_pic_flag, 1);
    EXPECT_EQ(ext.m_Slice.bottom_field_flag, 1);
    EXPECT_EQ(ext.m_Slice.idr_pic_id, 4u);
    EXPECT_EQ(ext.m_Slice.pic_order_cnt_lsb, 6u);
    EXPECT_EQ(ext.m_Slice.nal_ref_idc, 2);

    // The MVC form is not read.
    RbspWriter mvc;
    // The first bit, svc_extension_flag, is 0 and 23 bits of header follow, so the length is the
    // same as in the SVC form and this bit alone tells them apart.
    mvc.U(0, 1).U(0, 23).UE(0).UE(0).UE(0).Trailing();
    const Exact mvcUnit(MakeNal(2, 20, mvc.Rbsp()));
    EXPECT_FALSE(ext.Read(mvcUnit.data(), mvcUnit.size(), &ps.sps, &ps.pps));
    // The record was valid after the read before, so a refusal has to clear that.
    EXPECT_FALSE(ext.IsValid());
}

TEST(H264HdrNalPrev, AccessUnitDelimiterAndFiller)
{
    RbspWriter w;
    w.U(1, 1);
    SvcHeader(w, false);
    w.Trailing();
    const Exact prefix(MakeNal(1, 14, w.Rbsp()));
    H264HdrNalPrev prev;
    ASSERT_TRUE(prev.Read(prefix.data(), prefix.size()));
    EXPECT_EQ(prev.m_Svc.idr_flag, 0);
    EXPECT_EQ(prev.m_Svc.no_inter_layer_pred_flag, 1);
    EXPECT_EQ(prev.m_Svc.temporal_id, 3);
    EXPECT_EQ(prev.m_Svc.discardable_flag, 1);

    // A three-byte start code, so the NAL form below skips 3 bytes and not 4.
    const Exact aud(MakeNal(0, 9, {0xF0}, 3));
    H264HdrAccessUD d;
    EXPECT_TRUE(d.Read(aud.data(), aud.size()));
    EXPECT_EQ(d.m_cbStartCode, 3);
    EXPECT_TRUE(d.ReadNalUnit(aud.data() + 3, aud.size() - 3));
    // Each header type accepts its own NAL type and refuses another, in both directions here.
    EXPECT_FALSE(d.Read(prefix.data(), prefix.size()));
    EXPECT_FALSE(prev.Read(aud.data(), aud.size()));

    const Exact filler(MakeNal(0, 12, {0xFF, 0xFF, 0x80}));
    H264HdrFiller f;
    EXPECT_TRUE(f.Read(filler.data(), filler.size()));
    EXPECT_FALSE(f.Read(aud.data(), aud.size()));

    H264HdrNU nu;
    EXPECT_TRUE(nu.Read(filler.data(), filler.size()));
    EXPECT_EQ(nu.nal_unit_type, 12);
    // The general header takes filler (12) but refuses the reserved type 22, so it has its own
    // notion of known types.
    const Exact reserved(MakeNal(0, 22, {0x80}));
    EXPECT_FALSE(nu.Read(reserved.data(), reserved.size()));
    // One zero before the 1 is no start code, which needs at least two, even though a delimiter's
    // header byte comes next.
    const Bytes noStartCode = {0, 1, 0x09, 0xF0};
    EXPECT_FALSE(nu.Read(noStartCode.data(), 4));
    EXPECT_FALSE(nu.ReadNalHeader(noStartCode.data(), 4, 0));
}

// Picture state over slices read from crafted units.
class StateSlices : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so every test starts without an earlier picture;
    // within a test Reset does the same.
    H264StateSlices state;

    void Add(const ParamSets& ps, const SliceFields& s) { state.AddSlice(ps.Read(s)); }
};

TEST_F(StateSlices, FindsNewPicturesOfFramesAndFields)
{
    // Before any slice the state reports a new frame.
    EXPECT_TRUE(state.IsNewFrame());
    const ParamSets frames;
    SliceFields s = Idr();
    Add(frames, s);
    EXPECT_TRUE(state.IsNewFrame());
    // A second slice of the picture.
    s.first_mb_in_slice = 40;
    Add(frames, s);
    EXPECT_FALSE(state.IsNewFrame());
    // The same fields again with first_mb_in_slice equal: another picture.
    Add(frames, s);
    EXPECT_TRUE(state.IsNewFrame());
    // A delimiter between two slices of one frame begins a new picture.
    s.first_mb_in_slice = 0;
    // The delimiter is remembered until the next slice and used up by it: the slice after that,
    // with first_mb_in_slice 40, belongs to the same picture again.
    state.OnAccessUnitDelimiter();
    Add(frames, s);
    EXPECT_TRUE(state.IsNewFrame());
    s.first_mb_in_slice = 40;
    Add(frames, s);
    EXPECT_FALSE(state.IsNewFrame());

    const ParamSets fields(Fields());
    // Forgets the frame pictures, so that the first field below has nothing to pair with.
    state.Reset();
    SliceFields f;
    f.frame_num = 1;
    f.field_pic_flag = 1;
    f.pic_order_cnt_lsb = 4;
    Add(fields, f);
    EXPECT_TRUE(state.IsNewFrame());
    // A delimiter between two slices of one field does not.
    state.OnAccessUnitDelimiter();
    f.first_mb_in_slice = 20;
    Add(fields, f);
    EXPECT_FALSE(state.IsNewFrame());
    // The bottom field of the pair joins it.
    SliceFields bottom = f;
    bottom.first_mb_in_slice = 0;
    bottom.bottom_field_flag = 1;
    bottom.pic_order_cnt_lsb = 5;
    // Opposite parity and the same frame_num make this the second half of the frame, although
    // pic_order_cnt_lsb has moved from 4 to 5.
    Add(fields, bottom);
    EXPECT_FALSE(state.IsNewFrame());
    // A third field with the same frame_num begins another frame.
    f.first_mb_in_slice = 0;
    f.pic_order_cnt_lsb = 8;
    Add(fields, f);
    EXPECT_TRUE(state.IsNewFrame());
    // A new frame_num always does.
    bottom.frame_num = 2;
    Add(fields, bottom);
    EXPECT_TRUE(state.IsNewFrame());
}

// Follows the type 0 rule, in which a count is an MSB part kept between pictures plus the coded
// lsb. GetPOC adds a continuity offset, so that the output goes on rising where an IDR picture
// sets the count back to 0.
TEST_F(StateSlices, PictureOrderCountType0)
{
    SpsFields sps;
    sps.log2_max_pic_order_cnt_lsb_minus4 = 0; // MaxPicOrderCntLsb 16
    const ParamSets ps(sps);
    SliceFields s = Idr();
    s.idr_pic_id = 0;
    Add(ps, s);
    EXPECT_EQ(state.GetPOC(), 0);
    // A second IDR picture with another idr_pic_id: the output count moves on by 1.
    s.idr_pic_id = 1;
    Add(ps, s);
    EXPECT_EQ(state.GetPOC(), 1);
    // Reference frames up to lsb 14, then lsb 2: PicOrderCntMsb 16, picture count 18.
    SliceFields p;
    UINT32 frameNum = 0;
    // The lsb wraps when it drops by at least half of 16. From 14 to 2 is a drop of 12, so the MSB
    // part becomes 16 and the count 16 + 2. The steps before stay below 8, as a larger rise would
    // be taken for a wrap backwards.
    for (UINT32 lsb : {6u, 12u, 14u, 2u})
    {
        p.frame_num = ++frameNum;
        p.pic_order_cnt_lsb = lsb;
        Add(ps, p);
    }
    EXPECT_EQ(state.GetPOC(), 1 + 18);
    // A non-reference picture does not move prevPicOrderCntLsb: lsb 4 is 16 + 4.
    p.nal_ref_idc = 0;
    p.frame_num = ++frameNum;
    p.pic_order_cnt_lsb = 4;
    Add(ps, p);
    EXPECT_EQ(state.GetPOC(), 1 + 20);
    p.frame_num = ++frameNum;
    p.pic_order_cnt_lsb = 0;
    Add(ps, p);
    // Compared with the reference lsb 2, lsb 0 is a drop of 2, too small for a wrap, so the MSB
    // part stays 16. The output goes from 21 back to 17, which is ordinary reordering and leaves
    // the continuity offset alone.
    EXPECT_EQ(state.GetPOC(), 1 + 16);

    // Picture counts 30 then 0 with MaxPicOrderCntLsb 32: 32 is added to the continuity offset.
    SpsFields sps32;
    sps32.log2_max_pic_order_cnt_lsb_minus4 = 1;
    const ParamSets ps32(sps32);
    state.Reset();
    p.frame_num = 1;
    p.pic_order_cnt_lsb = 30;
    Add(ps32, p);
    // The test looks at the step from here to the IDR picture, so the value that the first picture
    // gets does not matter.
    const INT32 before = state.GetPOC();
    Add(ps32, Idr());
    EXPECT_EQ(state.GetPOC(), before + 2);
}

// Type 2 codes no count at all: it is twice the frame number with its wraps added, less 1 for a
// non-reference picture. Output order is therefore decoding order.
TEST_F(StateSlices, PictureOrderCountType2)
{
    SpsFields sps;
    sps.pic_order_cnt_type = 2;
    const ParamSets ps(sps);
    Add(ps, Idr());
    EXPECT_EQ(state.GetPOC(), 0);
    SliceFields s;
    s.frame_num = 2;
    Add(ps, s);
    EXPECT_EQ(state.GetPOC(), 4);
    // A non-reference frame with frame_num 3 after 2: 2 x 3 - 1.
    s.frame_num = 3;
    s.nal_ref_idc = 0;
    Add(ps, s);
    EXPECT_EQ(state.GetPOC(), 5);
    // frame_num wraps at MaxFrameNum 16: FrameNumOffset grows by 16.
    s.nal_ref_idc = 2;
    // The counts run 12, 18, 24, 30, and then frame_num falls from 15 to 2, which is a wrap: 2 x
    // (16 + 2) = 36.
    for (UINT32 n : {6u, 9u, 12u, 15u, 2u})
    {
        s.frame_num = n;
        Add(ps, s);
    }
    EXPECT_EQ(state.GetPOC(), 2 * 18);
}

TEST_F(StateSlices, PictureOrderCountType1UsesTheWholeCycle)
{
    SpsFields sps;
    sps.pic_order_cnt_type = 1;
    sps.log2_max_frame_num_minus4 = 5; // MaxFrameNum 512
    sps.offset_for_non_ref_pic = -1;
    // The largest cycle the syntax allows, with entries 1 to 255. The first n entries add up to n
    // x (n + 1) / 2 and the whole cycle to 32640, so a skipped or doubled entry changes the
    // expected count.
    sps.num_ref_frames_in_pic_order_cnt_cycle = 255;
    for (int i = 0; i < 255; ++i)
        sps.cycle.push_back(i + 1);
    const ParamSets ps(sps);
    // The continuity rule works on MaxPicOrderCntLsb, which type 1 does not code: widen it so that the
    // output count shows the picture count's steps unchanged.
    auto add = [&](UINT32 frameNum, BYTE ref)
    {
        SliceFields s;
        // Calls must not lower frameNum within the test: a drop would be taken for a wrap and add
        // 512 to the absolute frame number.
        s.frame_num = frameNum;
        s.nal_ref_idc = ref;
        H264HdrSlice slice = ps.Read(s);
        // 28 + 4 = 32 bits, the widest lsb. This changes the parsed record and not the SPS, which
        // works because the state takes the value from the slice.
        slice.log2_max_pic_order_cnt_lsb_minus4 = 28;
        state.AddSlice(slice);
        return state.GetPOC();
    };
    // The IDR slice needs the same widening before it is added, so it is built in a lambda that is
    // called on the spot.
    state.AddSlice(
        [&]
        {
            H264HdrSlice idr = ps.Read(Idr());
            idr.log2_max_pic_order_cnt_lsb_minus4 = 28;
            return idr;
        }());
    EXPECT_EQ(state.GetPOC(), 0);
    // absFrameNum 1 .. : the expected count is the sum of the cycle's first entries.
    EXPECT_EQ(add(1, 2), 1);
    EXPECT_EQ(add(2, 2), 3);
    // Entries past the 128th take part: absFrameNum 200 and 201 differ by offset_for_ref_frame[200].
    const INT32 at200 = add(200, 2);
    EXPECT_EQ(at200, 200 * 201 / 2);
    EXPECT_EQ(add(201, 2) - at200, 201);
    // A second round of the cycle: absFrameNum 300 = 1 cycle + 45 entries.
    EXPECT_EQ(add(300, 2), 255 * 256 / 2 + 45 * 46 / 2);
    // A non-reference picture: absFrameNum 300 - 1 and offset_for_non_ref_pic.
    EXPECT_EQ(add(300, 0), 255 * 256 / 2 + 44 * 45 / 2 - 1);
}

// Crafted extremes in every type: the sanitizer build aborts on any signed overflow in the counts.
TEST_F(StateSlices, ExtremeCountsWrapWithoutOverflow)
{
    // Runs the three count types with the same extreme fields; a slice codes just those that its
    // type uses.
    for (UINT64 pocType : {0u, 1u, 2u})
    {
        SCOPED_TRACE(pocType);
        SpsFields sps;
        sps.pic_order_cnt_type = pocType;
        sps.log2_max_frame_num_minus4 = 28;
        sps.log2_max_pic_order_cnt_lsb_minus4 = 28;
        sps.frame_mbs_only_flag = 0;
        // INT32_MIN itself has no signed Exp-Golomb code within 32 bits, so the lowest value that
        // can be written is one above it.
        sps.offset_for_non_ref_pic = INT32_MIN + 1;
        sps.offset_for_top_to_bottom_field = INT32_MAX;
        sps.num_ref_frames_in_pic_order_cnt_cycle = 2;
        // Two entries of INT32_MAX already exceed 32 bits when summed for one cycle, before the
        // frame number multiplies them.
        sps.cycle = {INT32_MAX, INT32_MAX};
        PpsFields pps;
        pps.bottom_field_pic_order_in_frame_present_flag = 1;
        const ParamSets ps(sps, pps);
        // Without this the pictures of the previous count type would still take part in the first
        // comparison.
        state.Reset();
        for (int i = 0; i < 200; ++i)
        {
            SliceFields s;
            s.nal_ref_idc = static_cast<BYTE>(i % 3 == 0 ? 0 : 2);
            // frame_num swings between 0 and its maximum, so every second picture is a wrap and
            // adds 2^32 to the frame number offset. The lsb swings the opposite way.
            s.frame_num = (i % 2) ? 0xFFFFFFFFu : 0u;
            s.pic_order_cnt_lsb = (i % 2) ? 0u : 0xFFFFFFFFu;
            s.delta_pic_order_cnt_bottom = (i % 2) ? INT32_MAX : -INT32_MAX;
            s.delta_pic_order_cnt[0] = -INT32_MAX;
            s.delta_pic_order_cnt[1] = INT32_MAX;
            s.field_pic_flag = static_cast<BYTE>(i % 4 == 3);
            // i % 8 == 7 implies i % 4 == 3, so the bottom flag is never set on a picture that is
            // not a field.
            s.bottom_field_flag = static_cast<BYTE>(i % 8 == 7);
            Add(ps, s);
            // The counts themselves are not compared; running the arithmetic is the point.
            // frame_num changes with each slice, so a frame must begin a new picture, while fields
            // are let through either way.
            EXPECT_TRUE(state.IsNewFrame() || s.field_pic_flag);
        }
    }
}
} // namespace
