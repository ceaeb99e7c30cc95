// The choice of builder by descriptor class among the stream library's formats, the streams delivered without
// parsing, the builders' log lines, and what a builder does when a format block cannot be allocated.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaTypeTestSupport.h"
#include "platform/ComBase.h"
#include "platform/MediaGuids.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/aac/AACTestFrames.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/ac3/Ac3Frames.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/h264/H264TestUnits.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/hevc/HEVCTestUnits.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpa/MpaFrames.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/mpv/VESUnits.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"
#include "streamlib/formats/vc1/VC1Writer.h"
#include "streamlib/mediatype/AACMediaType.h"
#include "streamlib/mediatype/AC3MediaType.h"
#include "streamlib/mediatype/AES3MediaType.h"
#include "streamlib/mediatype/AESMediaType.h"
#include "streamlib/mediatype/DTSMediaType.h"
#include "streamlib/mediatype/H263MediaType.h"
#include "streamlib/mediatype/H264MediaType.h"
#include "streamlib/mediatype/HEVCMediaType.h"
#include "streamlib/mediatype/LPCMMediaType.h"
#include "streamlib/mediatype/MPEG4MediaType.h"
#include "streamlib/mediatype/SimpleMediaType.h"
#include "streamlib/mediatype/VC1MediaType.h"
#include "streamlib/mediatype/VESMediaType.h"
#include "support/TestLog.h"

namespace
{
using namespace mediatype_test;
using kolbrin_test::RecordingMediaTypeHandler;

// Two passes over the same descriptor class. The first gives no data, so the type code alone
// decides both GUIDs; the second adds bytes and looks only at the block they turn into.
TEST(SimpleMediaType, TypeCodesGiveTheirGuidsAndConfigurationBytesTheBlock)
{
    struct Case
    {
        UINT32 code;
        GUID major, subtype;
    };
    // Codes 0, 4 and 31 have no GUIDs of their own, yet they still bring one offer, with both
    // GUIDs null. A change that drops the offer for such codes fails on the count, not on the
    // GUIDs.
    const Case cases[] = {
        {1, MEDIATYPE_Stream, MEDIASUBTYPE_SPLICE_INFO},
        {2, MEDIATYPE_Stream, MEDIASUBTYPE_DVBT},
        {3, MEDIATYPE_Stream, MEDIASUBTYPE_DVBS},
        {5, MEDIATYPE_PresentationGraphics, MEDIASUBTYPE_PresentationGraphics},
        {0, GUID_NULL, GUID_NULL},
        {4, GUID_NULL, GUID_NULL},
        {31, GUID_NULL, GUID_NULL},
    };
    for (const Case& c : cases)
    {
        SPL::StreamDescriptorSimple d(c.code);
        const std::vector<CMediaType> offers = Offers(d);
        // The checks below index offers[0], so a wrong count has to end the test here.
        ASSERT_EQ(offers.size(), 1u) << c.code;
        EXPECT_EQ(*offers[0].Type(), c.major) << c.code;
        EXPECT_EQ(*offers[0].Subtype(), c.subtype) << c.code;
        EXPECT_EQ(*offers[0].FormatType(), GUID_NULL) << c.code;
        EXPECT_EQ(offers[0].FormatLength(), 0u) << c.code;
        // A fresh media type otherwise.
        EXPECT_TRUE(offers[0].IsFixedSize());
        // The DirectShow CMediaType constructor sets fixed-size samples of one byte; the builder
        // must leave both as they are.
        EXPECT_EQ(offers[0].lSampleSize, 1u);
        EXPECT_FALSE(offers[0].IsTemporalCompressed());
    }
    // A subtitling stream with the PID's descriptor loop (a subtitling_descriptor, ETSI EN 300 468 6.2.41) and a
    // teletext one with its teletext_descriptor: the bytes become the block as they are, without a format type.
    const Bytes subtitling = {0x59, 0x08, 'e', 'n', 'g', 0x10, 0x00, 0x01, 0x00, 0x02};
    // Both loops are whole descriptors of tag, length and body: 0x08 counts the eight bytes from
    // 'e' to 0x02, 0x05 the five from 'd' to 0x00. The blocks are therefore 10 and 7 bytes long,
    // tag and length included.
    const Bytes teletext = {0x56, 0x05, 'd', 'e', 'u', 0x09, 0x00};
    // The first element spells out its pair type because the list's element type is deduced from
    // it; the bare braces of the second could not supply one.
    for (const auto& [code, bytes] : {std::pair<UINT32, Bytes>{3, subtitling}, {2, teletext}})
    {
        SPL::StreamDescriptorSimple d(code);
        d.SetData(bytes.data(), static_cast<UINT32>(bytes.size()));
        const std::vector<CMediaType> offers = Offers(d);
        ASSERT_EQ(offers.size(), 1u);
        // The format type stays null although the block is not empty, so a reader of these types
        // has to go by the format length to see that there are bytes.
        EXPECT_EQ(*offers[0].FormatType(), GUID_NULL);
        EXPECT_EQ(Hex(AllOf(offers[0])), Hex(bytes));
    }
}

// A descriptor of no format the builders know.
class OtherDescriptor : public SPL::BaseStreamDescriptor
{
public:
    // Gives a new object of this same class, so a clone is as unknown to the choice of builder as
    // its source. The caller owns the pointer.
    SPL::BaseStreamDescriptor* Clone() const override { return new OtherDescriptor(*this); }
};

// The choice goes by the object's dynamic class and not by its state: an unknown class marked as
// detected is refused, while freshly constructed descriptors of the known formats, none of them
// detected, are accepted.
TEST(TryMakeMediaType, TheDescriptorsClassChoosesTheBuilder)
{
    RecordingMediaTypeHandler none;
    OtherDescriptor other;
    // With the flag set, the refusal below can only come from the class.
    other.SetDetected(true);
    EXPECT_FALSE(SPL::TryMakeMediaType(&none, &other));
    SPL::BaseStreamDescriptor base;
    EXPECT_FALSE(SPL::TryMakeMediaType(&none, &base));
    EXPECT_TRUE(none.m_MediaTypes.empty());

    // A format's descriptor seen through the base pointer gets its own types.
    std::vector<std::pair<std::unique_ptr<SPL::BaseStreamDescriptor>, GUID>> cases;
    // Each unique_ptr turns into one to the base class as the pair is built, so the static type
    // says nothing about the format any more and the call has to find it at run time.
    cases.emplace_back(std::make_unique<SPL_VES::VESStreamDetector>(), MEDIASUBTYPE_MPEG2_VIDEO);
    cases.emplace_back(std::make_unique<SPL_H264::H264StreamDescriptor>(), MEDIASUBTYPE_H264_2);
    cases.emplace_back(std::make_unique<SPL_MPEG4::MPEG4StreamDescriptor>(), MEDIASUBTYPE_divx);
    cases.emplace_back(std::make_unique<SPL_VC1::VC1StreamDescriptor>(), MEDIASUBTYPE_WVC1);
    cases.emplace_back(std::make_unique<SPL_H263::H263StreamDescriptor>(), MEDIASUBTYPE_h263);
    cases.emplace_back(std::make_unique<SPL_HEVC::HEVCDescriptor>(), MEDIASUBTYPE_HEVC);
    cases.emplace_back(std::make_unique<SPL_AES::AESStreamDescriptor>(), MEDIASUBTYPE_MPEG1AudioPayload);
    cases.emplace_back(std::make_unique<SPL_AAC::AACStreamDescriptor>(), MEDIASUBTYPE_MPEG_HEAAC);
    cases.emplace_back(std::make_unique<SPL_AC3::AC3StreamDescriptor>(), MEDIASUBTYPE_DOLBY_AC3);
    cases.emplace_back(std::make_unique<SPL_DTS::DTSStreamDescriptor>(), MEDIASUBTYPE_DTS);
    cases.emplace_back(std::make_unique<SPL_AES3::AES3StreamDescriptor>(), MEDIASUBTYPE_AES3);
    cases.emplace_back(std::make_unique<SPL_LPCM::LPCMStreamDescriptor>(), MEDIASUBTYPE_DVD_LPCM_AUDIO);
    // This class needs a type code; 1 is the splice information code of the test above.
    cases.emplace_back(std::make_unique<SPL::StreamDescriptorSimple>(1), MEDIASUBTYPE_SPLICE_INFO);
    for (const auto& [descriptor, subtype] : cases)
    {
        // A new handler for each descriptor, so that element 0 is this descriptor's first offer
        // and not a leftover of the one before.
        RecordingMediaTypeHandler handler;
        EXPECT_TRUE(SPL::TryMakeMediaType(&handler, descriptor.get()));
        ASSERT_FALSE(handler.m_MediaTypes.empty());
        // Only the first offer is compared. H.264 and HEVC, for instance, make two even when
        // undetected, and their order is checked with the video types.
        EXPECT_EQ(*handler.m_MediaTypes[0].Subtype(), subtype);
    }

    // Nothing to build for or with: nothing happens.
    RecordingMediaTypeHandler handler;
    EXPECT_FALSE(SPL::TryMakeMediaType(&handler, nullptr));
    // The descriptor is a valid one that was accepted in the loop, so the null handler alone
    // accounts for the refusal.
    EXPECT_FALSE(SPL::TryMakeMediaType(nullptr, cases[0].first.get()));
    EXPECT_TRUE(handler.m_MediaTypes.empty());
}

// Detected descriptors of every format, from units the format tests build.
struct Detected
{
    // Two objects of one class: what sets them apart is the stream Make feeds them, with or
    // without a sequence extension. The ADTS and LATM pair below is likewise one class detected in
    // two ways.
    SPL_VES::VESStreamDetector mpeg2;
    SPL_VES::VESStreamDetector mpeg1;
    SPL_H264::H264StreamDescriptor h264;
    SPL_MPEG4::MPEG4StreamDescriptor mpeg4;
    SPL_VC1::VC1StreamDescriptor vc1;
    SPL_H263::H263StreamDescriptor h263;
    SPL_HEVC::HEVCDescriptor hevc;
    SPL_AES::AESStreamDescriptor mpa;
    SPL_AAC::AACStreamDescriptor adts;
    SPL_AAC::AACStreamDescriptor latm;
    SPL_AC3::AC3StreamDescriptor ac3;
    SPL_DTS::DTSStreamDescriptor dts;
    SPL_AES3::AES3StreamDescriptor aes3;
    SPL_LPCM::LPCMStreamDescriptor lpcm;
    // Type code 3 is the subtitling case of the simple builder; its data comes from Make.
    SPL::StreamDescriptorSimple subtitling{3};

    // False when one of them did not detect.
    bool Make()
    {
        // Both MPEG streams share this tail. The sequence extension in front of it is the only
        // difference between them, and it is what makes the first MPEG-2.
        const Bytes tail = ves_test::Join(
            {ves_test::Gop().Build(), ves_test::Picture().Build(), ves_test::Slice(), ves_test::SequenceEnd()});
        const Bytes m2v = ves_test::Join({ves_test::SeqHdr().Build(), ves_test::SeqExt().Build(), tail});
        const Bytes m1v = ves_test::Join({ves_test::SeqHdr().Build(), tail});
        // From here on ok is a chain: once a step has failed, the && skips the later detections
        // and leaves those descriptors as constructed. Callers must therefore check the result
        // before they use any member.
        bool ok = mpeg2.Detect(m2v.data(), Size(m2v)) && mpeg1.Detect(m1v.data(), Size(m1v));

        const Bytes sps = h264_test::Sps(h264_test::SpsFields(), 0);
        const Bytes pps = h264_test::Pps(h264_test::PpsFields());
        // A decoder configuration holds bare NAL units, so the PPS is passed from behind its
        // four-byte start code. The last argument is the NAL length size minus one: 3 means
        // four-byte lengths, which gives the single H.264 offer that Builds counts.
        h264.SetFromDecoderConfig(sps.data(), Size(sps), pps.data() + 4, Size(pps) - 4, 3);
        ok = ok && h264.IsDetected();

        const Bytes m4v = {0x00, 0x00, 0x01, 0x20, 0x00, 0xC4, 0x8D, 0x88, 0x00, 0xCD, 0x0A, 0x04, 0x1E,
                           0x14, 0x63, 0x00, 0x00, 0x01, 0xB6, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
        ok = ok && mpeg4.Detect(m4v.data(), Size(m4v), false);
        const vc1_test::Stream s = vc1_test::ProgressiveStream();
        ok = ok && vc1.Detect(s.bytes.data(), Size(s.bytes));
        // The H.263 descriptor only needs to say it is detected for its block to be built.
        h263.SetData(m4v.data(), 4);
        // The four bytes set above are the head of the MPEG-4 stream and no H.263 picture;
        // together with this flag they are enough for the one offer.
        h263.SetDetected(true);
        hevc_test::SliceFields idr;
        idr.nal_unit_type = 19;
        idr.slice_type = 2;
        idr.lsb_bits = 0;
        const Bytes hevcStream = ves_test::Join(
            {hevc_test::Vps({}), hevc_test::Sps({}), hevc_test::Pps({}), hevc_test::Slice(idr), hevc_test::Slice({})});
        // Detect can answer true and still leave the descriptor undetected, so both are asked.
        ok = ok && hevc.Detect(hevcStream.data(), Size(hevcStream)) && hevc.IsDetected();

        Bytes frames;
        mpa_test::AppendFrames(frames, mpa_test::FrameFields(), 10);
        ok = ok && mpa.Detect(frames.data(), Size(frames), true);
        const Bytes aac = aac_test::AdtsFrames(aac_test::Adts(), 8);
        ok = ok && adts.Detect(aac.data(), Size(aac), true);
        aac_test::Loas loas;
        // The log test expects this rate and channel count in its LATM line; change them together.
        loas.asc = aac_test::Asc(2, 48000, 2);
        const Bytes loasFrame = aac_test::LoasFrame(loas);
        ok = ok && latm.DetectLATM(loasFrame.data(), Size(loasFrame), true);
        // AppendFrames adds to what is there, so the MPEG audio frames must go before the AC-3
        // ones are written.
        frames.clear();
        format_test::AppendFrames(frames, ac3_test::Ac3Fields(), 8);
        ok = ok && ac3.Detect(frames.data(), Size(frames), true);
        // No DTS frames are built: the state is set by hand, and Builds expects two offers from
        // it.
        dts.SetDetected(true);
        dts.SetDTSHD(true);
        const BYTE aes[8] = {0x07, 0x80, 0x00, 0x20, 0, 0, 0, 0};
        // The same eight bytes go in twice. The first answer is dropped, and only the second
        // counts towards ok.
        aes3.Detect(aes, sizeof(aes), true);
        ok = ok && aes3.Detect(aes, sizeof(aes), true);
        const BYTE dvd[6] = {0x01, 0x00, 0x04, 0x00, 0x01, 0x80};
        // Only the header record is filled, without a Detect call; that is all the LPCM builder
        // gets to work from here.
        ok = ok && lpcm.m_Hdr.Read(dvd, sizeof(dvd));
        // Tag, length 1 and one byte. The loop must not be empty: without bytes there is no block
        // to allocate, and the allocation test expects this builder to fail as well.
        const BYTE loop[3] = {0x59, 0x01, 0x00};
        subtitling.SetData(loop, sizeof(loop));
        return ok;
    }

    static UINT32 Size(const Bytes& b) { return static_cast<UINT32>(b.size()); }
};

// Each builder with the offers it makes when every allocation succeeds.
struct Build
{
    const char* name;
    // Calls the builder directly and not through TryMakeMediaType, because only the direct call
    // gives back the HRESULT.
    std::function<HRESULT(DMX::IMediaTypeHandler*)> run;
    size_t offers;
};

// The lambdas refer to d and copy nothing, so the Detected object has to outlive the returned
// list. The order here is also the order of the log lines that EachBuilderLogsItsName expects.
std::vector<Build> Builds(const Detected& d)
{
    return {
        {"MPEG-2 video", [&](auto* h) { return SPL_VES::MakeType(h, &d.mpeg2); }, 1},
        {"MPEG-1 video", [&](auto* h) { return SPL_VES::MakeType(h, &d.mpeg1); }, 1},
        {"H.264", [&](auto* h) { return SPL_H264::MakeType(h, &d.h264); }, 1},
        {"MPEG-4", [&](auto* h) { return SPL_MPEG4::MakeType(h, &d.mpeg4); }, 1},
        {"VC-1", [&](auto* h) { return SPL_VC1::MakeType(h, &d.vc1); }, 1},
        {"H.263", [&](auto* h) { return SPL_H263::MakeType(h, &d.h263); }, 1},
        {"HEVC", [&](auto* h) { return SPL_HEVC::MakeType(h, &d.hevc); }, 2},
        {"MPEG audio", [&](auto* h) { return SPL_AES::MakeType(h, &d.mpa); }, 1},
        {"ADTS", [&](auto* h) { return SPL_AAC::MakeTypeFromDescriptor(h, &d.adts); }, 3},
        {"LATM", [&](auto* h) { return SPL_AAC::MakeTypeFromDescriptor(h, &d.latm); }, 2},
        {"AC-3", [&](auto* h) { return SPL_AC3::MakeType(h, &d.ac3); }, 1},
        {"DTS-HD", [&](auto* h) { return SPL_DTS::MakeType(h, &d.dts); }, 2},
        {"AES3", [&](auto* h) { return SPL_AES3::MakeType(h, &d.aes3); }, 1},
        {"LPCM", [&](auto* h) { return SPL_LPCM::MakeType(h, &d.lpcm); }, 1},
        {"subtitling", [&](auto* h) { return SPL::MakeType(h, &d.subtitling); }, 1},
    };
}

// Restores the allocator when a check fails halfway.
struct FailAllocations
{
    // The argument is the number of allocations that still succeed: 0 fails the very first, 2 lets
    // two pass and fails the third. A value of -1 turns the failures off again.
    explicit FailAllocations(int after) { kolbrin::SetCoTaskMemFailAfter(after); }
    ~FailAllocations() { kolbrin::SetCoTaskMemFailAfter(-1); }
};

TEST(MediaTypeBuilders, AnAllocationFailureOffersNothingMoreAndAnswersOutOfMemory)
{
    Detected d;
    ASSERT_TRUE(d.Make());
    for (const Build& b : Builds(d))
    {
        SCOPED_TRACE(b.name);
        RecordingMediaTypeHandler all;
        // The full run comes first. It shows that the builder works on this descriptor, so the
        // failure below is due to the allocator alone.
        ASSERT_EQ(b.run(&all), S_OK);
        ASSERT_EQ(all.m_MediaTypes.size(), b.offers);
        {
            // The first block fails: nothing is offered.
            RecordingMediaTypeHandler none;
            // The inner scope ends before the next builder runs, which gives that one its working
            // allocator back for the full run.
            FailAllocations fail(0);
            EXPECT_EQ(b.run(&none), E_OUTOFMEMORY);
            EXPECT_TRUE(none.m_MediaTypes.empty());
        }
    }
    // AAC builds a block per offer: when the second cannot be had, the first offer stays. (The handler's copy of
    // the first takes an allocation too.)
    RecordingMediaTypeHandler handler;
    {
        // The first block takes one allocation and the handler's copy of it the second; the third,
        // for the second block, is refused.
        FailAllocations fail(2);
        EXPECT_EQ(SPL_AAC::MakeTypeFromDescriptor(&handler, &d.adts), E_OUTOFMEMORY);
    }
    ASSERT_EQ(Subtypes(handler.m_MediaTypes), std::vector<GUID>{MEDIASUBTYPE_MPEG_HEAAC});
    // The 18 bytes of WAVEFORMATEX, the 12 that HEAACWAVEINFO adds and two configuration bytes
    // make 32.
    EXPECT_EQ(handler.m_MediaTypes[0].FormatLength(), 32u);

    // Through the choice of builder nothing shows it but the missing types.
    RecordingMediaTypeHandler quiet;
    {
        FailAllocations fail(0);
        // True says that a builder was found for the class, not that anything was offered; the
        // HRESULT is lost on this way.
        EXPECT_TRUE(SPL::TryMakeMediaType(&quiet, &d.mpeg2));
    }
    EXPECT_TRUE(quiet.m_MediaTypes.empty());
}

// cbSize is 16 bits wide and counts the 12 bytes HEAACWAVEINFO adds plus the configuration. With
// 65524 bytes the sum is 65536, which would wrap to 0; with 65523 it is 65535 and just fits.
TEST(MediaTypeBuilders, ConfigurationBytesTooManyForAWaveFormatAreRefused)
{
    const Bytes config(0xFFFF - 11, 0x11);
    RecordingMediaTypeHandler handler;
    EXPECT_EQ(SPL_AAC::MakeType(&handler, 48000, 2, 0, config.data(), static_cast<UINT32>(config.size()), 1),
              E_INVALIDARG);
    EXPECT_TRUE(handler.m_MediaTypes.empty());
    // The most cbSize can count.
    EXPECT_EQ(SPL_AAC::MakeType(&handler, 48000, 2, 0, config.data(), static_cast<UINT32>(config.size() - 1), 1), S_OK);
    ASSERT_EQ(handler.m_MediaTypes.size(), 2u);
    EXPECT_EQ(Block<WAVEFORMATEX>(handler.m_MediaTypes[0]).cbSize, 0xFFFF);
}

TEST(MediaTypeBuilders, EachBuilderLogsItsName)
{
    // The callback's return value comes back as the exit code: 1 when the descriptors could not be
    // made, 2 when the failing build gave another HRESULT, 0 when all went as expected.
    const kolbrin_test::LogCapture capture = kolbrin_test::CaptureLog("TRACE=1\nERROR=1",
                                                                      []
                                                                      {
                                                                          Detected d;
                                                                          if (!d.Make())
                                                                              return 1;
                                                                          RecordingMediaTypeHandler handler;
                                                                          for (const Build& b : Builds(d))
                                                                              b.run(&handler);
                                                                          // An undetected MPEG video stream goes
                                                                          // through the MPEG-2 builder.
                                                                          SPL_VES::VESStreamDetector undetected;
                                                                          SPL_VES::MakeType(&handler, &undetected);
                                                                          // One build without memory, for the error line at
                                                                          // the end of the list. It adds no second AC-3 trace
                                                                          // line, and the allocator is restored before the
                                                                          // result is judged.
                                                                          kolbrin::SetCoTaskMemFailAfter(0);
                                                                          const HRESULT hr =
                                                                              SPL_AC3::MakeType(&handler, &d.ac3);
                                                                          kolbrin::SetCoTaskMemFailAfter(-1);
                                                                          return hr == E_OUTOFMEMORY ? 0 : 2;
                                                                      });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    // Built here only after the child ran: the logger must not exist before it does.
    Detected d;
    ASSERT_TRUE(d.Make());
    // The LATM configuration is the head of the LOAS frame, more than two bytes: its first two are named.
    ASSERT_GT(d.latm.GetDataSize(), 2u);
    // Size and bytes are read from this second set of descriptors. Make works from fixed input, so
    // they equal those of the child.
    char latm[128];
    std::snprintf(latm, sizeof(latm), "SPL_AAC::MakeType freq 48000, chan 2, latm 1, data %u ( 0x%X 0x%X )",
                  d.latm.GetDataSize(), d.latm.GetData()[0], d.latm.GetData()[1]);
    // The message is the last part of a line; the detectors' own lines are left out.
    std::vector<std::string> messages;
    for (const std::string& line : capture.lines)
    {
        // Without a tab rfind gives npos, and npos + 1 is 0, so such a line is kept whole.
        const std::string message = line.substr(line.rfind('\t') + 1);
        // A trace line counts only when its message starts with SPL; an error line is taken
        // whatever it says, so an unexpected error breaks the comparison.
        if ((line.find("TRACE:1\t") != std::string::npos && message.rfind("SPL", 0) == 0) ||
            line.find("ERROR:1\t") != std::string::npos)
            messages.push_back(message);
    }
    // HEVC is run too but has no line here. For ADTS the parentheses stay empty, as its
    // configuration is just two bytes. The last entry is E_OUTOFMEMORY in hexadecimal.
    const std::vector<std::string> expected = {
        "SPL_VES::MakeTypeMPEG2 MPEG2VIDEOINFO",
        "SPL_VES::MakeTypeMPEG1 MPEG1VIDEOINFO",
        "SPL_H264::MakeType MPEG2VIDEOINFO",
        "SPL_MPEG4::MakeType",
        "SPL_VC1::MakeType",
        "SPL_H263::MakeType",
        "SPL_AES::MakeType",
        "SPL_AAC::MakeType freq 48000, chan 2, latm 0, data 2 (  )",
        latm,
        "SPL_AC3::MakeType",
        "SPL_DTS::MakeType",
        "SPL_AES3::MakeType",
        "SPL_LPCM::MakeType",
        "SPL::MakeType",
        "SPL_VES::MakeTypeMPEG2 MPEG2VIDEOINFO",
        " FAILED hr = 0x8007000E",
    };
    EXPECT_EQ(messages, expected);
}
} // namespace
