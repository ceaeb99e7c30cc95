// The media types of the video formats: the generated streams against ffprobe, the VC-1 generator's streams
// against what it wrote, the picture-aspect rule with its edge cases, and one golden format block per format.
#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "MediaTypeTestSupport.h"
#include "platform/MediaGuids.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/h264/H264TestUnits.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCTestUnits.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/mpv/VESUnits.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"
#include "streamlib/formats/vc1/VC1Writer.h"
#include "streamlib/mediatype/H264MediaType.h"
#include "streamlib/mediatype/PictureAspect.h"
#include "streamlib/mediatype/VC1MediaType.h"
#include "streamlib/mediatype/VESMediaType.h"
#include "support/TestStreams.h"

namespace
{
using namespace mediatype_test;
using kolbrin_test::GeneratedStream;

// 2 MiB. The cap also keeps the size within the UINT32 that the detectors take.
constexpr size_t kProbeBytes = 2 << 20;

// Steers three things in the ffprobe test: the detector, the list of subtypes expected and the
// check that reads the block. A new value needs a branch in each.
enum class Kind
{
    // Covers MPEG-1 and MPEG-2 video, which share a detector; which of them a stream is comes from
    // ffprobe's profile and from the subtype offered.
    MPV,
    H264,
    MPEG4,
    H263,
    HEVC,
};

// Hands back the detected descriptor through a base pointer, or null when the detector refuses the
// bytes. From there on the stream takes the same way as in the program: the class behind the
// pointer chooses the builder.
std::unique_ptr<SPL::BaseStreamDescriptor> DetectStream(Kind kind, const Bytes& file)
{
    const UINT32 size = static_cast<UINT32>(std::min(file.size(), kProbeBytes));
    const BYTE* data = file.data();
    switch (kind)
    {
    case Kind::MPV:
    {
        auto d = std::make_unique<SPL_VES::VESStreamDetector>();
        return d->Detect(data, size) ? std::move(d) : nullptr;
    }
    case Kind::H264:
    {
        auto d = std::make_unique<SPL_H264::H264StreamDescriptor>();
        // The third argument is true only when the whole file fits into the probe, so that these
        // bytes are also the end of the stream.
        return d->Detect(data, size, size == file.size(), true) ? std::move(d) : nullptr;
    }
    case Kind::MPEG4:
    {
        auto d = std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>();
        return d->Detect(data, size, true) ? std::move(d) : nullptr;
    }
    case Kind::H263:
    {
        auto d = std::make_unique<SPL_H263::H263StreamDescriptor>();
        return d->Detect(data, size) ? std::move(d) : nullptr;
    }
    case Kind::HEVC:
    {
        // Detect also answers true for slices without parameter sets, which leaves it undetected.
        auto d = std::make_unique<SPL_HEVC::HEVCDescriptor>();
        return d->Detect(data, size) && d->IsDetected() ? std::move(d) : nullptr;
    }
    }
    // Reached only by a value outside the enumeration; each case above returns.
    return nullptr;
}

// ffprobe's "W:H" as a ratio.
double Ratio(const std::string& aspect)
{
    // "16:9" gives 1.777. Text without a colon gives 0, which then fails the lower bound in the
    // H.264 and HEVC checks instead of throwing in stod.
    const size_t colon = aspect.find(':');
    return colon == std::string::npos ? 0 : std::stod(aspect.substr(0, colon)) / std::stod(aspect.substr(colon + 1));
}

// The sides are printed as they stand, without reducing them: 32 and 18 would give "32:18" and not
// match ffprobe's "16:9". The comparison thus checks for lowest terms too.
std::string AspectText(const VIDEOINFOHEADER2& h)
{
    return std::to_string(h.dwPictAspectRatioX) + ":" + std::to_string(h.dwPictAspectRatioY);
}

// The parameter sets and SEI messages of an Annex B byte string, each without its start code.
std::vector<Bytes> NalPayloads(const Bytes& bytes)
{
    std::vector<Bytes> units;
    for (const auto& unit : h264_test::SplitNalUnits(bytes))
    {
        // A unit's offset and size include its start code, which may be three or four bytes long;
        // cutting it off lets units compare equal whichever form was written.
        Bytes payload(bytes.begin() + static_cast<long>(unit.offset + unit.startCode),
                      bytes.begin() + static_cast<long>(unit.offset + unit.size));
        // Zero bytes in front of the next start code can be counted to the unit before it. A NAL
        // unit never ends in a zero byte, so removing them loses nothing of its content.
        while (!payload.empty() && payload.back() == 0)
            payload.pop_back();
        units.push_back(payload);
    }
    return units;
}

// AM_MPEG2Profile and AM_MPEG2Level by ffprobe's names and level numbers.
UINT32 Mpeg2Profile(const std::string& name)
{
    // The block holds the numbers of the AM_MPEG2Profile enumeration and not the bits of the
    // stream. An unknown name gives 0, which none of the listed profiles has.
    return name == "Simple"               ? 1
           : name == "Main"               ? 2
           : name == "SNR Scalable"       ? 3
           : name == "Spatially Scalable" ? 4
           : name == "High"               ? 5
                                          : 0;
}
UINT32 Mpeg2Level(long long level)
{
    // The stream's level codes fall as the level rises, from 10 for low to 4 for high, while
    // AM_MPEG2Level counts up from 1 to 4.
    return level == 10 ? 1 : level == 8 ? 2 : level == 6 ? 3 : level == 4 ? 4 : 0;
}
UINT32 H264ProfileIdc(const std::string& name)
{
    // Both have profile_idc 66; only a constraint flag in the SPS tells them apart, and the block
    // does not carry it.
    if (name == "Constrained Baseline" || name == "Baseline")
        return 66;
    return name == "Main" ? 77 : name == "High" ? 100 : name == "High 10" ? 110 : 0;
}

// Checks either kind of MPEG video: the subtype chooses the structure, each branch leaves its
// configuration bytes in config, and the comparison with ffprobe's extradata at the end is common
// to both.
void CheckMpegVideo(const std::string& name, const CMediaType& mt, const ProbeInfo& probe)
{
    const bool mpeg1 = *mt.Subtype() == MEDIASUBTYPE_MPEG1Payload;
    // VIDEOINFOHEADER and VIDEOINFOHEADER2 agree up to and including the frame time, so this view
    // is good for both formats. Past that field, such as for the bitmap header, the right
    // structure is needed.
    const VIDEOINFOHEADER& vih = Block<VIDEOINFOHEADER>(mt);
    EXPECT_EQ(*mt.FormatType(), mpeg1 ? FORMAT_MPEGVideo : FORMAT_MPEG2Video);
    EXPECT_EQ(vih.rcSource.right, probe.Int("width"));
    EXPECT_EQ(vih.rcSource.bottom, probe.Int("height"));
    // The frame time is truncated to 100-ns units.
    EXPECT_NEAR(static_cast<double>(vih.AvgTimePerFrame), probe.FrameDuration(), 1.0);
    Bytes config;
    if (mpeg1)
    {
        const auto& vi = Block<MPEG1VIDEOINFO>(mt);
        EXPECT_EQ(vi.hdr.bmiHeader.biWidth, probe.Int("width"));
        // The length is the full sizeof plus the header bytes, although these start at the array
        // inside the structure. Some zero bytes are therefore left at the end; the golden blocks
        // show them.
        EXPECT_EQ(mt.FormatLength(), sizeof(MPEG1VIDEOINFO) + vi.cbSequenceHeader);
        config = BlockBytes(mt, MPEG1VIDEOINFO_HEADER_OFFSET, vi.cbSequenceHeader);
    }
    else
    {
        const auto& vi = Block<MPEG2VIDEOINFO>(mt);
        EXPECT_EQ(vi.hdr.bmiHeader.biHeight, probe.Int("height"));
        EXPECT_EQ(AspectText(vi.hdr), probe.Str("display_aspect_ratio"));
        EXPECT_EQ(vi.hdr.dwInterlaceFlags, probe.Str("field_order") == "progressive" ? 0u : 1u);
        EXPECT_EQ(vi.dwProfile, Mpeg2Profile(probe.Str("profile")));
        // ffprobe gives the level as coded in the stream, so main level arrives as 8 and has to
        // appear as 2.
        EXPECT_EQ(vi.dwLevel, Mpeg2Level(probe.Int("level")));
        EXPECT_EQ(mt.FormatLength(), sizeof(MPEG2VIDEOINFO) + vi.cbSequenceHeader);
        config = BlockBytes(mt, MPEG2VIDEOINFO_HEADER_OFFSET, vi.cbSequenceHeader);
    }
    // Own value: the configuration ends at the first unit behind the sequence header and its extension, so a
    // sequence display extension that ffmpeg counts in is left out; ffprobe's bytes start with ours.
    ASSERT_FALSE(config.empty());
    // This bound must hold before the comparison below, which reads config.size() bytes from
    // ffprobe's data. An empty configuration is ruled out first, since it would match anything.
    ASSERT_LE(config.size(), probe.extradata.size()) << name;
    EXPECT_TRUE(std::equal(config.begin(), config.end(), probe.extradata.begin())) << name;
}

// For Annex B streams, whose parameter sets keep their start codes. The visible size is in the
// source rectangle and the coded size in the bitmap header.
void CheckH264(const std::string& name, const CMediaType& mt, const ProbeInfo& probe)
{
    const auto& vi = Block<MPEG2VIDEOINFO>(mt);
    EXPECT_EQ(*mt.FormatType(), FORMAT_MPEG2Video);
    EXPECT_EQ(vi.hdr.rcSource.right - vi.hdr.rcSource.left, probe.Int("width"));
    EXPECT_EQ(vi.hdr.rcSource.bottom - vi.hdr.rcSource.top, probe.Int("height"));
    // The bitmap is the coded frame, whole macroblocks.
    EXPECT_EQ(vi.hdr.bmiHeader.biWidth % 16, 0);
    EXPECT_EQ(vi.hdr.bmiHeader.biHeight % 16, 0);
    // For 1080 visible lines the coded frame has 68 macroblock rows, 1088 lines.
    EXPECT_GE(vi.hdr.bmiHeader.biHeight, probe.Int("height"));
    EXPECT_NEAR(static_cast<double>(vi.hdr.AvgTimePerFrame), probe.FrameDuration(), 1.0);
    // Own value: a display aspect between 1.111 and 1.999 is taken as 16:9 or 4:3 (720x576's 5:4 as 4:3).
    const double dar = Ratio(probe.Str("display_aspect_ratio"));
    // Guards the rule used next, which holds only inside this band. A stream with another aspect
    // has to stop here and not be judged by it.
    ASSERT_GT(dar, 1.111);
    ASSERT_LT(dar, 1.999);
    EXPECT_EQ(AspectText(vi.hdr), dar > 1.555 ? "16:9" : "4:3") << name;
    EXPECT_EQ(vi.hdr.dwInterlaceFlags, probe.Str("field_order") == "progressive" ? 0u : 1u);
    // Unlike MPEG-2, the H.264 block carries profile_idc and level_idc unchanged, for example 100
    // for High and 40 for level 4.0.
    EXPECT_EQ(vi.dwProfile, H264ProfileIdc(probe.Str("profile")));
    EXPECT_EQ(static_cast<long long>(vi.dwLevel), probe.Int("level"));
    // For H.264 this field is the size of the NAL length prefix; 0 goes with start codes. The
    // decoder configuration tests below see 4 and 2 here.
    EXPECT_EQ(vi.dwFlags, 0u);
    // Own value: the configuration holds the SEI units that stand around the parameter sets as well; every unit
    // of ffprobe's extradata is among ours.
    const Bytes config = BlockBytes(mt, MPEG2VIDEOINFO_HEADER_OFFSET, vi.cbSequenceHeader);
    EXPECT_EQ(mt.FormatLength(), sizeof(MPEG2VIDEOINFO) + vi.cbSequenceHeader);
    const std::vector<Bytes> ours = NalPayloads(config);
    // Membership and not equality: each unit ffprobe has must be among ours, while extra units on
    // our side are allowed, and so is another order.
    for (const Bytes& unit : NalPayloads(probe.extradata))
        EXPECT_NE(std::find(ours.begin(), ours.end(), unit), ours.end())
            << name << " lacks NAL type " << (unit[0] & 31);
}

// HEVC has no structure of its own here: the block is a VIDEOINFOHEADER2 with the parameter sets
// directly behind it, and no field gives their length except through biSize.
void CheckHevc(const std::string& name, const CMediaType& mt, const ProbeInfo& probe)
{
    const auto& vih = Block<VIDEOINFOHEADER2>(mt);
    EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo2);
    EXPECT_FALSE(mt.IsFixedSize());
    EXPECT_TRUE(mt.IsTemporalCompressed());
    // Own value: the picture is the coded one, pic_width_in_luma_samples x pic_height_in_luma_samples, with no
    // conformance window taken off (ffprobe's coded size).
    EXPECT_EQ(vih.rcSource.right, probe.Int("coded_width"));
    EXPECT_EQ(vih.rcSource.bottom, probe.Int("coded_height"));
    EXPECT_EQ(vih.bmiHeader.biWidth, probe.Int("coded_width"));
    EXPECT_EQ(vih.bmiHeader.biHeight, probe.Int("coded_height"));
    EXPECT_EQ(vih.bmiHeader.biCompression, MAKEFOURCC('H', 'E', 'V', 'C'));
    EXPECT_NEAR(static_cast<double>(vih.AvgTimePerFrame), probe.FrameDuration(), 1.0);
    // Own value: a display aspect between 1.111 and 1.999 is taken as 16:9 or 4:3.
    const double dar = Ratio(probe.Str("display_aspect_ratio"));
    EXPECT_EQ(AspectText(vih), dar > 1.555 ? "16:9" : "4:3") << name;
    // The parameter sets behind the structure, then one byte 0; the bitmap header reaches over both.
    const size_t size = mt.FormatLength() - sizeof(VIDEOINFOHEADER2) - 1;
    // 40 bytes of header, the parameter sets and the closing byte: for 80 bytes of sets biSize is
    // 121. A reader that takes biSize for a plain 40 misses them.
    EXPECT_EQ(vih.bmiHeader.biSize, sizeof(BITMAPINFOHEADER) + 1 + size);
    EXPECT_EQ(BlockBytes(mt, mt.FormatLength() - 1, 1), Bytes{0});
    // The closing zero byte is outside this range, and the start codes are stripped on both sides
    // before comparing.
    const std::vector<Bytes> ours = NalPayloads(BlockBytes(mt, sizeof(VIDEOINFOHEADER2), size));
    for (const Bytes& unit : NalPayloads(probe.extradata))
        EXPECT_NE(std::find(ours.begin(), ours.end(), unit), ours.end()) << name << " lacks a unit of ffprobe's";
}

// The configuration stands directly behind VIDEOINFOHEADER, without a length field, so its size is
// what remains of the format length.
void CheckMpeg4(const std::string& name, const CMediaType& mt, const ProbeInfo& probe)
{
    const auto& vih = Block<VIDEOINFOHEADER>(mt);
    EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_EQ(mt.lSampleSize, 65535u);
    EXPECT_EQ(vih.rcSource.right, probe.Int("width"));
    EXPECT_EQ(vih.rcSource.bottom, probe.Int("height"));
    EXPECT_EQ(vih.bmiHeader.biWidth, probe.Int("width"));
    EXPECT_EQ(vih.bmiHeader.biHeight, probe.Int("height"));
    // Own value: the frame time is 333333 whatever the stream's rate.
    EXPECT_EQ(vih.AvgTimePerFrame, 333333);
    // Own value: the configuration is the video object layer alone, which ends ffprobe's extradata (after the
    // visual object sequence and visual object headers).
    const Bytes config = BlockBytes(mt, sizeof(VIDEOINFOHEADER), mt.FormatLength() - sizeof(VIDEOINFOHEADER));
    ASSERT_GE(config.size(), 4u);
    // Video object layer start codes run from 0x20 to 0x2F, the low four bits being the layer's
    // number, so only the high four are compared.
    EXPECT_EQ(config[3] & 0xF0, 0x20);
    // Searched for anywhere in ffprobe's bytes, because other headers come before it there; a
    // comparison from the start would fail.
    EXPECT_TRUE(Contains(probe.extradata, config)) << name;
}

void CheckH263(const CMediaType& mt, const ProbeInfo& probe)
{
    const auto& vih = Block<VIDEOINFOHEADER2>(mt);
    EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo2);
    EXPECT_EQ(mt.lSampleSize, 65535u);
    EXPECT_EQ(vih.rcSource.right, probe.Int("width"));
    EXPECT_EQ(vih.rcSource.bottom, probe.Int("height"));
    // Three bytes for each pixel: a QCIF picture of 176x144 gives 76032.
    EXPECT_EQ(vih.bmiHeader.biSizeImage, static_cast<DWORD>(probe.Int("width") * probe.Int("height") * 3));
    EXPECT_EQ(vih.bmiHeader.biCompression, MAKEFOURCC('H', '2', '6', '3'));
    // Own value: the frame time is 333333 whatever the picture clock.
    EXPECT_EQ(vih.AvgTimePerFrame, 333333);
    // A byte 1, then the first picture from its start code (ITU-T H.263 5.1.1: 0000 0000 0000 0000 1 00000).
    const Bytes tail = BlockBytes(mt, sizeof(VIDEOINFOHEADER2), 4);
    ASSERT_EQ(tail.size(), 4u);
    EXPECT_EQ(tail[0], 1);
    EXPECT_EQ(tail[1], 0);
    EXPECT_EQ(tail[2], 0);
    // The start code is 22 bits long. Its last six, 100000, fill the top of this byte, and the
    // lowest two bits already belong to the temporal reference, hence the mask.
    EXPECT_EQ(tail[3] & 0xFC, 0x80);
}

// For each stream: detect it from its head, let the builder make the offers, ask ffprobe about the
// same file, and compare. The subtypes and their order are settled first, then the first block
// field by field.
TEST(VideoMediaTypes, GeneratedStreamsAgreeWithFfprobe)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    struct Case
    {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"mpeg1.m1v", Kind::MPV},
        {"mpeg2_closed_gop.m2v", Kind::MPV},
        {"mpeg2_open_gop.m2v", Kind::MPV},
        {"mpeg2_interlaced.m2v", Kind::MPV},
        {"mpeg2_23976.m2v", Kind::MPV},
        {"mpeg2_16x9.m2v", Kind::MPV},
        {"mpeg2_2997_matrix.m2v", Kind::MPV},
        {"h264_high_bframes.h264", Kind::H264},
        {"h264_high_no_bframes.h264", Kind::H264},
        {"h264_main_bframes.h264", Kind::H264},
        {"h264_main_hrd.h264", Kind::H264},
        {"h264_baseline.h264", Kind::H264},
        {"h264_bpyramid.h264", Kind::H264},
        {"h264_open_gop.h264", Kind::H264},
        {"h264_mbaff.h264", Kind::H264},
        {"h264_1080p.h264", Kind::H264},
        {"mpeg4_simple.m4v", Kind::MPEG4},
        {"mpeg4_asp_bframes.m4v", Kind::MPEG4},
        {"mpeg4_asp_qpel.m4v", Kind::MPEG4},
        {"mpeg4_xvid_gmc.m4v", Kind::MPEG4},
        {"h263_qcif.h263", Kind::H263},
        {"h263_cif.h263", Kind::H263},
        {"h263p_320x240.h263", Kind::H263},
        {"hevc_main.hevc", Kind::HEVC},
        {"hevc_main10.hevc", Kind::HEVC},
        {"hevc_hrd_layers.hevc", Kind::HEVC},
        {"hevc_rext444.hevc", Kind::HEVC},
    };
    // Streams that were not generated are passed over without failing. The count keeps a run in
    // which none was there from showing as a pass.
    int checked = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = GeneratedStream(c.name);
        if (path.empty())
            continue;
        const Bytes file = kolbrin_test::ReadFile(path);
        const auto descriptor = DetectStream(c.kind, file);
        // A generated stream that goes undetected is a failure and not a skip.
        ASSERT_NE(descriptor, nullptr);
        const std::vector<CMediaType> offers = Offers(*descriptor);
        const ProbeInfo probe = ProbeStream(path, "v:0");
        ASSERT_FALSE(probe.values.empty());
        std::vector<GUID> expected;
        switch (c.kind)
        {
        case Kind::MPV:
            // ffprobe has no profile name for MPEG-1 video and says "unknown", which is what
            // separates the two here.
            expected = {probe.Str("profile") == "unknown" ? MEDIASUBTYPE_MPEG1Payload : MEDIASUBTYPE_MPEG2_VIDEO};
            break;
        case Kind::H264:
            // Streams with start codes are offered under two subtypes; a descriptor made from a
            // decoder configuration gets AVC1 alone, as the tests further down show.
            expected = {MEDIASUBTYPE_H264_2, MEDIASUBTYPE_H264};
            break;
        case Kind::MPEG4:
            expected = {MEDIASUBTYPE_divx};
            break;
        case Kind::H263:
            expected = {MEDIASUBTYPE_h263};
            break;
        case Kind::HEVC:
            expected = {MEDIASUBTYPE_HEVC, MEDIASUBTYPE_HEVC_2};
            break;
        }
        // Compared as a list, so the order counts as well: the first offer is the preferred one in
        // DirectShow.
        ASSERT_EQ(Subtypes(offers), expected);
        for (const CMediaType& mt : offers)
        {
            EXPECT_EQ(*mt.Type(), MEDIATYPE_Video);
            // Every offer of a stream carries the same block.
            EXPECT_EQ(AllOf(mt), AllOf(offers.front()));
        }
        // The first block stands for all, since the loop above has shown the others equal to it.
        switch (c.kind)
        {
        case Kind::MPV:
            CheckMpegVideo(c.name, offers[0], probe);
            break;
        case Kind::H264:
            CheckH264(c.name, offers[0], probe);
            break;
        case Kind::MPEG4:
            CheckMpeg4(c.name, offers[0], probe);
            break;
        case Kind::H263:
            CheckH263(offers[0], probe);
            break;
        case Kind::HEVC:
            CheckHevc(c.name, offers[0], probe);
            break;
        }
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no video stream generated";
}

// The generator knows what it wrote, so the expected values come from its streams directly and no
// tool is needed.
TEST(VideoMediaTypes, VC1GeneratorStreamsGiveTheirSequenceLayerAndEntryPoint)
{
    struct Case
    {
        const char* name;
        vc1_test::Stream stream;
        LONG width, height;
        REFERENCE_TIME duration;
        const char* aspect;
        // The byte between the structure and the sequence layer. It differs between the two
        // streams, so it cannot be checked as a constant.
        BYTE lead;
    };
    // Frame times are in 100-ns units: 10000000 / 25 is 400000, and 10000000 / 30 is cut to
    // 333333. For the second stream 720 x 16 to 576 x 15 is 11520 to 8640, which is 4:3.
    const Case cases[] = {
        // 25 fps (FRAMERATENR 2, FRAMERATEDR 1), square pixels, progressive.
        {"progressive", vc1_test::ProgressiveStream(), 320, 240, 400000, "4:3", 0x21},
        // 30 fps by FRAMERATEEXP, pixels 16:15, interlaced.
        {"interlaced", vc1_test::InterlacedStream(), 720, 576, 333333, "4:3", 0x01},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SPL_VC1::VC1StreamDescriptor d;
        ASSERT_TRUE(d.Detect(c.stream.bytes.data(), static_cast<UINT32>(c.stream.bytes.size())));
        const std::vector<CMediaType> offers = Offers(d);
        ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_WVC1});
        const CMediaType& mt = offers[0];
        EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo2);
        EXPECT_FALSE(mt.IsFixedSize());
        EXPECT_TRUE(mt.IsTemporalCompressed());
        const auto& vih = Block<VIDEOINFOHEADER2>(mt);
        EXPECT_EQ(vih.rcSource.right, c.width);
        EXPECT_EQ(vih.rcSource.bottom, c.height);
        EXPECT_EQ(vih.bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih.bmiHeader.biHeight, c.height);
        EXPECT_EQ(vih.AvgTimePerFrame, c.duration);
        EXPECT_EQ(AspectText(vih), c.aspect);
        // The sequence layer and the entry point as written, behind the lead byte.
        const auto& units = c.stream.units;
        // The cut below relies on the stream opening with exactly these two units, so that the
        // third one's position is the end of the configuration.
        ASSERT_EQ(units[0].kind, 'S');
        ASSERT_EQ(units[1].kind, 'E');
        const Bytes written(c.stream.bytes.begin(), c.stream.bytes.begin() + static_cast<long>(units[2].pos));
        // 40 bytes of header, one for the lead byte and the written units; the format length
        // counts the same tail behind the whole VIDEOINFOHEADER2.
        EXPECT_EQ(vih.bmiHeader.biSize, sizeof(BITMAPINFOHEADER) + 1 + written.size());
        EXPECT_EQ(mt.FormatLength(), sizeof(VIDEOINFOHEADER2) + 1 + written.size());
        EXPECT_EQ(BlockBytes(mt, sizeof(VIDEOINFOHEADER2), 1), Bytes{c.lead});
        EXPECT_EQ(BlockBytes(mt, sizeof(VIDEOINFOHEADER2) + 1, written.size()), written);
    }
}

// Covers the shared rule without a stream. A quotient between 1.111 and 1.999 is rounded to 4:3 or
// 16:9, split at 1.555; outside that band the exact ratio is reduced, and a result with a zero
// side becomes 1:1.
TEST(PictureAspect, RoundsNearTheCommonAspectsAndNeverGivesAZeroSide)
{
    struct Case
    {
        const char* name;
        UINT64 width, height;
        // False means that the stream gives no sample aspect. The size is then only reduced:
        // 1920x1088 divides by 64 to 30:17, where square samples stated openly give 16:9.
        bool info;
        UINT32 idc, sarWidth, sarHeight;
        DWORD x, y;
    };
    // Sample aspects multiply the width: 720 x 16 over 576 x 11 is 1.818 and rounds to 16:9, while
    // 12:11 gives 1.364 and so 4:3. A reserved code skips the rounding: 720x576 stays 5:4 although
    // 1.25 lies inside the band.
    const Case cases[] = {
        {"no VUI aspect: the reduced size", 1920, 1088, false, 1, 0, 0, 30, 17},
        {"square samples, 1920x1088 rounds to 16:9", 1920, 1088, true, 1, 0, 0, 16, 9},
        {"unspecified (0) is square", 320, 240, true, 0, 0, 0, 4, 3},
        {"720x576 with 16:11 samples is 16:9", 720, 576, true, 4, 0, 0, 16, 9},
        {"720x576 with 12:11 samples is 4:3", 720, 576, true, 2, 0, 0, 4, 3},
        {"table 14 is 4:3 samples", 1440, 1080, true, 14, 0, 0, 16, 9},
        {"reserved idc leaves W:H", 720, 576, true, 20, 0, 0, 5, 4},
        {"extended SAR", 352, 288, true, 255, 12, 11, 4, 3},
        {"outside the band: reduced", 320, 120, true, 1, 0, 0, 8, 3},
        {"narrow: reduced", 240, 320, true, 1, 0, 0, 3, 4},
        // The quotient is kept in single precision before the comparison with the double bounds.
        {"1.111 lies below its own bound", 1111, 1000, true, 1, 0, 0, 1111, 1000},
        {"1.555 lies below its own bound", 1555, 1000, true, 1, 0, 0, 4, 3},
        {"1.999 lies below its own bound", 1999, 1000, true, 1, 0, 0, 16, 9},
        {"2.0 is outside", 2000, 1000, true, 1, 0, 0, 2, 1},
        // No side is 0 (the sample aspect is taken as 1:1 when a side of it is 0).
        {"sar_width 0", 320, 240, true, 255, 0, 5, 4, 3},
        {"sar_height 0", 320, 240, true, 255, 5, 0, 4, 3},
        {"the quotient truncates to 0", 16, 16, true, 255, 5000, 1, 1, 1},
        {"width 0", 0, 240, true, 1, 0, 0, 1, 1},
        {"height 0", 320, 0, false, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases)
    {
        const SPL::PictAspect a = SPL::PictureAspect(c.width, c.height, c.info, c.idc, c.sarWidth, c.sarHeight);
        EXPECT_EQ(a.x, c.x) << c.name;
        EXPECT_EQ(a.y, c.y) << c.name;
    }
}

// An H.264 descriptor from a decoder configuration (NAL length size lengthSize) of the SPS fields.
SPL_H264::H264StreamDescriptor FromDecoderConfig(const h264_test::SpsFields& fields, BYTE lengthSizeMinusOne = 3)
{
    // The SPS is built without a start code, while the PPS has one of four bytes, which the call
    // below steps over.
    const Bytes sps = h264_test::Sps(fields, 0);
    const Bytes pps = h264_test::Pps(h264_test::PpsFields());
    SPL_H264::H264StreamDescriptor d;
    d.SetFromDecoderConfig(sps.data(), static_cast<UINT32>(sps.size()), pps.data() + 4,
                           static_cast<UINT32>(pps.size() - 4), lengthSizeMinusOne);
    return d;
}

// Sizes from the fields: 120 macroblocks make 1920 columns, 68 rows make 1088 lines, and the crop
// of 4 units of two lines takes 8 off, leaving 1080.
TEST(H264MediaType, CroppedFrameKeepsTheCodedBitmapAndIsOfferedOnceAsAVC1)
{
    h264_test::SpsFields fields;
    fields.profile_idc = 100;
    fields.pic_width_in_mbs_minus1 = 119;
    fields.pic_height_in_map_units_minus1 = 67;
    fields.frame_cropping_flag = 1;
    fields.frame_crop_bottom_offset = 4; // 4:2:0, progressive: two lines each
    SPL_H264::H264StreamDescriptor d = FromDecoderConfig(fields);
    ASSERT_TRUE(d.IsDetected());
    // The descriptor keeps the real size, one more than the 3 passed in; the same 4 turns up in
    // dwFlags below.
    ASSERT_EQ(d.m_dwNALLengthSize, 4u);
    // Set on the parsed record and not in the SPS bytes; the builder reads the aspect from the
    // record, so this is enough to change its result.
    d.m_SPS.vui_parameters_present_flag = 1;
    d.m_SPS.aspect_ratio_info_present_flag = 1;
    d.m_SPS.aspect_ratio_idc = 1;
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_AVC1});
    const auto& vi = Block<MPEG2VIDEOINFO>(offers[0]);
    EXPECT_EQ(vi.hdr.rcSource.left, 0);
    EXPECT_EQ(vi.hdr.rcSource.top, 0);
    EXPECT_EQ(vi.hdr.rcSource.right, 1920);
    // The rectangles show the cropped picture, while biHeight below keeps the 1088 coded lines. A
    // decoder needs the second and a renderer the first, so the two must not be made equal.
    EXPECT_EQ(vi.hdr.rcSource.bottom, 1080);
    EXPECT_EQ(vi.hdr.rcTarget.bottom, 1080);
    EXPECT_EQ(vi.hdr.bmiHeader.biWidth, 1920);
    EXPECT_EQ(vi.hdr.bmiHeader.biHeight, 1088);
    EXPECT_EQ(AspectText(vi.hdr), "16:9");
    EXPECT_EQ(vi.dwFlags, 4u);
    EXPECT_EQ(vi.dwProfile, 100u);
}

// Table codes shrink the horizontal value and leave the vertical one at 2868, while an extended
// aspect leaves the horizontal one and stretches the vertical. Streams without an aspect, and
// reserved codes, keep the fixed pair 2868 and 3128.
TEST(H264MediaType, PelsPerMeterCarryTheSampleAspect)
{
    struct Case
    {
        const char* name;
        BYTE vui, info;
        UINT32 idc, sarWidth, sarHeight;
        LONG x, y;
    };
    // Integer division cuts the results: 11 x 2868 / 12 is 2629 and 3 x 2868 / 4 is 2151. The
    // extended 4:3 gives 4 x 2868 / 3, which is 3824.
    const Case cases[] = {
        {"no VUI", 0, 0, 0, 0, 0, 2868, 3128},
        {"no aspect info", 1, 0, 0, 0, 0, 2868, 3128},
        {"table 12:11", 1, 1, 2, 0, 0, 11 * 2868 / 12, 2868},
        {"table 4:3", 1, 1, 14, 0, 0, 3 * 2868 / 4, 2868},
        {"reserved idc", 1, 1, 100, 0, 0, 2868, 3128},
        {"extended 4:3", 1, 1, 255, 4, 3, 2868, 4 * 2868 / 3},
        // A side of 0 is taken as 1:1 here as in the aspect: no division by it.
        {"extended 5:0", 1, 1, 255, 5, 0, 2868, 2868},
        {"extended 0:5", 1, 1, 255, 0, 5, 2868, 2868},
    };
    for (const Case& c : cases)
    {
        // A new descriptor for each row, so that no sample aspect of an earlier row is left in the
        // record.
        SPL_H264::H264StreamDescriptor d = FromDecoderConfig(h264_test::SpsFields());
        d.m_SPS.vui_parameters_present_flag = c.vui;
        d.m_SPS.aspect_ratio_info_present_flag = c.info;
        d.m_SPS.aspect_ratio_idc = c.idc;
        d.m_SPS.sar_width = c.sarWidth;
        d.m_SPS.sar_height = c.sarHeight;
        const std::vector<CMediaType> offers = Offers(d);
        ASSERT_EQ(offers.size(), 1u) << c.name;
        const auto& vi = Block<MPEG2VIDEOINFO>(offers[0]);
        EXPECT_EQ(vi.hdr.bmiHeader.biXPelsPerMeter, c.x) << c.name;
        EXPECT_EQ(vi.hdr.bmiHeader.biYPelsPerMeter, c.y) << c.name;
        // The rows with a zero side must not reach the display aspect either.
        EXPECT_NE(vi.hdr.dwPictAspectRatioX, 0u) << c.name;
        EXPECT_NE(vi.hdr.dwPictAspectRatioY, 0u) << c.name;
    }
}

// A detected MPEG-2 descriptor over a sequence header of the size and aspect code given.
SPL_VES::VESStreamDetector Mpeg2(std::uint32_t width, std::uint32_t height, std::uint32_t aspect)
{
    ves_test::SeqHdr seq;
    seq.width = width;
    seq.height = height;
    seq.aspect = aspect;
    ves_test::SeqExt ext;
    // Not progressive, which is why the aspect test can expect interlace flag 1 for each row.
    ext.progressive = 0;
    const Bytes stream = ves_test::Join({seq.Build(), ext.Build(), ves_test::Gop().Build(), ves_test::Picture().Build(),
                                         ves_test::Slice(), ves_test::SequenceEnd()});
    SPL_VES::VESStreamDetector d;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that gives one back. After a failure the caller goes on with an undetected
    // descriptor.
    EXPECT_TRUE(d.Detect(stream.data(), static_cast<UINT32>(stream.size())));
    return d;
}

// In MPEG-2 the code names the display aspect itself, so the frame size matters only for code 1,
// square samples. There the size is reduced and not rounded: 720x576 gives 5:4 and 352x288 gives
// 11:9.
TEST(VESMediaType, DisplayAspectByAspectRatioInformation)
{
    struct Case
    {
        std::uint32_t width, height, code;
        DWORD x, y;
    };
    // Code 4 is 2.21:1, kept in whole numbers as 221:100. Of the higher codes shown, 5 and 7 go to
    // 16:9, 8 and 14 to 4:3.
    const Case cases[] = {
        {720, 576, 1, 5, 4},
        {352, 288, 1, 11, 9},
        {720, 576, 2, 4, 3},
        {720, 576, 3, 16, 9},
        {720, 576, 4, 221, 100},
        {720, 576, 5, 16, 9},
        {720, 576, 7, 16, 9},
        {720, 576, 8, 4, 3},
        {720, 576, 14, 4, 3},
        // Square samples of a frame with a side of 0: 1:1, for either side.
        {0, 576, 1, 1, 1},
        {720, 0, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        const SPL_VES::VESStreamDetector d = Mpeg2(c.width, c.height, c.code);
        const std::vector<CMediaType> offers = Offers(d);
        ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_MPEG2_VIDEO});
        const auto& vi = Block<MPEG2VIDEOINFO>(offers[0]);
        EXPECT_EQ(vi.hdr.dwPictAspectRatioX, c.x) << c.width << "x" << c.height << " code " << c.code;
        EXPECT_EQ(vi.hdr.dwPictAspectRatioY, c.y) << c.width << "x" << c.height << " code " << c.code;
        EXPECT_EQ(vi.hdr.dwInterlaceFlags, 1u);
    }
    // The codes the header read refuses, set on the record: 0 is square, 15 reads as 4:3.
    for (const auto& [code, x, y] : {std::tuple<BYTE, DWORD, DWORD>{0, 1, 1}, {15, 4, 3}})
    {
        // Starts from code 3, whose answer is 16:9. Neither expected result equals that, so each
        // shows that the value set below was read.
        SPL_VES::VESStreamDetector d = Mpeg2(720, 576, 3);
        d.m_SeqHdr.aspect_ratio_information = code;
        const std::vector<CMediaType> offers = Offers(d);
        // at(0) throws when there is no offer, which fails the test cleanly; [0] on an empty
        // vector would be undefined.
        const auto& vi = Block<MPEG2VIDEOINFO>(offers.at(0));
        EXPECT_EQ(vi.hdr.dwPictAspectRatioX, x);
        EXPECT_EQ(vi.hdr.dwPictAspectRatioY, y);
    }
}

TEST(VC1MediaType, AnAspectProductOfZeroIsSquare)
{
    const vc1_test::Stream s = vc1_test::ProgressiveStream();
    SPL_VC1::VC1StreamDescriptor d;
    ASSERT_TRUE(d.Detect(s.bytes.data(), static_cast<UINT32>(s.bytes.size())));
    // The zero is put on the record after detection, since the stream itself has square pixels.
    // The product of width and pixel width is then 0, and the block must show 1:1.
    d.m_VC1HdrSequenceLayer.ASPECT_HORIZ_SIZE = 0;
    const std::vector<CMediaType> offers = Offers(d);
    const auto& vih = Block<VIDEOINFOHEADER2>(offers.at(0));
    EXPECT_EQ(vih.dwPictAspectRatioX, 1u);
    EXPECT_EQ(vih.dwPictAspectRatioY, 1u);
}

// An undetected descriptor still tells its format by its class, so the subtypes are offered, but
// there is nothing to fill a block with. Format type and length must then both be empty.
TEST(VideoMediaTypes, UndetectedDescriptorsGetTheirTypesWithoutFormat)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<SPL::BaseStreamDescriptor> d;
        std::vector<GUID> subtypes;
        // True for VC-1 and HEVC, whose samples are marked as variable in size even before
        // anything is detected.
        bool variable;
    };
    Case cases[] = {
        {"MPEG video", std::make_unique<SPL_VES::VESStreamDetector>(), {MEDIASUBTYPE_MPEG2_VIDEO}, false},
        {"H.264", std::make_unique<SPL_H264::H264StreamDescriptor>(), {MEDIASUBTYPE_H264_2, MEDIASUBTYPE_H264}, false},
        {"MPEG-4", std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>(), {MEDIASUBTYPE_divx}, false},
        {"VC-1", std::make_unique<SPL_VC1::VC1StreamDescriptor>(), {MEDIASUBTYPE_WVC1}, true},
        {"H.263", std::make_unique<SPL_H263::H263StreamDescriptor>(), {MEDIASUBTYPE_h263}, false},
        {"HEVC", std::make_unique<SPL_HEVC::HEVCDescriptor>(), {MEDIASUBTYPE_HEVC, MEDIASUBTYPE_HEVC_2}, true},
    };
    for (const Case& c : cases)
    {
        const std::vector<CMediaType> offers = Offers(*c.d);
        EXPECT_EQ(Subtypes(offers), c.subtypes) << c.name;
        for (const CMediaType& mt : offers)
        {
            EXPECT_EQ(*mt.Type(), MEDIATYPE_Video) << c.name;
            EXPECT_EQ(*mt.FormatType(), GUID_NULL) << c.name;
            EXPECT_EQ(mt.FormatLength(), 0u) << c.name;
            EXPECT_EQ(mt.IsFixedSize(), !c.variable) << c.name;
            // The default stays. The 65535 that detected MPEG-4 and H.263 streams get is set
            // together with the block.
            EXPECT_EQ(mt.lSampleSize, 1u) << c.name;
        }
    }
    // The MPEG video builder says so.
    kolbrin_test::RecordingMediaTypeHandler handler;
    SPL_VES::VESStreamDetector undetected;
    // S_FALSE is a success code: SUCCEEDED holds for it, so only a comparison with S_OK shows that
    // the type offered has no format.
    EXPECT_EQ(SPL_VES::MakeType(&handler, &undetected), S_FALSE);
    EXPECT_EQ(handler.m_MediaTypes.size(), 1u);
}

// The golden blocks: each byte written by the layout the format structures have in Windows.

LE& BitmapHeader(LE& le, std::uint32_t size, std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t fourcc,
                 std::uint32_t image, std::int32_t xppm, std::int32_t yppm, std::uint16_t planes = 0)
{
    // Writes the 40 bytes of a BITMAPINFOHEADER in their order in memory. The last parameter,
    // planes, goes between height and bit count; the MPEG-1, MPEG-2 and H.264 blocks leave it at
    // 0, the others pass 1. The closing zeros are the two colour fields.
    return le.U32(size)
        .U32(static_cast<std::uint32_t>(w))
        .U32(static_cast<std::uint32_t>(h))
        .U16(planes)
        .U16(bits)
        .U32(fourcc)
        .U32(image)
        .U32(static_cast<std::uint32_t>(xppm))
        .U32(static_cast<std::uint32_t>(yppm))
        .U32(0)
        .U32(0);
}

// Pins the whole MPEG-2 block, so that a shifted field or a changed padding shows up even where
// the checks on single fields would pass.
TEST(VideoMediaTypes, GoldenMpeg2Block)
{
    ves_test::SeqHdr seq;
    seq.width = 720;
    seq.height = 576;
    seq.aspect = 3;
    seq.frameRateCode = 3;
    // Counted in units of 400 bits per second: 15000 gives the 6000000 in the block.
    seq.bitRateValue = 15000;
    ves_test::SeqExt ext; // main profile, main level
    ext.progressive = 0;
    // Kept apart from the stream, because these two units alone must come back as the sequence
    // header; the group of pictures behind them ends it.
    const Bytes config = ves_test::Join({seq.Build(), ext.Build()});
    const Bytes stream = ves_test::Join(
        {config, ves_test::Gop().Build(), ves_test::Picture().Build(), ves_test::Slice(), ves_test::SequenceEnd()});
    SPL_VES::VESStreamDetector d;
    ASSERT_TRUE(d.Detect(stream.data(), static_cast<UINT32>(stream.size())));
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(offers.size(), 1u);
    LE le;
    le.Rect(0, 0, 720, 576).Rect(0, 0, 720, 576).U32(6000000).U32(0).U64(400000);
    le.U32(1).U32(0).U32(16).U32(9).U32(0).U32(0); // interlace, copy protection, aspect, control, reserved
    // The vertical value is 2000 times the factor for aspect code 3, cut to an integer: 0.7031 x
    // 2000 is 1406.2, so 1406 is stored. It stands beside the display aspect of 16:9.
    BitmapHeader(le, 40, 720, 576, 0, 0, 0, 2000, static_cast<std::int32_t>(0.7031 * 2000.0));
    le.U32(0).U32(static_cast<std::uint32_t>(config.size())).U32(2).U32(2).U32(0); // time code, size, profile..
    // The structure already contains one 32-bit element of the sequence header, and its full size
    // is allocated on top of the configuration. Four zero bytes remain behind the data.
    le.Raw(config).Zeros(4);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));
}

TEST(VideoMediaTypes, GoldenMpeg1Block)
{
    ves_test::SeqHdr seq;
    seq.width = 352;
    seq.height = 288;
    seq.aspect = 8;
    seq.frameRateCode = 3;
    // 2875 x 400 is 1150000 bits per second.
    seq.bitRateValue = 2875;
    // Without a sequence extension the stream is MPEG-1 and its configuration is this header
    // alone.
    const Bytes config = seq.Build();
    const Bytes stream = ves_test::Join(
        {config, ves_test::Gop().Build(), ves_test::Picture().Build(), ves_test::Slice(), ves_test::SequenceEnd()});
    SPL_VES::VESStreamDetector d;
    ASSERT_TRUE(d.Detect(stream.data(), static_cast<UINT32>(stream.size())));
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_MPEG1Payload});
    EXPECT_EQ(*offers[0].FormatType(), FORMAT_MPEGVideo);
    LE le;
    le.Rect(0, 0, 352, 288).Rect(0, 0, 352, 288).U32(1150000).U32(0).U64(400000);
    // VIDEOINFOHEADER has no interlace and aspect fields, so the bitmap header follows the frame
    // time directly. The vertical value is 0.9157 x 2000 = 1831.4, stored as 1831.
    BitmapHeader(le, 40, 352, 288, 0, 0, 0, 2000, static_cast<std::int32_t>(0.9157 * 2000.0));
    // The header bytes start at offset 96 of a structure padded to 104, which leaves eight zero
    // bytes at the end, against four for MPEG-2.
    le.U32(0).U32(static_cast<std::uint32_t>(config.size())).Raw(config).Zeros(8);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));
}

TEST(VideoMediaTypes, GoldenH264Block)
{
    h264_test::SpsFields fields; // 320x240 baseline, level 3.0, no VUI
    // Length size minus one is 1 here, so this block covers two-byte lengths where the cropping
    // test uses four.
    const SPL_H264::H264StreamDescriptor d = FromDecoderConfig(fields, 1);
    ASSERT_TRUE(d.IsDetected());
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_AVC1});
    const Bytes config(d.GetData(), d.GetData() + d.GetDataSize());
    LE le;
    // The SPS gives no timing, so the bit rate is 0 and the frame time falls back to 333333, 30
    // pictures a second.
    le.Rect(0, 0, 320, 240).Rect(0, 0, 320, 240).U32(0).U32(0).U64(333333);
    le.U32(0).U32(0).U32(4).U32(3).U32(0).U32(0);
    BitmapHeader(le, 40, 320, 240, 0, 0, 0, 2868, 3128);
    // Profile 66 and level 30 are the SPS values unchanged. The last field must agree with the
    // length prefixes in the configuration, or a decoder would split it wrongly.
    le.U32(0).U32(static_cast<std::uint32_t>(config.size())).U32(66).U32(30).U32(2); // ... flags: 2-byte lengths
    le.Raw(config).Zeros(4);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));
    // The configuration is each set behind its 16-bit length.
    ASSERT_GE(config.size(), 3u);
    // Two length bytes come first, so the NAL header of the SPS is at index 2; 0x67 is type 7 with
    // the highest reference priority.
    EXPECT_EQ(config[2], 0x67);
}

TEST(VideoMediaTypes, GoldenVC1Block)
{
    const vc1_test::Stream s = vc1_test::ProgressiveStream();
    SPL_VC1::VC1StreamDescriptor d;
    ASSERT_TRUE(d.Detect(s.bytes.data(), static_cast<UINT32>(s.bytes.size())));
    // Up to the third unit: the sequence layer and the entry point, start codes included.
    const Bytes config(s.bytes.begin(), s.bytes.begin() + static_cast<long>(s.units[2].pos));
    LE le;
    le.Rect(0, 0, 320, 240).Rect(0, 0, 320, 240).U32(0).U32(0).U64(400000);
    le.U32(0).U32(0).U32(4).U32(3).U32(0).U32(0);
    // 41 is the header's 40 bytes and the lead byte. Planes is 1 here, and biCompression repeats
    // the code of the subtype.
    BitmapHeader(le, static_cast<std::uint32_t>(41 + config.size()), 320, 240, 0, MAKEFOURCC('W', 'V', 'C', '1'), 0,
                 2000, 2000, 1);
    // The lead byte comes in front of the configuration; HEVC puts its extra byte behind it.
    le.U8(0x21).Raw(config);
    EXPECT_EQ(Hex(AllOf(Offers(d).at(0))), Hex(le.Done()));
}

// An H.263 QCIF picture header (ITU-T H.263 5.1) with a few bytes free of start codes behind it.
Bytes H263Picture(std::uint32_t tr)
{
    // The fields below add up to 50 bits, so 16 bytes are plenty.
    BYTE buffer[16] = {};
    SPL::BitstreamWriter w;
    w.Init(buffer, sizeof(buffer));
    // 0x20 in 22 bits is sixteen zeros, a one and five zeros, the start code CheckH263 looks for
    // behind the lead byte.
    w.WriteBits(0x20, 22); // PSC
    w.WriteBits(tr, 8);
    w.WriteBits(2, 2);  // PTYPE bits 1 and 2
    w.WriteBits(0, 3);  // split screen, document camera, freeze release
    w.WriteBits(2, 3);  // QCIF
    w.WriteBits(0, 5);  // INTRA, no options
    w.WriteBits(10, 5); // PQUANT
    w.WriteBits(0, 2);  // CPM, PEI
    Bytes out(buffer, buffer + w.GetSize());
    // None of these bytes is zero, so no start code can arise in them, and the picture ends where
    // the next one begins.
    out.insert(out.end(), {0x51, 0x62, 0x73, 0x84, 0x95, 0xA6});
    return out;
}

TEST(VideoMediaTypes, GoldenH263Block)
{
    Bytes stream;
    // The temporal reference counts up from 0 to 12, so no two pictures are alike and the
    // comparison below can tell which one was kept.
    for (std::uint32_t i = 0; i < 13; ++i)
    {
        const Bytes p = H263Picture(i);
        stream.insert(stream.end(), p.begin(), p.end());
    }
    SPL_H263::H263StreamDescriptor d;
    ASSERT_TRUE(d.Detect(stream.data(), static_cast<UINT32>(stream.size())));
    // The descriptor must hold the first picture alone, up to the next start code.
    const Bytes config = H263Picture(0);
    ASSERT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()), config);
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].lSampleSize, 65535u);
    LE le;
    le.Rect(0, 0, 176, 144).Rect(0, 0, 176, 144).U32(0).U32(0).U64(333333);
    // Six zeros: for H.263 the aspect fields stay 0:0, unlike in the other blocks built on
    // VIDEOINFOHEADER2.
    le.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    // biSize is the plain 40 here and does not reach over the bytes behind it, as it does for VC-1
    // and HEVC. The image size is 176 x 144 x 3 = 76032.
    BitmapHeader(le, 40, 176, 144, 24, MAKEFOURCC('H', '2', '6', '3'), 176 * 144 * 3, 2000, 2000, 1);
    le.U8(1).Raw(config);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));
}

TEST(VideoMediaTypes, GoldenMpeg4Block)
{
    // The video object layer of a 320x240 simple-profile stream, then the start of a VOP.
    const Bytes vol = {0x00, 0x00, 0x01, 0x20, 0x00, 0xC4, 0x8D, 0x88, 0x00, 0xCD, 0x0A, 0x04, 0x1E, 0x14, 0x63};
    Bytes stream = vol;
    // The VOP start code ends the video object layer; the bytes behind it only give the picture
    // some content.
    stream.insert(stream.end(), {0x00, 0x00, 0x01, 0xB6, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
    SPL_MPEG4::MPEG4StreamDescriptor d;
    ASSERT_TRUE(d.Detect(stream.data(), static_cast<UINT32>(stream.size()), false));
    const Bytes config(d.GetData(), d.GetData() + d.GetDataSize());
    // Ties the descriptor's data to the layer written above. The block is then compared with that
    // data, so both links together lead from stream to block.
    ASSERT_TRUE(std::equal(vol.begin(), vol.end(), config.begin()));
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_divx});
    LE le;
    le.Rect(0, 0, 320, 240).Rect(0, 0, 320, 240).U32(0).U32(0).U64(333333);
    // Neither a compression code nor an image size is set for MPEG-4, and biSize is 40 although
    // the configuration follows.
    BitmapHeader(le, 40, 320, 240, 0, 0, 0, 2000, 2000, 1);
    // No length field and no padding: the layer begins right behind the 88 bytes of
    // VIDEOINFOHEADER and runs to the end of the block.
    le.Raw(config);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));
}
} // namespace

namespace
{
// A detected HEVC descriptor over the parameter sets an SpsFields describes, an IDR slice and a trailing one.
SPL_HEVC::HEVCDescriptor Hevc(const hevc_test::SpsFields& sps, Bytes* config = nullptr)
{
    // Kept apart from the slices, since these three sets are the configuration the block must
    // carry.
    const Bytes sets = ves_test::Join({hevc_test::Vps({}), hevc_test::Sps(sps), hevc_test::Pps({})});
    hevc_test::SliceFields idr;
    idr.nal_unit_type = 19;
    idr.slice_type = 2;
    idr.lsb_bits = 0;
    hevc_test::SliceFields trail;
    // The IDR picture has order count 0, so the trailing picture takes 1 and counts as a new
    // picture.
    trail.slice_pic_order_cnt_lsb = 1;
    const Bytes stream = ves_test::Join({sets, hevc_test::Slice(idr), hevc_test::Slice(trail)});
    SPL_HEVC::HEVCDescriptor d;
    EXPECT_TRUE(d.Detect(stream.data(), static_cast<UINT32>(stream.size())));
    EXPECT_TRUE(d.IsDetected());
    // Optional: the golden test asks for the bytes expected, the aspect test does not need them.
    if (config != nullptr)
        *config = sets;
    return d;
}

// Goes through the whole builder, whereas the PictureAspect test calls the rule directly; this
// covers how the SPS fields are handed to it.
TEST(HEVCMediaType, AspectOfTheCodedSizeWithNoZeroSide)
{
    struct Case
    {
        const char* name;
        UINT64 width, height;
        UINT32 idc, sarWidth, sarHeight;
        const char* aspect;
    };
    // 336 x 16 over 256 x 11 is 5376 over 2816, or 1.909, which rounds to 16:9. The reserved code
    // again leaves 720x576 at 5:4, without rounding.
    const Case cases[] = {
        {"square samples", 320, 240, 1, 0, 0, "4:3"},
        {"no aspect info", 1920, 1080, 0, 0, 0, "16:9"},
        {"16:11 samples of 336x256", 336, 256, 255, 16, 11, "16:9"},
        {"a reserved idc leaves W:H", 720, 576, 100, 0, 0, "5:4"},
        {"the extended SAR 0:0 is square", 320, 240, 255, 0, 0, "4:3"},
    };
    for (const Case& c : cases)
    {
        hevc_test::SpsFields fields;
        fields.pic_width_in_luma_samples = c.width;
        fields.pic_height_in_luma_samples = c.height;
        fields.vui_parameters.aspect_ratio_idc = c.idc;
        fields.vui_parameters.sar_width = c.sarWidth;
        fields.vui_parameters.sar_height = c.sarHeight;
        const std::vector<CMediaType> offers = Offers(Hevc(fields));
        ASSERT_EQ(offers.size(), 2u) << c.name;
        EXPECT_EQ(AspectText(Block<VIDEOINFOHEADER2>(offers[0])), c.aspect) << c.name;
    }
    // An SPS with a side of 0, set on the record: 1:1, not 0:0 or a division by it.
    SPL_HEVC::HEVCDescriptor d = Hevc(hevc_test::SpsFields());
    // The record is changed after detection, so the detector has already accepted a proper size
    // and only the builder meets the zero.
    d.m_SPS.pic_height_in_luma_samples = 0;
    const std::vector<CMediaType> offers = Offers(d);
    EXPECT_EQ(AspectText(Block<VIDEOINFOHEADER2>(offers.at(0))), "1:1");
}

TEST(VideoMediaTypes, GoldenHevcBlock)
{
    Bytes config;
    const SPL_HEVC::HEVCDescriptor d = Hevc(hevc_test::SpsFields(), &config); // 320x240, square, 25 fps
    // Makes sure first that the descriptor holds the three sets and no slice bytes; a difference
    // in the block below then comes from the builder.
    ASSERT_EQ(Bytes(d.GetData(), d.GetData() + d.GetDataSize()), config);
    const std::vector<CMediaType> offers = Offers(d);
    ASSERT_EQ(Subtypes(offers), (std::vector<GUID>{MEDIASUBTYPE_HEVC, MEDIASUBTYPE_HEVC_2}));
    LE le;
    le.Rect(0, 0, 320, 240).Rect(0, 0, 320, 240).U32(0).U32(0).U64(400000);
    le.U32(0).U32(0).U32(4).U32(3).U32(0).U32(0);
    // 41 is the header's 40 bytes and the zero byte at the end, so biSize covers all that follows
    // the fields in front of the bitmap header.
    BitmapHeader(le, static_cast<std::uint32_t>(41 + config.size()), 320, 240, 0, MAKEFOURCC('H', 'E', 'V', 'C'), 0,
                 2000, 2000, 1);
    le.Raw(config).U8(0);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(le.Done()));
    // The second subtype is another name for the same content, so its block must not differ in a
    // single byte.
    EXPECT_EQ(AllOf(offers[1]), AllOf(offers[0]));
}
} // namespace
