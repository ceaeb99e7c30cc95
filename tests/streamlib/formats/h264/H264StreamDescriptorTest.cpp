// Detection over crafted streams, the decoder-configuration setter, copies, and the cropped picture size.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "H264Recorder.h"
#include "H264TestUnits.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

using namespace h264_test;
using namespace SPL_H264;

namespace
{
// The payload byte 0xF0 is primary_pic_type 7 in the top three bits, then the stop bit and zero
// padding.
Bytes Aud() { return MakeNal(0, 9, {0xF0}); }
// Payload type 6, size 1. The byte 0x84 holds recovery_frame_cnt 0 as the single bit 1, four zero
// bits for the remaining fields, then the alignment bit; 0x80 ends the RBSP.
Bytes RecoverySei() { return MakeNal(0, 6, {6, 1, 0x84, 0x80}); }
// picture timing without HRD delays: pic_struct, its clock_timestamp_flags (0), payload alignment.
Bytes PicStructSei(BYTE picStruct)
{
    // The alignment bit moves with the number of clock flags: one flag below pic_struct 3, two for
    // 3 and 4. So 4 gives 0x42 (0100, 00, 1, 0) and 0 gives 0x04 (0000, 0, 1, 00).
    const BYTE payload = static_cast<BYTE>(picStruct << 4 | (picStruct >= 3 ? 0x02 : 0x04));
    return MakeNal(0, 6, {1, 1, payload, 0x80});
}
// Has no zero byte, so no start code can appear in it and the bytes simply extend the last unit of
// the stream. The parentheses matter: braces would build a list of two bytes.
Bytes Tail() { return Bytes(H264Parser::MINIMUM_TAIL + 8, 0x5A); }

// An IDR slice of type 7, meaning that all slices of the picture are I. A non-zero firstMb gives a
// further slice of the same picture.
SliceFields ISlice(UINT32 firstMb = 0, UINT32 lsb = 0)
{
    SliceFields s;
    s.nal_unit_type = 5;
    s.slice_type = 7;
    s.first_mb_in_slice = firstMb;
    s.pic_order_cnt_lsb = lsb;
    return s;
}

// Sets frame_num to 1, which the copy test later reads back to tell which slice the descriptor
// kept.
SliceFields PSlice(UINT32 lsb)
{
    SliceFields s;
    s.frame_num = 1;
    s.pic_order_cnt_lsb = lsb;
    return s;
}

SliceFields Field(UINT32 lsb, BYTE bottom, BYTE type = 7)
{
    SliceFields s = ISlice(0, lsb);
    s.slice_type = type;
    s.field_pic_flag = 1;
    s.bottom_field_flag = bottom;
    return s;
}

// Offsets of the parts of a stream: offsets[i] is where part i begins.
struct Stream
{
    explicit Stream(std::initializer_list<Bytes> parts)
    {
        for (const Bytes& p : parts)
        {
            offsets.push_back(bytes.size());
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        // One closing entry equal to the total size, so that the end of the last part can be
        // looked up like any other: parts of 6 and 10 bytes give 0, 6, 16.
        offsets.push_back(bytes.size());
    }
    Bytes bytes;
    std::vector<size_t> offsets;
};

// Runs every crafted stream through a new descriptor and compares the stored configuration byte
// for byte with the chunks it should span. The end of the test reuses one descriptor on data
// without any start code, where only the reported position matters.
TEST(H264StreamDescriptor, Detect)
{
    const SpsFields sps;
    const PpsFields pps;
    // pic_struct is coded in a picture timing SEI only if the VUI announces it, so both settings
    // are needed for PicStructSei to have an effect.
    SpsFields picStruct;
    picStruct.vui = true;
    picStruct.pic_struct_present_flag = 1;
    SpsFields fields;
    fields.frame_mbs_only_flag = 0;
    SpsFields other = sps;
    // Makes the second SPS differ from the first: 30 macroblocks, or 480 pixels, wide instead of
    // 320.
    other.pic_width_in_mbs_minus1 = 29;
    // The byte after the start code has its top bit set, which a NAL unit header must keep at 0.
    const Bytes garbage = {0, 0, 1, 0xFF, 0xEE, 0xDD};

    struct Case
    {
        const char* name;
        Stream stream;
        bool atEnd;
        bool strict;
        bool detected;
        // Chunks where the configuration begins and ends, and the chunk of the SPS taken.
        size_t configFrom, configTo, spsChunk;
        // Not compared when detected is false; the values in those rows are only fillers.
        BYTE interlaced, topFieldFirst;
    };
    const Case cases[] = {
        {"delimiter, parameter sets and an IDR picture of two I slices: detected at the second",
         Stream{Aud(), Sps(sps), Pps(pps), Slice(ISlice(0), sps, pps), Slice(ISlice(10), sps, pps), Tail()}, false,
         true, true, 1, 3, 1, 0, 1},
        {"an SEI before the SPS begins the configuration",
         Stream{RecoverySei(), Sps(sps), Pps(pps), Slice(ISlice(), sps, pps), Slice(PSlice(2), sps, pps), Tail()},
         false, true, true, 0, 3, 1, 0, 1},
        {"a delimiter after the SEI ends it",
         Stream{RecoverySei(), Aud(), Sps(sps), Pps(pps), Slice(ISlice(), sps, pps), Slice(PSlice(2), sps, pps),
                Tail()},
         false, true, true, 2, 4, 2, 0, 1},
        {"an SEI after the PPS belongs to the configuration",
         Stream{Sps(sps), Pps(pps), RecoverySei(), Slice(ISlice(), sps, pps), Slice(PSlice(2), sps, pps), Tail()},
         false, true, true, 0, 3, 0, 0, 1},
        {"pic_struct 4 before the first slice: interlaced, bottom field first",
         Stream{Sps(picStruct), Pps(pps), PicStructSei(4), Slice(ISlice(), picStruct, pps),
                Slice(PSlice(2), picStruct, pps), Tail()},
         false, true, true, 0, 3, 0, 1, 0},
        {"pic_struct 3: interlaced, top field first",
         Stream{Sps(picStruct), Pps(pps), PicStructSei(3), Slice(ISlice(), picStruct, pps),
                Slice(PSlice(2), picStruct, pps), Tail()},
         false, true, true, 0, 3, 0, 1, 1},
        {"pic_struct 0: progressive",
         Stream{Sps(picStruct), Pps(pps), PicStructSei(0), Slice(ISlice(), picStruct, pps),
                Slice(PSlice(2), picStruct, pps), Tail()},
         false, true, true, 0, 3, 0, 0, 1},
        {"one I slice, more data to come: not yet",
         Stream{Sps(sps), Pps(pps), Slice(ISlice(), sps, pps), Tail()}, false, true, false, 0, 2, 0, 0, 1},
        {"one I slice at the end of the data", Stream{Sps(sps), Pps(pps), Slice(ISlice(), sps, pps), Tail()}, true,
         true, true, 0, 2, 0, 0, 1},
        {"a top and a bottom field",
         Stream{Sps(fields), Pps(pps), Slice(Field(0, 0), fields, pps), Slice(Field(1, 1, 5), fields, pps), Tail()},
         false, true, true, 0, 2, 0, 1, 1},
        {"a bottom field first",
         Stream{Sps(fields), Pps(pps), Slice(Field(0, 1), fields, pps), Slice(Field(1, 0, 5), fields, pps), Tail()},
         false, true, true, 0, 2, 0, 1, 0},
        {"a unit that is no NAL unit, not strict: passed",
         Stream{Sps(sps), Pps(pps), Slice(ISlice(), sps, pps), garbage, Slice(PSlice(2), sps, pps), Tail()}, false,
         false, true, 0, 2, 0, 0, 1},
        {"a unit that is no NAL unit, strict: refused",
         Stream{Sps(sps), Pps(pps), Slice(ISlice(), sps, pps), garbage, Slice(PSlice(2), sps, pps), Tail()}, false,
         true, false, 0, 2, 0, 0, 1},
        {"a slice between SPS and PPS sends the search on to the next SPS",
         Stream{Sps(sps), Slice(ISlice(), sps, pps), Sps(other), Pps(pps), Slice(ISlice(), other, pps),
                Slice(PSlice(2), other, pps), Tail()},
         false, true, true, 2, 4, 2, 0, 1},
        {"no SPS", Stream{Pps(pps), Slice(ISlice(), sps, pps), Slice(PSlice(2), sps, pps), Tail()}, true, false,
         false, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Exact data(c.stream.bytes);
        H264StreamDescriptor d;
        EXPECT_EQ(d.Detect(data.data(), data.size(), c.atEnd, c.strict), c.detected);
        EXPECT_EQ(d.IsDetected(), c.detected);
        if (!c.detected)
        {
            // Even when detection fails, the position must be at the SPS that was found, whether
            // the stream ended too early or was refused.
            if (c.configTo != 0)
            {
                EXPECT_EQ(d.GetConfigPosition(), data.data() + c.stream.offsets[c.spsChunk]);
            }
            continue;
        }
        // The position names the SPS, not the start of the stored data. With a leading SEI the
        // data begins at chunk 0 while the position is chunk 1.
        EXPECT_EQ(d.GetConfigPosition(), data.data() + c.stream.offsets[c.spsChunk]);
        const size_t from = c.stream.offsets[c.configFrom], to = c.stream.offsets[c.configTo];
        // A failed ASSERT leaves the whole test function, so the cases after it do not run.
        ASSERT_EQ(d.GetDataSize(), to - from);
        EXPECT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()),
                  Bytes(c.stream.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                        c.stream.bytes.begin() + static_cast<std::ptrdiff_t>(to)));
        EXPECT_TRUE(d.m_SPS.IsValid());
        EXPECT_TRUE(d.m_PPS.IsValid());
        EXPECT_TRUE(d.m_Slice.IsValid());
        EXPECT_EQ(d.m_bInterlaced, c.interlaced);
        EXPECT_EQ(d.m_bTopFieldFirst, c.topFieldFirst);
        // Zero means that no length prefix is in use, as the units in these streams are separated
        // by start codes.
        EXPECT_EQ(d.m_dwNALLengthSize, 0u);
    }

    // Without parameter sets, and with nothing at all.
    H264StreamDescriptor d;
    // Without a start code the expected position is 100 bytes before the end, but not before the
    // beginning: 300 bytes give 200, while 50 bytes give 0.
    const Bytes small(50, 0);
    EXPECT_FALSE(d.Detect(small.data(), static_cast<UINT32>(small.size()), true, true));
    EXPECT_EQ(d.GetConfigPosition(), small.data());
    const Bytes large(300, 0);
    EXPECT_FALSE(d.Detect(large.data(), static_cast<UINT32>(large.size()), true, true));
    EXPECT_EQ(d.GetConfigPosition(), large.data() + 200);
    // Null with size zero has to be accepted as input and reported as not detected.
    EXPECT_FALSE(d.Detect(nullptr, 0, true, true));
}

// Covers a descriptor filled from separate parameter sets, one whose PPS is rejected, and the two
// ways to copy a detected one.
TEST(H264StreamDescriptor, DecoderConfigurationAndCopies)
{
    const SpsFields spsFields;
    const Bytes spsUnit = Sps(spsFields), ppsUnit = Pps(PpsFields());
    // The first four bytes of each built unit are dropped, since the setter takes units without a
    // start code.
    const Bytes sps(spsUnit.begin() + 4, spsUnit.end()), pps(ppsUnit.begin() + 4, ppsUnit.end());

    H264StreamDescriptor d;
    d.SetFromDecoderConfig(sps.data(), static_cast<UINT32>(sps.size()), pps.data(), static_cast<UINT32>(pps.size()), 3);
    ASSERT_TRUE(d.IsDetected());
    // The last argument is the length size minus one, so 3 becomes 4.
    EXPECT_EQ(d.m_dwNALLengthSize, 4u);
    EXPECT_EQ(d.m_SPS.profile_idc, 66);
    // Each parameter set is stored behind a two-byte length, high byte first, whatever the NAL
    // length size is. The high byte is fixed at 0 here, which holds while the units stay below 256
    // bytes.
    Bytes expected = {0, static_cast<BYTE>(sps.size())};
    expected.insert(expected.end(), sps.begin(), sps.end());
    expected.push_back(0);
    expected.push_back(static_cast<BYTE>(pps.size()));
    expected.insert(expected.end(), pps.begin(), pps.end());
    // The extra 4 bytes are the two length fields of two bytes each.
    ASSERT_EQ(d.GetDataSize(), sps.size() + pps.size() + 4);
    EXPECT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()), expected);

    // A PPS that does not read leaves the descriptor undetected and without configuration.
    H264StreamDescriptor bad;
    // The SPS is passed a second time in place of the PPS, so the first read succeeds and the
    // second fails. That is why m_SPS is still valid below while the length size stays 0 instead
    // of becoming 2.
    bad.SetFromDecoderConfig(sps.data(), static_cast<UINT32>(sps.size()), sps.data(), static_cast<UINT32>(sps.size()),
                             1);
    EXPECT_FALSE(bad.IsDetected());
    EXPECT_EQ(bad.GetDataSize(), 0u);
    EXPECT_EQ(bad.m_dwNALLengthSize, 0u);
    EXPECT_TRUE(bad.m_SPS.IsValid());

    // Copies take every field but the position in the bytes detection saw.
    const Stream stream{Sps(spsFields), Pps(PpsFields()), Slice(ISlice(), spsFields, PpsFields()),
                        Slice(PSlice(2), spsFields, PpsFields()), Tail()};
    H264StreamDescriptor detected;
    ASSERT_TRUE(detected.Detect(stream.bytes.data(), static_cast<UINT32>(stream.bytes.size()), false, true));
    // This progressive stream yields 0, so the flag is changed by hand to show that copies take
    // the field's value and do not compute it again.
    detected.m_bInterlaced = 1;
    // Without this check, the null position expected in the copies would prove nothing.
    ASSERT_NE(detected.GetConfigPosition(), nullptr);
    // The caller owns the clone, and the unique_ptr deletes it through the base class. The cast
    // checks that the clone has the derived type; copy does not own anything.
    std::unique_ptr<SPL::BaseStreamDescriptor> clone(detected.Clone());
    auto* copy = dynamic_cast<H264StreamDescriptor*>(clone.get());
    ASSERT_NE(copy, nullptr);
    H264StreamDescriptor assigned;
    assigned = detected;
    for (const H264StreamDescriptor* c : {copy, &assigned})
    {
        EXPECT_TRUE(c->IsDetected());
        EXPECT_EQ(c->GetConfigPosition(), nullptr);
        EXPECT_EQ(Bytes(c->GetData(), c->GetData() + c->GetDataSize()),
                  Bytes(detected.GetData(), detected.GetData() + detected.GetDataSize()));
        EXPECT_TRUE(c->m_SPS.IsValid());
        EXPECT_TRUE(c->m_PPS.IsValid());
        // The value comes from PSlice, so the slice kept is the second one, which completed the
        // detection.
        EXPECT_EQ(c->m_Slice.frame_num, 1u);
        EXPECT_EQ(c->m_bInterlaced, 1);
    }
}

// The picture rectangle: the coded frame less the crop offsets in the units of ITU-T H.264 7.4.2.1.1.
TEST(H264HdrSeqParSet, PictureRectangleIsTheCroppedFrame)
{
    struct Case
    {
        const char* name;
        BYTE profile;
        UINT64 chroma;
        BYTE separate;
        BYTE frameMbsOnly;
        UINT64 widthMbs, heightMapUnits;
        UINT64 left, right, top, bottom;
        // Left, top, right, bottom, with right and bottom exclusive. In the last case right would
        // be 320 - 200 = 120, left of 200, so it is raised to 200; bottom would be negative and
        // becomes 0.
        LONGLONG rect[4];
    };
    const Case cases[] = {
        {"1920x1088 less 4 lines of 4:2:0 pairs", 100, 1, 0, 1, 120, 68, 0, 0, 0, 4, {0, 0, 1920, 1080}},
        {"no chroma_format_idc coded: 4:2:0", 66, 1, 0, 1, 20, 15, 1, 2, 3, 4, {2, 6, 316, 232}},
        {"4:2:0 frame/field: lines count four", 100, 1, 0, 0, 45, 18, 0, 0, 1, 2, {0, 4, 720, 568}},
        {"4:2:2", 122, 2, 0, 1, 20, 15, 1, 1, 1, 1, {2, 1, 318, 239}},
        {"4:2:2 frame/field", 122, 2, 0, 0, 20, 8, 0, 0, 1, 1, {0, 2, 320, 254}},
        {"4:4:4", 244, 3, 0, 1, 20, 15, 1, 1, 1, 1, {1, 1, 319, 239}},
        {"4:4:4 in separate planes", 244, 3, 1, 1, 20, 15, 1, 1, 1, 1, {1, 1, 319, 239}},
        {"monochrome frame/field", 100, 0, 0, 0, 20, 8, 1, 1, 1, 1, {1, 2, 319, 254}},
        {"offsets beyond the frame leave it empty", 100, 1, 0, 1, 20, 15, 100, 100, 0, 200, {200, 0, 200, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpsFields s;
        s.profile_idc = c.profile;
        // SpsRbsp leaves this out for profile 66, so the reader has to assume 4:2:0 there.
        s.chroma_format_idc = c.chroma;
        s.separate_colour_plane_flag = c.separate;
        s.frame_mbs_only_flag = c.frameMbsOnly;
        s.pic_width_in_mbs_minus1 = c.widthMbs - 1;
        s.pic_height_in_map_units_minus1 = c.heightMapUnits - 1;
        s.frame_cropping_flag = 1;
        s.frame_crop_left_offset = c.left;
        s.frame_crop_right_offset = c.right;
        s.frame_crop_top_offset = c.top;
        s.frame_crop_bottom_offset = c.bottom;
        const Exact unit(Sps(s));
        H264HdrSeqParSet sps;
        ASSERT_TRUE(sps.Read(unit.data(), unit.size()));
        const H264PictureRect r = sps.GetPictureRect();
        EXPECT_EQ(r.left, c.rect[0]);
        EXPECT_EQ(r.top, c.rect[1]);
        EXPECT_EQ(r.right, c.rect[2]);
        EXPECT_EQ(r.bottom, c.rect[3]);
        EXPECT_EQ(r.Width(), c.rect[2] - c.rect[0]);
    }
    // Without cropping the rectangle is the coded frame.
    SpsFields plain;
    // Map units now cover two macroblock rows: 15 units of 32 lines make the 480 lines expected
    // below.
    plain.frame_mbs_only_flag = 0;
    const Exact unit(Sps(plain));
    H264HdrSeqParSet sps;
    ASSERT_TRUE(sps.Read(unit.data(), unit.size()));
    EXPECT_EQ(sps.GetPictureRect().Width(), 320);
    EXPECT_EQ(sps.GetPictureRect().Height(), 480);
}
} // namespace
