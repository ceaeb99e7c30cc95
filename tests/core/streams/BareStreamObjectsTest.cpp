// The stream objects of bare elementary streams, run by their parser processors over generated and written
// streams into recording sinks: the output each asks the factory for, what it does when the factory refuses,
// and the time of the first delivery after a reset at the real cut points of streams (the units kolbrin-dump
// lists): only the object's own frame clock times it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/streams/BareStreamProcessors.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpv/VESUnits.h"
#include "streamlib/formats/vc1/VC1Writer.h"
#include "support/RecordingStreamFactory.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
using namespace DMX::STREAMS;
using Bytes = std::vector<BYTE>;

// Reference times count units of 100 ns, so one frame is 10,000,000 / 25 = 400,000 units, or 40
// ms. The value is even, which keeps 3 * F / 2 further down exact at 600,000.
constexpr REFERENCE_TIME F = 400000; // a frame at 25 fps, the rate of every stream used here
constexpr UINT32 kDetectBytes = 0x240000;

UINT32 DetectSize(const Bytes& b)
{
    // The minimum is taken in size_t before the cast, so a file of 4 GB or more is cut to the
    // limit and not truncated by the conversion.
    return static_cast<UINT32>(std::min<size_t>(b.size(), kDetectBytes));
}

// The bytes from `from` on, in chunks of `chunk`, as a caller with a window presents them: what the processor
// did not process comes again in front of the next chunk.
void Feed(SPL::ParserProcessorBase& p, const Bytes& b, size_t from, size_t chunk)
{
    // offset is the place in b of the next byte to process, and received is the end of what the
    // processor has been shown so far. The window of a call is the range between the two.
    size_t offset = from;
    size_t received = from;
    while (offset < b.size())
    {
        // The window grows by a chunk from whichever end lies further on. With chunks of 3000, a
        // first move of 2500 makes the next window 2500 to 6000, while a move of 3200 makes it
        // 3200 to 6200. Starting from received alone could leave the end before offset, and the
        // unsigned length below would wrap around.
        received = std::min(b.size(), std::max(received, offset) + chunk);
        // The position handed over is the index in b, and the data pointer points into b itself.
        // The tests rely on both: they compare positions with places in the file, and one compares
        // the delivered pointers as well.
        p.Process(static_cast<LONGLONG>(offset), b.data() + offset, static_cast<UINT32>(received - offset), 0, 0);
        const size_t moved = size_t{p.GetProcessed()} + p.GetUnconsumed();
        // No movement before the end only means that the processor wants more bytes, and the next
        // round gives it a larger window. Once all of b has been shown, another call would present
        // the same bytes again, so the loop has to stop here.
        if (moved == 0 && received == b.size())
            break;
        offset += moved;
    }
}

// A processor of P set up as detection sets it up: the consumer configured from the descriptor, the stream's
// Init with the factory, then the reset. The answer of Init in *hr.
template <class P, class D>
std::unique_ptr<SPL::ParserProcessorBase> Make(DMX::IDataDispatcher* factory, const D& d, HRESULT* hr,
                                               const std::function<void(P&)>& configure = {})
{
    // The processor is returned even when Init fails, because the test with the refusing factory
    // goes on to feed it. Callers have to look at *hr themselves.
    auto p = std::make_unique<P>();
    if (configure)
        configure(*p);
    *hr = p->GetStream().Init(factory, &d);
    // The reset comes last, so every processor starts its first run from the same state that the
    // tests restore with Reset between their cuts.
    p->Reset();
    return p;
}

// One stream object: its name, media kind and a maker over the bytes of a stream of its format; the maker fails
// the test when the descriptor is not detected.
struct ObjectCase
{
    // The name expected in the output request, compared exactly. It also tells the reader which
    // format an entry stands for, since other tests pick entries by index.
    const wchar_t* name;
    DMX::EMediaKind kind;
    const char* file;
    // Takes the factory, the bytes to detect from, and the place for the answer of Init.
    std::function<std::unique_ptr<SPL::ParserProcessorBase>(DMX::IDataDispatcher*, const Bytes&, HRESULT*)> make;
};

// P and D are named explicitly at each call, which lets plain lambdas convert to the std::function
// parameters; nothing has to be deduced from them.
template <class P, class D>
std::unique_ptr<SPL::ParserProcessorBase> Detected(DMX::IDataDispatcher* f, HRESULT* hr,
                                                   const std::function<bool(D&)>& detect,
                                                   const std::function<void(P&, const D&)>& configure = {})
{
    D d;
    // This has to be an EXPECT: the fatal ASSERT macros return without a value and do not compile
    // in a function that returns one. After a failure the code therefore runs on with the
    // undetected descriptor.
    EXPECT_TRUE(detect(d));
    // The wrapper turns the two-argument configure into the one-argument form Make takes. It may
    // hold d and configure by reference because Make calls it before returning.
    return Make<P>(f, d, hr,
                   [&](P& p)
                   {
                       if (configure)
                           configure(p, d);
                   });
}

// The order of the entries matters: the tests below take index 0 as the MPEG video object and
// index 1 as the H.264 one, so new entries belong at the end.
const std::vector<ObjectCase>& Objects()
{
    static const std::vector<ObjectCase> cases = {
        {L"VES", DMX::E_VIDEO, "mpeg2_closed_gop.m2v",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             return Detected<ProcessorDVES, SPL_VES::VESStreamDetector>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b)); });
         }},
        {L"AVC", DMX::E_VIDEO, "h264_high_bframes.h264",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             // Detection and configuration share one descriptor: the parameter sets found in the
             // file's first bytes go to the consumer before Init and Reset. The MPEG-4 and HEVC
             // entries follow the same pattern with their own setters.
             return Detected<ProcessorDH264, SPL_H264::H264StreamDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b), true, true); },
                 [](auto& p, const auto& d) { p.GetConsumer().SetParameterSets(d); });
         }},
        {L"MPEG4", DMX::E_VIDEO, "mpeg4_asp_bframes.m4v",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             return Detected<ProcessorDMPEG4, SPL_MPEG4::MPEG4StreamDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b), true); },
                 [](auto& p, const auto& d) { p.GetConsumer().SetVidObjLayer(d); });
         }},
        {L"H263", DMX::E_VIDEO, "h263_cif.h263",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             return Detected<ProcessorDH263, SPL_H263::H263StreamDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b)); });
         }},
        {L"HEVC", DMX::E_VIDEO, "hevc_main.hevc",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             // Both answers are required here: Detect has to succeed and the descriptor has to
             // report itself as detected.
             return Detected<ProcessorDHEVC, SPL_HEVC::HEVCDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b)) && d.IsDetected(); },
                 [](auto& p, const auto& d) { p.GetConsumer().SetParameterSets(d); });
         }},
        {L"AES", DMX::E_AUDIO, "mp3_mono.mp3",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             return Detected<ProcessorDAESOnly, SPL_AES::AESStreamDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b), true); });
         }},
        {L"AC3", DMX::E_AUDIO, "ac3_51.ac3",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             return Detected<ProcessorDAC3Only, SPL_AC3::AC3StreamDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b), true); });
         }},
        {L"AAC", DMX::E_AUDIO, "aac_lc_44k_51.aac",
         [](DMX::IDataDispatcher* f, const Bytes& b, HRESULT* hr)
         {
             return Detected<ProcessorDAACOnly, SPL_AAC::AACStreamDescriptor>(
                 f, hr, [&](auto& d) { return d.Detect(b.data(), DetectSize(b), true); });
         }},
    };
    return cases;
}

TEST(BareStreamObjects, AskForOneOutputAndPassEverythingFromTheFirstUnitOn)
{
    for (const ObjectCase& c : Objects())
    {
        const std::string path = GeneratedStream(c.file);
        // An empty path passes over this format only; the loop goes on with the next one.
        if (path.empty())
            continue;
        const Bytes file = ReadFile(path);
        // The factory is declared before the processor, so it is destroyed after it, and the
        // processor never outlives the factory it was initialised with.
        RecordingStreamFactory factory;
        // Starting from a failure code means that a maker which forgets to write the answer cannot
        // pass the check for S_OK. The refusal test starts from S_OK for the same reason.
        HRESULT hr = E_FAIL;
        auto processor = c.make(&factory, file, &hr);
        EXPECT_EQ(hr, S_OK) << c.file;
        ASSERT_EQ(factory.m_Requests.size(), 1u) << c.file;
        const RecordingStreamFactory::Request& r = factory.m_Requests[0];
        EXPECT_EQ(r.name, c.name) << c.file;
        // A bare elementary stream has no container to name it, so the key must carry neither a
        // PID nor a program, and the stream id stays 0.
        EXPECT_FALSE(r.key.IsPIDKey());
        EXPECT_EQ(r.key.m_dwProgram, SPL::PROGRAM_NONE);
        EXPECT_EQ(r.key.m_bStreamId, 0);
        EXPECT_EQ(r.info.m_dwPayloadOffset, 0u);
        EXPECT_EQ(r.info.m_bNoSync, 0);
        EXPECT_EQ(r.info.m_bDetected, 0);
        EXPECT_EQ(r.info.m_dwMediaKind, static_cast<UINT32>(c.kind)) << c.file;
        ASSERT_TRUE(r.descriptor != nullptr && r.descriptor->IsDetected()) << c.file;

        // Small chunks let units straddle the window ends, so the run also covers data that is
        // presented a second time.
        Feed(*processor, file, 0, 3000);
        const RecordingDataSink& sink = *r.sink;
        ASSERT_FALSE(sink.m_Data.empty()) << c.file;
        EXPECT_EQ(sink.m_Data[0].llPosition, 0) << c.file;
        EXPECT_EQ(sink.m_Data[0].rtPTS, 0) << c.file;
        // Together with the time 0 of the first delivery, this proves that all later ones are
        // untimed.
        EXPECT_EQ(sink.Timed().size(), 1u) << c.file;
        EXPECT_TRUE(sink.Joined() == file) << c.file;
        for (const RecordingDataSink::Data& d : sink.m_Data)
        {
            // Equal addresses show that the sink is given the caller's own buffer. This works only
            // because Feed passes pointers into file, not into a copy of it.
            EXPECT_EQ(d.pData, file.data() + d.llPosition) << c.file << " delivers a copy";
            EXPECT_EQ(d.rtCalculated, TIME_NOT_SET);
            EXPECT_EQ(d.llRawPTS, TIME_NOT_SET);
            EXPECT_EQ(d.bUnitStart, 0);
            EXPECT_EQ(d.bDiscontinuity, 0);
        }
    }
}

TEST(BareStreamObjects, WithoutAnOutputConsumeTheirInputAndDeliverNothing)
{
    for (const ObjectCase& c : Objects())
    {
        const std::string path = GeneratedStream(c.file);
        if (path.empty())
            continue;
        const Bytes file = ReadFile(path);
        RecordingStreamFactory factory;
        factory.m_fnRefuse = [](const RecordingStreamFactory::Request&) { return true; };
        HRESULT hr = S_OK;
        auto processor = c.make(&factory, file, &hr);
        EXPECT_EQ(hr, E_OUTOFMEMORY) << c.file;
        ASSERT_EQ(factory.m_Requests.size(), 1u);
        // The factory records a request before its refusal takes effect, so the request is there
        // but has no sink.
        EXPECT_EQ(factory.m_Requests[0].sink, nullptr);
        Feed(*processor, file, 0, 65536);
        EXPECT_TRUE(factory.m_Sinks.empty()) << c.file;
    }
}

// A cut point of a generated stream: the first unit line of kolbrin-dump's format that matches.
struct Cut
{
    std::string what;
    // Left null where the positions are already known, as in the VC-1 test; only FindCut calls it.
    std::function<bool(const Json&)> match;
    REFERENCE_TIME time; // TIME_NOT_SET: untimed
};

long long FindCut(const std::vector<Json>& units, const Cut& cut)
{
    // The test for a position comes first, so a matcher never sees a line without one. The first
    // match in file order wins.
    for (const Json& u : units)
        if (u.Has("pos") && cut.match(u))
            return u["pos"].Int();
    // No valid position is negative, so -1 is unambiguous; ExpectFirstDeliveries rejects it before
    // converting it to an unsigned offset.
    return -1;
}

std::function<bool(const Json&)> Unit(const std::string& kind)
{
    // The kind is captured by value because the returned function outlives the argument.
    return [kind](const Json& u) { return u["unit"].str == kind; };
}
std::function<bool(const Json&)> PictureLine(const std::string& type, long long temporalReference = -1)
{
    return [=](const Json& u)
    {
        // A negative reference accepts any picture of the type; 0 cannot serve for that, as it is
        // a real temporal_reference.
        return u["unit"].str == "picture" && u["type"].str == type &&
               (temporalReference < 0 || u["temporal_reference"].Int() == temporalReference);
    };
}
std::function<bool(const Json&)> FirstSlice(long long sliceType)
{
    return [=](const Json& u) { return u["first_in_picture"].b && u["slice_type"].Int() == sliceType; };
}

// After each reset the processor runs from the cut on; its first delivery starts at the cut, with the time
// asked, and everything after it goes untimed.
void ExpectFirstDeliveries(SPL::ParserProcessorBase& p, RecordingDataSink& sink, const Bytes& file,
                           const std::vector<std::pair<long long, Cut>>& cuts, const std::string& name)
{
    for (const auto& [pos, cut] : cuts)
    {
        const std::string trace = name + ": " + cut.what;
        ASSERT_GE(pos, 0) << trace << " not found";
        // One processor and one sink serve all cuts. Without the reset, the clock of the previous
        // run would carry over; without the clearing, m_Data[0] would still be the previous cut's
        // delivery.
        p.Reset();
        sink.Clear();
        // The whole file is passed with a starting offset, not a shortened copy, so the delivered
        // positions compare directly with pos.
        Feed(p, file, static_cast<size_t>(pos), 65536);
        ASSERT_FALSE(sink.m_Data.empty()) << trace;
        EXPECT_EQ(sink.m_Data[0].llPosition, pos) << trace;
        EXPECT_EQ(sink.m_Data[0].rtPTS, cut.time) << trace;
        for (size_t i = 1; i < sink.m_Data.size(); ++i)
            EXPECT_EQ(sink.m_Data[i].rtPTS, TIME_NOT_SET) << trace;
        EXPECT_EQ(sink.Joined().size(), file.size() - static_cast<size_t>(pos)) << trace;
    }
}

TEST(BareStreamObjects, TimeTheirFirstDeliveryAfterAResetByTheUnitTheyStartWith)
{
    struct Stream
    {
        const char* file;
        const char* format;
        size_t object; // index into Objects()
        std::vector<Cut> cuts;
    };
    const Stream streams[] = {
        {"mpeg2_open_gop.m2v",
         "mpv",
         0,
         {{"sequence header", Unit("sequence"), 0},
          {"GOP header", Unit("gop"), 0},
          {"I picture, temporal_reference 0", PictureLine("I", 0), F},
          {"I picture, temporal_reference 2", PictureLine("I", 2), 3 * F},
          {"P picture", PictureLine("P"), TIME_NOT_SET},
          {"B picture", PictureLine("B"), TIME_NOT_SET}}},
        {"h264_open_gop.h264",
         "h264",
         1,
         {{"SPS", Unit("sps"), 0},
          {"PPS", Unit("pps"), 0},
          {"SEI", Unit("sei"), 0},
          {"IDR picture", Unit("idr"), F},
          {"I picture", [](const Json& u) { return u["unit"].str == "slice" && u["slice_type"].Int() == 7; }, F},
          {"P picture", FirstSlice(5), F},
          {"B picture", FirstSlice(6), TIME_NOT_SET}}},
    };
    for (const Stream& s : streams)
    {
        const std::string path = GeneratedStream(s.file);
        if (path.empty())
            continue;
        const Bytes file = ReadFile(path);
        const std::vector<Json> units = ParseLines(RunDump({s.format, path}));
        std::vector<std::pair<long long, Cut>> cuts;
        for (const Cut& c : s.cuts)
            cuts.emplace_back(FindCut(units, c), c);
        RecordingStreamFactory factory;
        HRESULT hr = E_FAIL;
        auto processor = Objects()[s.object].make(&factory, file, &hr);
        // The next line dereferences the sink of the first request, so a failed Init has to end
        // the test here.
        ASSERT_EQ(hr, S_OK);
        ExpectFirstDeliveries(*processor, *factory.m_Requests[0].sink, file, cuts, s.file);
    }
}

TEST(BareStreamObjects, TimeAVC1PictureLayerOneFrameAfterTheReset)
{
    const vc1_test::Stream s = vc1_test::ProgressiveStream();
    SPL_VC1::VC1StreamDescriptor d;
    ASSERT_TRUE(d.Detect(s.bytes.data(), static_cast<UINT32>(s.bytes.size())));
    RecordingStreamFactory factory;
    HRESULT hr = E_FAIL;
    auto processor = Make<ProcessorDVC1>(&factory, d, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(factory.m_Requests.size(), 1u);
    EXPECT_EQ(factory.m_Requests[0].name, L"VC1");
    EXPECT_EQ(factory.m_Requests[0].info.m_dwMediaKind, static_cast<UINT32>(DMX::E_VIDEO));
    std::vector<std::pair<long long, Cut>> cuts;
    // The writer's units: S sequence layer, E entry point, P picture (I first, then P, B, BI, skipped).
    for (const auto& u : s.units)
    {
        const std::string what = u.kind == 'P'   ? "picture type " + std::to_string(u.picture.type)
                                 : u.kind == 'S' ? "sequence layer"
                                                 : "entry point";
        // Unlike the MPEG video and H.264 cases, every picture is timed at F whatever its type, B
        // and skipped ones included; the sequence layer and the entry point get 0.
        cuts.emplace_back(static_cast<long long>(u.pos), Cut{what, nullptr, u.kind == 'P' ? F : 0});
    }
    ExpectFirstDeliveries(*processor, *factory.m_Requests[0].sink, s.bytes, cuts, "VC-1");
}

TEST(BareStreamObjects, TimeAnMPEGVideoIPictureByTheDisplayDurationsBeforeIt)
{
    using namespace ves_test;
    // Detection takes the frame duration (25 fps) from the sequence header.
    const Bytes detect = Join({SeqHdr().Build(), SeqExt().Build(), Gop().Build(), ves_test::Picture{0, 1}.Build(),
                               Slice(), PictureExt().Build(), ves_test::Picture{1, 2}.Build(), Slice(), SequenceEnd()});
    SPL_VES::VESStreamDetector d;
    ASSERT_TRUE(d.Detect(detect.data(), static_cast<UINT32>(detect.size())));
    RecordingStreamFactory factory;
    HRESULT hr = E_FAIL;
    auto processor = Make<ProcessorDVES>(&factory, d, &hr);
    ASSERT_EQ(hr, S_OK);
    RecordingDataSink& sink = *factory.m_Requests[0].sink;

    struct Case
    {
        const char* name;
        std::uint32_t progressiveSequence, repeatFirstField, topFieldFirst, progressiveFrame, temporalReference;
        // Traced for the last case: a progressive sequence with repeat and bottom first shows the
        // earlier picture for 2 * F, and temporal_reference 1 adds another F, which makes 3 * F =
        // 1,200,000.
        REFERENCE_TIME time;
    };
    // ISO/IEC 13818-2 6.3.10: the picture before the I picture lasts as long as its repeat_first_field says; an
    // I picture sent ahead of one or two B pictures is shown that many frames later still.
    const Case cases[] = {
        {"no repeat", 1, 0, 0, 1, 0, F},
        {"progressive sequence, repeat, bottom first", 1, 1, 0, 1, 0, 2 * F},
        {"progressive sequence, repeat, top first", 1, 1, 1, 1, 0, 3 * F},
        {"interlaced sequence, progressive frame repeated", 0, 1, 1, 1, 0, 3 * F / 2},
        {"interlaced sequence, field picture", 0, 1, 1, 0, 0, F},
        {"repeat, then temporal_reference 1", 1, 1, 0, 1, 1, 3 * F},
    };
    for (const Case& c : cases)
    {
        SeqExt ext;
        ext.progressive = c.progressiveSequence;
        PictureExt coding;
        coding.repeatFirstField = c.repeatFirstField;
        coding.topFieldFirst = c.topFieldFirst;
        coding.progressiveFrame = c.progressiveFrame;
        const Bytes bytes = Join(
            {ext.Build(), coding.Build(), ves_test::Picture{c.temporalReference, 1}.Build(), Slice(), SequenceEnd()});
        processor->Reset();
        sink.Clear();
        // The chunk is the whole buffer, so the processor sees everything in one window, and
        // exactly one delivery is expected.
        Feed(*processor, bytes, 0, bytes.size());
        ASSERT_EQ(sink.m_Data.size(), 1u) << c.name;
        EXPECT_EQ(sink.m_Data[0].rtPTS, c.time) << c.name;
        // The extensions go to nobody: the delivery starts at the picture.
        EXPECT_EQ(sink.m_Data[0].llPosition, static_cast<LONGLONG>(ext.Build().size() + coding.Build().size()));
    }
}

TEST(BareStreamObjects, AMappedSinkTakesTheStreamOverFromAFreshStart)
{
    const std::string path = GeneratedStream("mpeg2_closed_gop.m2v");
    if (path.empty())
        return;
    const Bytes file = ReadFile(path);
    RecordingStreamFactory factory;
    HRESULT hr = E_FAIL;
    auto processor = Objects()[0].make(&factory, file, &hr);
    RecordingDataSink& created = *factory.m_Requests[0].sink;
    const size_t half = file.size() / 2;
    // The processor sees a copy holding only the first half, and may leave an incomplete unit at
    // its end undelivered.
    Feed(*processor, Bytes(file.begin(), file.begin() + static_cast<long>(half)), 0, 4096);
    const size_t delivered = created.m_Data.size();
    // The application maps its own output onto the stream: what comes next goes there, timed as a start.
    RecordingDataSink mapped;
    // The cast holds only because entry 0 of Objects() makes a ProcessorDVES.
    EXPECT_EQ(static_cast<ProcessorDVES&>(*processor).GetStream().SetSink(&mapped), S_OK);
    // Feeding resumes at the first undelivered byte, not at half. If 9,000 of 10,000 bytes were
    // delivered, the run goes on at 9,000; starting at half would lose the 1,000 between.
    Feed(*processor, file, created.Joined().size(), 4096);
    EXPECT_EQ(created.m_Data.size(), delivered);
    ASSERT_FALSE(mapped.m_Data.empty());
    EXPECT_EQ(mapped.m_Data[0].llPosition, static_cast<LONGLONG>(created.Joined().size()));
    EXPECT_EQ(mapped.m_Data[0].rtPTS, 0);
    EXPECT_EQ(mapped.Timed().size(), 1u);
    Bytes all = created.Joined();
    const Bytes rest = mapped.Joined();
    all.insert(all.end(), rest.begin(), rest.end());
    // The two sinks joined in order give back the file, so the change of sink neither loses nor
    // repeats a byte.
    EXPECT_TRUE(all == file);
}
} // namespace
} // namespace kolbrin_test
