// The streams detection and cloning make, row by row of their tables: the class, the skip, the LPCM kind and the
// descriptor of each.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ps/PSProgramStream.h"
#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/templates/CarrierStreamFactory.h"
#include "containers/templates/CommonStreamDetector.h"
#include "containers/templates/StreamTemplates.h"
#include "containers/ts/TSProgramStream.h"
#include "containers/ts/TSStreamDescriptor.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSTransportStream.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"
#include "support/TestStreams.h"

namespace
{
using SPL::StreamKey;
using SPL_PS::PSPESStream;
using SPL_PS::PSProgramStream;

// The skip count of a carrier-bound stream over the program-stream carrier; -1 for a plain carrier.
template <class Template> int SkipIf(PSPESStream* stream)
{
    // Zero is a valid skip count, so -1 has to stand for a stream that is not of this template.
    auto* bound = dynamic_cast<Template*>(stream);
    return bound != nullptr ? static_cast<int>(bound->GetSkipCount()) : -1;
}
template <class... Templates> int SkipOfAny(PSPESStream* stream)
{
    // The fold asks the templates from left to right and keeps the first answer that is not
    // negative. For an AC-3 stream with a skip of 4, the value stays -1 up to AC3StreamTemplate,
    // becomes 4 there, and the later templates are no longer asked.
    int skip = -1;
    ((skip = skip >= 0 ? skip : SkipIf<Templates>(stream)), ...);
    return skip;
}
int SkipOf(PSPESStream* stream)
{
    using namespace SPL;
    // A stream whose template is not in this list comes out as -1 and would pass for a plain
    // carrier, so a new template has to be added here as well.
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
    // Both kinds share one class, and the flag that tells them apart sits in the parser, so the
    // type check in ExpectStream cannot see the difference.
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
    // typeid of the dereferenced pointer gives the dynamic type, and the comparison is exact: a
    // class derived from the expected one fails here, though it would pass a dynamic_cast.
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

// No stream bytes are fed here. Each row gives a detector its type as if it had been decided,
// takes the recipe for it, has MakeCarrierStream build the carrier and compares the result with
// the row. A second table does the same for the sub-streams of private_stream_1, where the recipe
// comes from the kind that a DetectPrivatePS was made with.
TEST(CarrierStreamFactory, DetectionBuildsEachDecidedTypeAsItsTableSays)
{
    using namespace SPL;
    struct Case
    {
        const char* name;
        UINT32 type;
        Expected expected;
    };
    // The parsed types have a skip of 0, since no sub-stream header comes before their data. The
    // last four rows end in a plain carrier without a descriptor. LATM is among them, although
    // cloning does make a LATM template from a LATM descriptor.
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
    // The skip is the number of payload bytes before the elementary stream. AC-3 drops the
    // sub-stream id and three more header bytes, 4 in all; LPCM drops the id alone, so its own
    // header still reaches the parser. Sub-pictures and DTS are not parsed, but unlike the plain
    // carriers above they keep a descriptor.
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
        // One sub-stream id serves all the kinds in the table, so the class and the skip have to
        // follow from the kind and not from the id.
        const StreamKey subKey(0, 0xBD, 0x81, 0, 0);
        DetectPrivatePS sub(&parent, subKey, c.kind);
        const std::optional<StreamRecipe> recipe = Detector::SubStreamRecipe(sub);
        ASSERT_TRUE(recipe.has_value());
        EXPECT_TRUE(recipe->key == subKey);
        std::unique_ptr<PSPESStream> stream(MakeCarrierStream<PSPESStream>(*recipe));
        ExpectStream(stream.get(), c.expected);
    }
    // A sub-stream whose kind is 0 gets no recipe at all, which is different from a recipe for a
    // plain carrier.
    DetectPrivatePS unknown(&parent, StreamKey(0, 0xBD, 0x81, 0, 0), 0);
    EXPECT_FALSE(Detector::SubStreamRecipe(unknown).has_value());
}

// Source streams are handed to one container, that container is cloned into an empty one, and the
// clone found under the same key is compared with its row. The descriptor of the source leads to
// the class of the clone. The clones themselves start without a descriptor, so that column is null
// in every row.
TEST(CarrierStreamFactory, CloningBuildsEachDescriptorKindAsItsTableSays)
{
    using namespace SPL;
    const auto key = [](BYTE streamId, BYTE sub = 0) { return StreamKey(0, streamId, sub, 0, 0); };
    const auto pid = [](UINT32 PID) { return StreamKey(1, 0xBD, 0, PID, 1); };
    // LATM and ADTS share this descriptor class, and the flag alone separates them: set, it leads
    // to LATMStreamTemplatePS, otherwise to AACStreamTemplate.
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
    // Having read a Blu-ray header is what lets this descriptor alone turn a plain source into an
    // hdmv clone; the descriptor named lpcm has read none and serves the DVD rows.
    ASSERT_TRUE(lpcmHdmv.m_HDMVHdr.Read(hdmvHeader, sizeof(hdmvHeader)));
    SPL_SUBP::SUBPStreamDescriptor subp;
    SPL_AES3::AES3StreamDescriptor aes3;

    // source: the stream in the playback tree, as detection or the core made it.
    struct Case
    {
        const char* name;
        // A factory and not a stream, because each row is built anew in both passes of the loop
        // below. The lambdas hold pointers to the descriptors above, which therefore have to
        // outlive the table.
        std::function<PSPESStream*()> source;
        Expected expected;
    };
    const auto plain = [](StreamKey k, const BaseStreamDescriptor* d)
    { return [k, d] { return new PSPESStream(k, d); }; };
    const auto lpcmOf = [](StreamKey k, const BaseStreamDescriptor* d, bool hdmv)
    {
        return [k, d, hdmv]
        {
            // The source is made with a skip of 0, while the sub-stream row expects a clone with
            // 1, so the skip of a clone cannot simply be copied from its original.
            auto* stream = new LPCMStreamTemplate<PSPESStream>(k, d, 0);
            stream->GetParserProcessor().SetHDMV(hdmv);
            return static_cast<PSPESStream*>(stream);
        };
    };
    // The key settles the skip. AC-3 under sub-stream id 0x80 skips 4, but under id 0 or on a PID
    // it skips 0, as no sub-stream header is expected there. AES3 and DVD LPCM skip 1 as
    // sub-streams and 0 on a PID.
    const std::vector<Case> cases = {
        {"MPEG video", plain(key(0xE0), &ves), {typeid(VESStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"MPEG audio", plain(key(0xC0), &aes), {typeid(AESStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"LATM", plain(key(0xC2), &latm), {typeid(LATMStreamTemplatePS), 0, "", nullptr}},
        {"ADTS", plain(key(0xC1), &adts), {typeid(AACStreamTemplate<PSPESStream>), 0, "", nullptr}},
        {"AC-3 sub-stream past its header",
         plain(key(0xBD, 0x80), &ac3),
         {typeid(AC3StreamTemplate<PSPESStream>), 4, "", nullptr}},
        {"AC-3 under private_stream_1's own key",
         plain(key(0xBD, 0x00), &ac3),
         {typeid(AC3StreamTemplate<PSPESStream>), 0, "", nullptr}},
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
    // One playback tree holds the stream-id keys, as after detection of a program stream, one the PID keys, as
    // the PES layers of a transport stream; each clone is reported to the target as it is made.
    for (const BYTE pidFlag : {BYTE{0}, BYTE{1}})
    {
        PSProgramStream source;
        // Of the 20 rows, 15 have stream-id keys and 5 have PID keys. Within either group the keys
        // must differ, since streams are looked up by key and a duplicate would upset the size
        // check below.
        std::vector<const Case*> rows;
        std::vector<StreamKey> keys;
        for (const Case& c : cases)
        {
            PSPESStream* original = c.source();
            if (original->GetKey().m_bPIDFlag != pidFlag)
            {
                // A stream meant for the other pass is not handed to a container, so it has to be
                // freed here.
                delete original;
                continue;
            }
            rows.push_back(&c);
            keys.push_back(original->GetKey());
            source.OnStreamDetected(original);
        }
        PSProgramStream target;
        struct Reports : BaseNotify
        {
            void Notify(StreamStateHelper* s) override
            {
                detected +=
                    static_cast<PSProgramStream*>(s)->GetState() == SPL_PS::E_ProgramStreamState::StreamDetected;
            }
            size_t detected = 0;
        } reports;
        // This must come before CloneStreams, or the reports made during the cloning would be
        // missed.
        target.Subscribe(&reports);
        source.CloneStreams(&target);
        ASSERT_EQ(target.GetStreams().size(), rows.size());
        EXPECT_EQ(reports.detected, rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE(rows[i]->name);
            ASSERT_EQ(target.GetStreams().count(keys[i]), 1u);
            ExpectStream(target.GetStreams().at(keys[i]), rows[i]->expected);
        }
    }
}

// What every elementary stream behind a carrier publishes, by stream key: the state, position and length of each
// unit.
class UnitLog : public SPL::BaseNotify
{
public:
    // The length is compared too, so a clone that finds the right start but another end is caught,
    // even though the two trees are fed in chunks of different sizes.
    struct Unit
    {
        UINT32 state;
        LONGLONG position;
        UINT32 length;
        bool operator==(const Unit& o) const
        {
            return state == o.state && position == o.position && length == o.length;
        }
    };

    // Listens to the elementary stream behind the carrier, when there is one.
    bool Watch(PSPESStream* carrier)
    {
        // The cast gives null both for a plain carrier, which has no elementary stream, and for an
        // elementary stream that publishes no states, so one check covers both.
        auto* es = dynamic_cast<SPL::StreamStateHelper*>(carrier->GetESStream());
        if (es == nullptr)
            return false;
        // Notify is given just the stream that changed, so the key is stored here to be found
        // again by pointer. The entry has to exist before the first event arrives, as the lookup
        // throws otherwise.
        m_Keys[es] = carrier->GetKey();
        es->Subscribe(this);
        return true;
    }
    void Notify(SPL::StreamStateHelper* source) override
    {
        // A class absent from this list is dropped without a failure, and its key does not enter
        // units. A new kind of elementary stream therefore has to be added here.
        Record<SPL_VES::VESStream, SPL_AES::AESStream, SPL_AAC::AACStream, SPL_AAC::AACLATMStream, SPL_AC3::AC3Stream,
               SPL_DTS::DTSStream, SPL_H264::H264Stream, SPL_HEVC::HEVCStream, SPL_MPEG4::MPEG4Stream,
               SPL_VC1::VC1Stream, SPL_LPCM::LPCMStream, SPL_AES3::AES3Stream>(source);
    }

    std::map<StreamKey, std::vector<Unit>> units;

private:
    // The fold over || stops at the first class that matches, so one notification is logged at
    // most once.
    template <class... Streams> void Record(SPL::StreamStateHelper* source) { (RecordAs<Streams>(source) || ...); }
    template <class Stream> bool RecordAs(SPL::StreamStateHelper* source)
    {
        auto* stream = dynamic_cast<Stream*>(source);
        if (stream == nullptr)
            return false;
        const SPL::BaseEvent* e = stream->GetEvent();
        // A state change without an event is still logged, with position -1 and length 0, so the
        // two trees must agree on those as well.
        units[m_Keys.at(source)].push_back(
            {stream->GetStateValue(), e != nullptr ? e->m_llPosition : -1, e != nullptr ? e->m_dwLength : 0});
        return true;
    }

    std::map<SPL::StreamStateHelper*, StreamKey> m_Keys;
};

// The streams of the playback container and of its clone watched the same way; the streams that are parsed in
// the playback tree but carried plainly in the clone must be DTS.
void WatchBoth(PSProgramStream& playback, PSProgramStream& clone, UnitLog& original, UnitLog& cloned)
{
    ASSERT_EQ(clone.GetStreams().size(), playback.GetStreams().size());
    for (const auto& entry : playback.GetStreams())
    {
        char text[SPL::STREAM_KEY_TEXT_SIZE];
        SCOPED_TRACE(entry.first.ToString(text));
        auto found = clone.GetStreams().find(entry.first);
        ASSERT_NE(found, clone.GetStreams().end());
        const bool parsed = entry.second->GetESStream() != nullptr;
        const bool parsedToo = cloned.Watch(found->second);
        EXPECT_FALSE(parsedToo && !parsed);
        // The original is watched only when its clone is parsed too, which keeps both logs on the
        // same set of keys. A clone may lose the parsing, for DTS, but may not gain it.
        if (parsedToo)
            original.Watch(entry.second);
        else if (parsed)
        {
            EXPECT_NE(dynamic_cast<const SPL_DTS::DTSStreamDescriptor*>(entry.second->GetDescriptor()), nullptr);
        }
    }
}

void ExpectSameUnits(UnitLog& original, UnitLog& cloned)
{
    // Two empty logs would compare as equal, so the original must have seen something.
    EXPECT_FALSE(original.units.empty());
    ASSERT_EQ(cloned.units.size(), original.units.size());
    for (const auto& [key, units] : original.units)
    {
        char text[SPL::STREAM_KEY_TEXT_SIZE];
        SCOPED_TRACE(key.ToString(text));
        EXPECT_GT(units.size(), 5u);
        EXPECT_TRUE(cloned.units.at(key) == units);
    }
}

// The trees of navigation and indexing start with clones of the playback tree's streams: over the generated
// program streams, the clones deliver the units their originals deliver.
TEST(CarrierStreamFactory, ClonesOfTheGeneratedProgramStreamsDeliverTheirOriginalsUnits)
{
    using Processor =
        SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, PSProgramStream>;
    int streams = 0;
    for (const std::string& name : kolbrin_test::ReadManifest())
    {
        if (name.find(".vob") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        const std::string path = kolbrin_test::GeneratedStream(name);
        if (path.empty())
            continue;
        // Names without a generated file are passed over above. The count makes sure at the end
        // that the loop has really compared something, here more than five streams.
        ++streams;
        const std::vector<BYTE> file = kolbrin_test::ReadFile(path);
        Processor playback;
        // The first pass lets the container detect its streams. CompleteDetection then settles
        // what is still open, so that CloneStreams finds the final set.
        SPL::FeedWindowed(playback, file.data(), file.size(), SPL::FixedChunks{65536}, SPL::FeedEnd::KeepOpen);
        playback.GetStream().CompleteDetection();
        Processor navigation;
        playback.GetStream().CloneStreams(&navigation.GetStream());
        UnitLog original, cloned;
        // Subscribing after the detection pass keeps its units out of the logs, so both logs begin
        // with the replay.
        WatchBoth(playback.GetStream(), navigation.GetStream(), original, cloned);
        // The playback tree goes back to the start for the replay. The navigation tree has been
        // fed nothing yet and needs no reset.
        playback.Reset();
        SPL::FeedWindowed(playback, file.data(), file.size(), SPL::FixedChunks{65536}, SPL::FeedEnd::EndOfStream);
        // Chunks of 4096 bytes against 65536 for the playback tree also show that the units do not
        // depend on where the data is cut.
        SPL::FeedWindowed(navigation, file.data(), file.size(), SPL::FixedChunks{4096}, SPL::FeedEnd::EndOfStream);
        ExpectSameUnits(original, cloned);
    }
    EXPECT_GT(streams, 5);
}

// The same over the generated transport streams: the PES layer of every PID cloned into the PID stream of a second
// container, whose own streams are taken out first.
TEST(CarrierStreamFactory, ClonesOfTheGeneratedTransportStreamsDeliverTheirOriginalsUnits)
{
    using Processor = SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer,
                                           SPL_TS::TSTransportStream>;
    const auto pidStreams = [](Processor& p)
    {
        // Program number and PID are the same in both containers, so the pair can match a stream
        // with its counterpart, which the pointers could not. Entries that are not a TSStreamPID
        // are left out.
        std::map<std::pair<UINT32, WORD>, SPL_TS::TSStreamPID*> pids;
        for (const auto& entry : p.GetStream().GetPIDStreamMap())
            if (auto* pid = dynamic_cast<SPL_TS::TSStreamPID*>(entry.second))
                pids[{pid->GetProgramNumber(), pid->GetPID()}] = pid;
        return pids;
    };
    int streams = 0;
    for (const std::string& name : kolbrin_test::ReadManifest())
    {
        if (name.rfind("ts_", 0) != 0 && name.find(".m2ts") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        const std::string path = kolbrin_test::GeneratedStream(name);
        if (path.empty())
            continue;
        ++streams;
        const std::vector<BYTE> file = kolbrin_test::ReadFile(path);
        SPL_TS::TSStreamDescriptor probe;
        // The packet size is probed on at most the first 262144 bytes, or on the whole file if it
        // is shorter. It has to be set on both consumers before they are fed.
        ASSERT_TRUE(probe.Detect(file.data(), static_cast<UINT32>(std::min<size_t>(file.size(), 256 * 1024))));
        Processor playback, navigation;
        for (Processor* p : {&playback, &navigation})
        {
            p->GetConsumer().SetPacketSize(static_cast<BYTE>(probe.GetPacketSize()));
            // The second container goes through detection as well, because the clones need its PID
            // streams to be placed in.
            SPL::FeedWindowed(*p, file.data(), file.size(), SPL::FixedChunks{65536}, SPL::FeedEnd::KeepOpen);
            p->GetStream().CompleteDetection();
        }
        auto played = pidStreams(playback);
        auto navigated = pidStreams(navigation);
        ASSERT_EQ(navigated.size(), played.size());
        UnitLog original, cloned;
        for (auto& [id, pid] : played)
        {
            SCOPED_TRACE(id.second);
            ASSERT_EQ(navigated.count(id), 1u);
            SPL_TS::TSProgramStream& target = navigated.at(id)->GetProgramStream();
            // The loop relies on DetachAll taking the stream out of the map, or it would not end.
            // begin() is fetched anew each time because the iterator of a removed entry is no
            // longer valid.
            while (!target.GetStreams().empty())
                target.GetStreams().begin()->second->DetachAll();
            pid->GetProgramStream().CloneStreams(&target);
            WatchBoth(pid->GetProgramStream(), target, original, cloned);
        }
        playback.Reset();
        // Unlike in the program-stream test, this container has already been fed the file for
        // detection, so it has to go back to the start too.
        navigation.Reset();
        SPL::FeedWindowed(playback, file.data(), file.size(), SPL::FixedChunks{65536}, SPL::FeedEnd::EndOfStream);
        SPL::FeedWindowed(navigation, file.data(), file.size(), SPL::FixedChunks{4096}, SPL::FeedEnd::EndOfStream);
        ExpectSameUnits(original, cloned);
    }
    EXPECT_GT(streams, 10);
}
} // namespace
