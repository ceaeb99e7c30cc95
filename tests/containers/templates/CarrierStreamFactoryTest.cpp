// The streams detection and cloning make, row by row of their tables: the class, the skip, the LPCM kind and the
// descriptor of each.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/templates/CarrierStreamFactory.h"
#include "containers/templates/CommonStreamDetector.h"
#include "containers/templates/StreamTemplates.h"

namespace
{
using SPL::StreamKey;
using SPL_PS::PSPESStream;
using SPL_PS::PSProgramStream;

// The skip count of a carrier-bound stream over the program-stream carrier; -1 for a plain carrier.
template <class Template> int SkipIf(PSPESStream* stream)
{
    auto* bound = dynamic_cast<Template*>(stream);
    return bound != nullptr ? static_cast<int>(bound->GetSkipCount()) : -1;
}
template <class... Templates> int SkipOfAny(PSPESStream* stream)
{
    int skip = -1;
    ((skip = skip >= 0 ? skip : SkipIf<Templates>(stream)), ...);
    return skip;
}
int SkipOf(PSPESStream* stream)
{
    using namespace SPL;
    return SkipOfAny<VESStreamTemplate<PSPESStream>, AESStreamTemplate<PSPESStream>, AACStreamTemplate<PSPESStream>,
                     LATMStreamTemplatePS, AC3StreamTemplate<PSPESStream>, DTSStreamTemplate<PSPESStream>,
                     H264StreamTemplate<PSPESStream>, HEVCStreamTemplate<PSPESStream>, MPEG4StreamTemplate<PSPESStream>,
                     VC1StreamTemplate<PSPESStream>, LPCMStreamTemplate<PSPESStream>, AES3StreamTemplate<PSPESStream>>(
        stream);
}

// "dvd" or "hdmv" for an LPCM stream, "" for any other.
std::string LPCMKindOf(PSPESStream* stream)
{
    auto* lpcm = dynamic_cast<SPL::LPCMStreamTemplate<PSPESStream>*>(stream);
    if (lpcm == nullptr)
        return "";
    return lpcm->GetParserProcessor().IsHDMV() ? "hdmv" : "dvd";
}

struct Expected
{
    const std::type_info& type;
    int skip; // -1: a plain carrier
    std::string lpcm;
    const std::type_info* descriptor; // null: none
};

void ExpectStream(PSPESStream* stream, const Expected& e)
{
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(typeid(*stream), e.type) << typeid(*stream).name();
    EXPECT_EQ(SkipOf(stream), e.skip);
    EXPECT_EQ(LPCMKindOf(stream), e.lpcm);
    if (e.descriptor == nullptr)
    {
        EXPECT_EQ(stream->GetDescriptor(), nullptr);
    }
    else
    {
        ASSERT_NE(stream->GetDescriptor(), nullptr);
        const SPL::BaseStreamDescriptor& d = *stream->GetDescriptor();
        EXPECT_EQ(typeid(d), *e.descriptor);
    }
}

using Detector = SPL::CommonStreamDetector<PSProgramStream, PSPESStream>;

TEST(CarrierStreamFactory, DetectionBuildsEachDecidedTypeAsItsTableSays)
{
    using namespace SPL;
    struct Case
    {
        const char* name;
        UINT32 type;
        Expected expected;
    };
    const Case cases[] = {
        {"MPEG video",
         ES_TYPE_MPEG_VIDEO,
         {typeid(VESStreamTemplate<PSPESStream>), 0, "", &typeid(SPL_VES::VESStreamDetector)}},
        {"MPEG audio",
         ES_TYPE_MPEG_AUDIO,
         {typeid(AESStreamTemplate<PSPESStream>), 0, "", &typeid(SPL_AES::AESStreamDescriptor)}},
        {"ADTS",
         ES_TYPE_AAC_ADTS,
         {typeid(AACStreamTemplate<PSPESStream>), 0, "", &typeid(SPL_AAC::AACStreamDescriptor)}},
        {"AC-3", ES_TYPE_AC3, {typeid(AC3StreamTemplate<PSPESStream>), 0, "", &typeid(SPL_AC3::AC3StreamDescriptor)}},
        {"H.264",
         ES_TYPE_H264,
         {typeid(H264StreamTemplate<PSPESStream>), 0, "", &typeid(SPL_H264::H264StreamDescriptor)}},
        {"MPEG-4 visual",
         ES_TYPE_MPEG4_VISUAL,
         {typeid(MPEG4StreamTemplate<PSPESStream>), 0, "", &typeid(SPL_MPEG4::MPEG4StreamDescriptor)}},
        {"VC-1", ES_TYPE_VC1, {typeid(VC1StreamTemplate<PSPESStream>), 0, "", &typeid(SPL_VC1::VC1StreamDescriptor)}},
        {"HEVC", ES_TYPE_HEVC, {typeid(HEVCStreamTemplate<PSPESStream>), 0, "", &typeid(SPL_HEVC::HEVCDescriptor)}},
        {"Blu-ray LPCM",
         ES_TYPE_LPCM_HDMV,
         {typeid(LPCMStreamTemplate<PSPESStream>), 0, "hdmv", &typeid(SPL_LPCM::LPCMStreamDescriptor)}},
        {"DVD LPCM",
         ES_TYPE_LPCM_DVD,
         {typeid(LPCMStreamTemplate<PSPESStream>), 0, "dvd", &typeid(SPL_LPCM::LPCMStreamDescriptor)}},
        {"AES3",
         ES_TYPE_AES3,
         {typeid(AES3StreamTemplate<PSPESStream>), 0, "", &typeid(SPL_AES3::AES3StreamDescriptor)}},
        {"DTS", ES_TYPE_DTS, {typeid(DTSStreamTemplate<PSPESStream>), 0, "", &typeid(SPL_DTS::DTSStreamDescriptor)}},
        {"DTS of 0x86",
         ES_TYPE_DTS_86,
         {typeid(DTSStreamTemplate<PSPESStream>), 0, "", &typeid(SPL_DTS::DTSStreamDescriptor)}},
        {"private_stream_2", ES_TYPE_PRIVATE_2, {typeid(PSPESStream), -1, "", nullptr}},
        {"LATM", ES_TYPE_AAC_LATM, {typeid(PSPESStream), -1, "", nullptr}},
        {"private_stream_1 itself", ES_TYPE_PRIVATE_1, {typeid(PSPESStream), -1, "", nullptr}},
        {"undecided", ES_TYPE_NONE, {typeid(PSPESStream), -1, "", nullptr}},
    };
    const StreamKey key(0, 0xFA, 0, 0, 0);
    PSProgramStream owner;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Detector detector(key, &owner, c.type);
        // Detection marks the DTS descriptor of a stream announced as 0x86.
        detector.m_DTS.SetDTSHD(c.type == ES_TYPE_DTS_86);
        const StreamRecipe recipe = detector.DecidedRecipe(c.type);
        EXPECT_TRUE(recipe.key == key);
        std::unique_ptr<PSPESStream> stream(MakeCarrierStream<PSPESStream>(recipe));
        ExpectStream(stream.get(), c.expected);
        if (auto* dts = dynamic_cast<DTSStreamTemplate<PSPESStream>*>(stream.get()))
        {
            // The carrier keeps the mark; the elementary stream's own copy does not.
            EXPECT_EQ(static_cast<SPL_DTS::DTSStreamDescriptor*>(dts->GetDescriptor())->IsDTSHD(),
                      c.type == ES_TYPE_DTS_86);
            auto* own = dynamic_cast<SPL_DTS::DTSStreamDescriptor*>(dts->GetESStream()->GetDescriptor());
            ASSERT_NE(own, nullptr);
            EXPECT_FALSE(own->IsDTSHD());
        }
        if (stream->GetESStream() != nullptr)
        {
            EXPECT_TRUE(stream->GetESStream()->GetKey() == key);
        }
    }

    // The sub-streams of private_stream_1, each under its own key.
    struct SubCase
    {
        const char* name;
        UINT32 kind;
        Expected expected;
    };
    const SubCase subCases[] = {
        {"AC-3 past its sub-stream header",
         DetectPrivatePS::KIND_AC3,
         {typeid(AC3StreamTemplate<PSPESStream>), 4, "", &typeid(SPL_AC3::AC3StreamDescriptor)}},
        {"LPCM past the sub-stream id",
         DetectPrivatePS::KIND_LPCM,
         {typeid(LPCMStreamTemplate<PSPESStream>), 1, "dvd", &typeid(SPL_LPCM::LPCMStreamDescriptor)}},
        {"sub-pictures",
         DetectPrivatePS::KIND_SUBPICTURE,
         {typeid(PSPESStream), -1, "", &typeid(SPL_SUBP::SUBPStreamDescriptor)}},
        {"DTS", DetectPrivatePS::KIND_DTS, {typeid(PSPESStream), -1, "", &typeid(SPL_DTS::DTSStreamDescriptor)}},
    };
    DetectStreams parent(StreamKey(0, 0xBD, 0, 0, 0), ES_TYPE_PRIVATE_1);
    for (const SubCase& c : subCases)
    {
        SCOPED_TRACE(c.name);
        const StreamKey subKey(0, 0xBD, 0x81, 0, 0);
        DetectPrivatePS sub(&parent, subKey, c.kind);
        const std::optional<StreamRecipe> recipe = Detector::SubStreamRecipe(sub);
        ASSERT_TRUE(recipe.has_value());
        EXPECT_TRUE(recipe->key == subKey);
        std::unique_ptr<PSPESStream> stream(MakeCarrierStream<PSPESStream>(*recipe));
        ExpectStream(stream.get(), c.expected);
    }
    DetectPrivatePS unknown(&parent, StreamKey(0, 0xBD, 0x81, 0, 0), 0);
    EXPECT_FALSE(Detector::SubStreamRecipe(unknown).has_value());
}

TEST(CarrierStreamFactory, CloningBuildsEachDescriptorKindAsItsTableSays)
{
    using namespace SPL;
    const auto key = [](BYTE streamId, BYTE sub = 0) { return StreamKey(0, streamId, sub, 0, 0); };
    const auto pid = [](UINT32 PID) { return StreamKey(1, 0xBD, 0, PID, 1); };
    SPL_AAC::AACStreamDescriptor latm;
    latm.m_bLATM = 1;
    SPL_VES::VESStreamDetector ves;
    SPL_AES::AESStreamDescriptor aes;
    SPL_AAC::AACStreamDescriptor adts;
    SPL_AC3::AC3StreamDescriptor ac3;
    SPL_DTS::DTSStreamDescriptor dts;
    SPL_H264::H264StreamDescriptor h264;
    SPL_HEVC::HEVCDescriptor hevc;
    SPL_MPEG4::MPEG4StreamDescriptor mpeg4;
    SPL_VC1::VC1StreamDescriptor vc1;
    SPL_LPCM::LPCMStreamDescriptor lpcm;
    SPL_LPCM::LPCMStreamDescriptor lpcmHdmv;
    const BYTE hdmvHeader[] = {0x03, 0xC0, 0x31, 0x40};
    ASSERT_TRUE(lpcmHdmv.m_HDMVHdr.Read(hdmvHeader, sizeof(hdmvHeader)));
    SPL_SUBP::SUBPStreamDescriptor subp;
    SPL_AES3::AES3StreamDescriptor aes3;

    // source: the stream in the playback tree, as detection or the core made it.
    struct Case
    {
        const char* name;
        std::function<PSPESStream*()> source;
        Expected expected;
    };
    const auto plain = [](StreamKey k, const BaseStreamDescriptor* d)
    { return [k, d] { return new PSPESStream(k, d); }; };
    const auto lpcmOf = [](StreamKey k, const BaseStreamDescriptor* d, bool hdmv)
    {
        return [k, d, hdmv]
        {
            auto* stream = new LPCMStreamTemplate<PSPESStream>(k, d, 0);
            stream->GetParserProcessor().SetHDMV(hdmv);
            return static_cast<PSPESStream*>(stream);
        };
    };
    const std::vector<Case> cases = {
        {"MPEG video", plain(key(0xE0), &ves), {typeid(VESStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"MPEG audio", plain(key(0xC0), &aes), {typeid(AESStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"LATM", plain(key(0xC2), &latm), {typeid(LATMStreamTemplatePS), 0, "", nullptr}},
        {"ADTS", plain(key(0xC1), &adts), {typeid(AACStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"AC-3 sub-stream past its header",
         plain(key(0xBD, 0x80), &ac3),
         {typeid(AC3StreamTemplate<PSPESStream>), 4, "", nullptr}},
        {"AC-3 of a PID", plain(pid(0x101), &ac3), {typeid(AC3StreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"H.264", plain(key(0xE1), &h264), {typeid(H264StreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"HEVC", plain(key(0xE2), &hevc), {typeid(HEVCStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"MPEG-4 visual", plain(key(0xE3), &mpeg4), {typeid(MPEG4StreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"VC-1", plain(key(0xFD), &vc1), {typeid(VC1StreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"DVD LPCM sub-stream",
         lpcmOf(key(0xBD, 0xA0), &lpcm, false),
         {typeid(LPCMStreamTemplate<PSPESStream>), 1, "dvd", nullptr}},
        {"DVD LPCM of a PID stays DVD LPCM",
         lpcmOf(pid(0x102), &lpcm, false),
         {typeid(LPCMStreamTemplate<PSPESStream>), 0, "dvd", nullptr}},
        {"Blu-ray LPCM of a PID",
         lpcmOf(pid(0x103), &lpcmHdmv, true),
         {typeid(LPCMStreamTemplate<PSPESStream>), 0, "hdmv", nullptr}},
        {"LPCM known by its descriptor alone",
         plain(pid(0x104), &lpcmHdmv),
         {typeid(LPCMStreamTemplate<PSPESStream>), 0, "hdmv", nullptr}},
        {"sub-pictures", plain(key(0xBD, 0x20), &subp), {typeid(PSPESStream), -1, "", nullptr}},
        {"AES3 sub-stream", plain(key(0xBD, 0xB0), &aes3), {typeid(AES3StreamTemplate<PSPESStream>), 1, "", nullptr}},
        {"AES3 of a PID", plain(pid(0x105), &aes3), {typeid(AES3StreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"DTS: a plain carrier", plain(key(0xBD, 0x88), &dts), {typeid(PSPESStream), -1, "", nullptr}},
        {"no descriptor", plain(key(0xBF), nullptr), {typeid(PSPESStream), -1, "", nullptr}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PSProgramStream source;
        PSPESStream* original = c.source();
        const StreamKey k = original->GetKey();
        source.OnStreamDetected(original);
        PSProgramStream target;
        source.CloneStreams(&target);
        ASSERT_EQ(target.GetStreams().size(), 1u);
        ASSERT_EQ(target.GetStreams().count(k), 1u);
        ExpectStream(target.GetStreams().at(k), c.expected);
    }
}
} // namespace
