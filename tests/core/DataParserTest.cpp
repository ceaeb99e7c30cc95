// Input detection and the initial parse through the data dispatcher: the type codes of the generated streams, the
// refusal of foreign formats with their traces, the MXF check, the scan limit's effect on what is read, the waits
// for a source still being written (on a test clock: no test sleeps), and the views of one reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "containers/pva/PVAGenerator.h"
#include "containers/ts/TSErrorInjection.h"
#include "core/DataDispatcher.h"
#include "core/DemuxerSettings.h"
#include "core/FileTypeChecker.h"
#include "core/InputReaderView.h"
#include "core/SRRoot.h"
#include "core/ScanProcessors.h"
#include "core/streams/ContainerProcessors.h"
#include "filter/InputStreamReader.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "streamlib/formats/vc1/VC1Writer.h"
#include "support/RecordingPullCallback.h"
#include "support/ScriptedAsyncReader.h"
#include "support/StreamEdits.h"
#include "support/TestLog.h"
#include "support/TestStreams.h"

namespace
{
using namespace DMX;
using kolbrin_test::RecordingPullCallback;
using kolbrin_test::ScriptedAsyncReader;

// Sleeps move its ticks on and may make the source grow; nothing waits.
class TestClock : public ParserClock
{
public:
    // The tick moves before the hook runs, so code that measures a timeout through GetTickCount
    // sees time pass at once, and a source the hook has grown is ready when the caller looks
    // again. The count rises on each call, whatever ms is.
    void Sleep(DWORD ms) override
    {
        ++m_iSleeps;
        m_dwTick += ms;
        if (m_fnOnSleep)
            m_fnOnSleep();
    }
    DWORD GetTickCount() override { return m_dwTick; }

    int m_iSleeps = 0;
    DWORD m_dwTick = 5000;
    // May stay empty, and Sleep checks for that. It runs inside the parser's wait, so it can
    // change the source between two looks at its length.
    std::function<void()> m_fnOnSleep;
};

// The core's side of a connection over bytes in memory: the scripted source behind the filter's reader, and the
// dispatcher with its data parser on the test clock.
struct Connection
{
    // A streamParser of 0 builds the demultiplexer, 1 the stream parser for bare audio. The clock
    // is put in place here, before a test can call Init, because Init may already wait; with the
    // test clock a wait only adds to a counter.
    explicit Connection(std::vector<BYTE> bytes, BYTE streamParser = 0)
        : source(std::move(bytes)), dispatcher(&settings, &callback, &root, streamParser)
    {
        reader.SetReader(&source);
        dispatcher.GetDataParser().SetClock(&clock);
    }
    // The limit is the amount of initial data the detection may scan, 4 MiB unless a test says
    // otherwise. Tests of the limit pass far smaller values so that its effect shows on short
    // streams.
    HRESULT Init(UINT32 limit = 0x400000) { return dispatcher.Init(&reader, limit); }
    UINT32 Type() { return dispatcher.GetDataParser().GetTypeCode(); }
    // Where the reads that reached the source started, in order.
    std::vector<LONGLONG> ReadPositions() const
    {
        std::vector<LONGLONG> positions;
        for (const auto& r : source.m_Reads)
            positions.push_back(r.llPosition);
        return positions;
    }
    // The furthest byte asked for, built from the recorded request lengths and not from what was
    // delivered: a lone read of 14 bytes at 0 gives 14, even if it was refused. Without any read
    // the result is 0.
    LONGLONG ReadEnd() const
    {
        LONGLONG end = 0;
        for (const auto& r : source.m_Reads)
            end = std::max(end, r.llPosition + r.lLength);
        return end;
    }

    // The declaration order matters. The dispatcher takes the addresses of settings, callback and
    // root, so it is declared last: it is constructed after them and destroyed first, while the
    // reader, the source and the clock it works with still exist.
    DemuxerSettings settings;
    RecordingPullCallback callback;
    SRRoot root{&settings};
    ScriptedAsyncReader source;
    InputStreamReader reader;
    TestClock clock;
    DataDispatcher dispatcher;
};

// An empty vector means that there is no such stream to read. Callers take it as a reason to leave
// out the case, so a test that uses this function has to check for empty before it builds a
// connection.
std::vector<BYTE> Generated(const std::string& name)
{
    const std::string path = kolbrin_test::GeneratedStream(name);
    return path.empty() ? std::vector<BYTE>{} : kolbrin_test::ReadFile(path);
}

// Needs both elementary streams. If either is missing the result is empty, which callers treat
// like a missing generated file.
std::vector<BYTE> PVAFile()
{
    const std::vector<BYTE> video = Generated("mpeg2_closed_gop.m2v");
    const std::vector<BYTE> audio = Generated("mp2_48k.mp2");
    if (video.empty() || audio.empty())
        return {};
    return kolbrin_test::PVAGenerator(video, audio, {}).File();
}

std::vector<BYTE> VC1File()
{
    return vc1_test::ProgressiveStream().bytes;
}

// The HEVC stream's slices without its parameter sets, many times over, then the stream itself: its parameter
// sets come only past the first detection reads.
std::vector<BYTE> HevcLateParameterSets()
{
    const std::vector<BYTE> hevc = Generated("hevc_main.hevc");
    if (hevc.empty())
        return {};
    const std::vector<BYTE> slices = kolbrin_test::WithoutHevcParameterSets(hevc);
    std::vector<BYTE> out;
    // Whole copies are appended until the size is past 0x240000, which is 2359296 bytes or 2.25
    // MiB, so no slice is cut at a seam. The first parameter set therefore lies beyond that
    // offset, in the complete stream added after the loop.
    while (out.size() <= 0x240000)
        out.insert(out.end(), slices.begin(), slices.end());
    out.insert(out.end(), hevc.begin(), hevc.end());
    return out;
}

// One row of the detection table. The name is the file name for rows made by File and the label in
// a failure message for all rows; the lambdas that build their bytes in another way ignore it.
struct TypeCase
{
    const char* name;
    std::vector<BYTE> (*make)(const char* name);
    BYTE streamParser;
    // 0: refused with VFW_E_UNSUPPORTED_STREAM.
    UINT32 type;
};

// Gives Generated the exact signature that TypeCase::make needs: a function pointer taking const
// char* cannot point at a function that takes a std::string.
std::vector<BYTE> File(const char* name)
{
    return Generated(name);
}

TEST(DataParserInit, GeneratedStreamsGetTheirTypeCodesAndStreams)
{
    // The same file can stand in several rows, since the result depends on the parser kind as well
    // as on the bytes: mp2_48k.mp2 is type 6 for the stream parser and refused by the
    // demultiplexer, while ts_mpeg2_mp2.ts is type 3 for the demultiplexer and refused by the
    // stream parser.
    const TypeCase cases[] = {
        {"ts_mpeg2_mp2.ts", File, 0, 3},
        {"ts_h264_aac.ts", File, 0, 3},
        {"ts_hevc_ac3.ts", File, 0, 3},
        {"m2ts_h264_lpcm.m2ts", File, 0, 3},
        {"ts_mpeg2_mp2.ts as 204-byte packets",
         [](const char*) { return kolbrin_test::TransportTo204(Generated("ts_mpeg2_mp2.ts")); }, 0, 3},
        {"vob_mpeg2_ac3x2.vob", File, 0, 2},
        {"dvd_mpeg2_ac3_lpcm_dvdsub.vob", File, 0, 2},
        {"svcd_pal.mpg", File, 0, 2},
        {"mpeg1_system.mpg", File, 0, 1},
        {"vcd_pal.mpg", File, 0, 1},
        {"generated.pva", [](const char*) { return PVAFile(); }, 0, 5},
        {"mpeg2_16x9.m2v", File, 0, 4},
        {"mpeg1.m1v", File, 0, 14},
        {"h264_main_bframes.h264", File, 0, 8},
        {"h264_baseline.h264", File, 0, 8},
        {"hevc_main.hevc", File, 0, 23},
        {"hevc with parameter sets past 2.25 MiB", [](const char*) { return HevcLateParameterSets(); }, 0, 23},
        {"mpeg4_simple.m4v", File, 0, 9},
        {"h263_cif.h263", File, 0, 11},
        {"generated.vc1", [](const char*) { return VC1File(); }, 0, 10},
        // The stream parser: bare MPEG audio, AC-3 and ADTS AAC, nothing else.
        {"mp2_48k.mp2", File, 1, 6},
        {"mp3_stereo.mp3", File, 1, 6},
        {"ac3_stereo.ac3", File, 1, 7},
        {"eac3_stereo.eac3", File, 1, 7},
        {"aac_lc_48k_stereo.aac", File, 1, 13},
        {"aac_lc.latm", File, 1, 0},
        {"dts_51.dts", File, 1, 0},
        {"ts_mpeg2_mp2.ts", File, 1, 0},
        {"vob_mpeg2_ac3x2.vob", File, 1, 0},
        {"mpeg2_16x9.m2v", File, 1, 0},
        {"h264_main_bframes.h264", File, 1, 0},
        // The demultiplexer: no bare audio.
        {"ac3_stereo.ac3", File, 0, 0},
        {"aac_lc_48k_stereo.aac", File, 0, 0},
        {"mp2_48k.mp2", File, 0, 0},
        {"aac_lc.latm", File, 0, 0},
        {"dts_51.dts", File, 0, 0},
    };
    for (const TypeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << (c.streamParser != 0 ? " (stream parser)" : ""));
        std::vector<BYTE> bytes = c.make(c.name);
        // A row without its stream is passed over, and the remaining rows still run.
        if (bytes.empty())
            continue;
        Connection connection(std::move(bytes), c.streamParser);
        const HRESULT hr = connection.Init();
        // Type 0 is not a code the parser is expected to report on success; it marks a row that
        // must be refused, so the checks below the branch do not apply to it.
        if (c.type == 0)
        {
            EXPECT_EQ(hr, VFW_E_UNSUPPORTED_STREAM);
            // Refused before any output was asked for.
            EXPECT_TRUE(connection.callback.m_Requests.empty());
            continue;
        }
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(connection.Type(), c.type);
        EXPECT_FALSE(connection.callback.m_Requests.empty());
        // Playback starts from the first byte.
        EXPECT_EQ(connection.dispatcher.GetReaderView()->GetPosition(), 0);
    }
}

TEST(DataParserInit, RealFilesThroughTheFileReader)
{
    // The reader a file source gives, as the filter reads it.
    struct Case
    {
        const char* name;
        UINT32 type;
    };
    for (const Case& c : {Case{"ts_mpeg2_mp2.ts", 3}, Case{"vob_mpeg2_ac3x2.vob", 2}, Case{"h264_baseline.h264", 8}})
    {
        SCOPED_TRACE(c.name);
        const std::string path = kolbrin_test::GeneratedStream(c.name);
        if (path.empty())
            continue;
        kolbrin::FileAsyncReader* file = nullptr;
        ASSERT_EQ(kolbrin::FileAsyncReader::Open(kolbrin::Utf8ToWide(path).c_str(), &file), S_OK);
        DemuxerSettings settings;
        RecordingPullCallback callback;
        // The inner block ends the lives of the dispatcher and the reader before the file's
        // reference is given up. The reader is detached from the file while both are still alive,
        // so neither is left pointing at a released object.
        SRRoot root(&settings);
        {
            InputStreamReader reader;
            reader.SetReader(file);
            DataDispatcher dispatcher(&settings, &callback, &root, 0);
            // Uses the limit from the settings, where the in-memory tests pass a limit of their
            // own.
            EXPECT_EQ(dispatcher.Init(&reader, settings.m_dwInitDataLength), S_OK);
            EXPECT_EQ(dispatcher.GetDataParser().GetTypeCode(), c.type);
            reader.SetReader(nullptr);
        }
        file->Release();
    }
}

// The bytes of a signature row at its offset, zeros elsewhere.
std::vector<BYTE> WithSignature(std::vector<BYTE> signature, size_t offset = 0, size_t size = 0x10000)
{
    // The buffer is never shorter than the end of the signature, so the copy always fits. For the
    // ISO row the signature ends at 32769 + 5 = 32774, and the requested 40000 bytes win.
    std::vector<BYTE> bytes(std::max(size, offset + signature.size()), 0);
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<long>(offset));
    return bytes;
}

TEST(DataParserInit, ForeignFormatsAreRefusedWithTheirTrace)
{
    struct Case
    {
        const char* name; // as traced
        std::vector<BYTE> bytes;
    };
    // The name is compared with the log text, so it has to match the trace exactly. Two MP4 rows
    // differ only in the four letters after the first four bytes, because either spelling must
    // lead to the same trace.
    std::vector<Case> cases = {
        {"AVI", WithSignature({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '})},
        {"MATROSKA", WithSignature({0x1A, 0x45, 0xDF, 0xA3})},
        {"ASF", WithSignature(
                    {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C})},
        {"MP4", WithSignature({0, 0, 0, 0x20, 'f', 't', 'y', 'p'})},
        {"MP4", WithSignature({0, 0, 0, 0x20, 'w', 'i', 'd', 'e'})},
        {"OGM", WithSignature({'O', 'g', 'g', 'S'})},
        {"MXF", WithSignature(
                    {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x04, 0x00})},
        {"WTV", WithSignature(
                    {0xB7, 0xD8, 0x00, 0x20, 0x37, 0x49, 0xDA, 0x11, 0xA6, 0x4E, 0x00, 0x07, 0xE9, 0x5E, 0xAD, 0x8D})},
        {"ISO", WithSignature({'C', 'D', '0', '0', '1'}, 32769, 40000)},
        {"GXF", WithSignature({0, 0, 0, 0, 1, 0xBC, 0, 0, 0, 0, 0, 0, 0, 0, 0xE1, 0xE2})},
    };
    // Besides the bare signatures, complete files of two formats go through the same check, with
    // real content behind the header in place of zeros.
    for (const char* name : {"probe_h264_aac.mp4", "probe_mpeg2_mp2.mp4"})
        cases.push_back({"MP4", Generated(name)});
    for (const char* name : {"probe_h264_ac3.mkv", "probe_mpeg2_mp2.mkv"})
        cases.push_back({"MATROSKA", Generated(name)});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.bytes.empty())
            continue;
        // The body reports its outcome as 0 or 1, which comes back as iExitCode and is checked
        // after the capture. It returns 0 only if the refusal has the right code and no output was
        // requested.
        const kolbrin_test::LogCapture log = kolbrin_test::CaptureLog(
            "TRACE=1\nERROR=1",
            [&]
            {
                Connection connection(c.bytes);
                return connection.Init() == VFW_E_UNSUPPORTED_STREAM && connection.callback.m_Requests.empty() ? 0 : 1;
            });
        // GTEST_SKIP returns from the whole test function, so the cases that follow in the loop
        // are not run either.
        if (log.bLoggerTooEarly)
            GTEST_SKIP() << "logger built too early";
        EXPECT_EQ(log.iExitCode, 0);
        // Searches within each line, so whatever the logger puts before or after the message does
        // not matter.
        const auto has = [&](const std::string& text)
        {
            return std::any_of(log.lines.begin(), log.lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        };
        // Two traces are required: one names the format that was recognised, the other shows that
        // InitDetectType took the blocked header as its reason to refuse. The return code alone
        // could not tell this from a stream in which nothing was detected.
        EXPECT_TRUE(has(std::string("DataParser::CheckBlockedFormat ") + c.name));
        EXPECT_TRUE(has("DataParser::InitDetectType HasBlockedHeaderPresent"));
    }
}

TEST(DataParserInit, BareAudioRefusedByTheDemultiplexerIsTraced)
{
    struct Case
    {
        const char* file;
        const char* trace;
    };
    // The trace text belongs to the detector that matched, so each file pins down which one caused
    // the refusal; for the mp2 file the text is "AES only".
    for (const Case& c : {Case{"ac3_stereo.ac3", "AC3 only"}, Case{"aac_lc_48k_stereo.aac", "AAC only"},
                          Case{"mp2_48k.mp2", "AES only"}})
    {
        SCOPED_TRACE(c.file);
        const std::vector<BYTE> bytes = Generated(c.file);
        if (bytes.empty())
            continue;
        const kolbrin_test::LogCapture log =
            kolbrin_test::CaptureLog("TRACE=1",
                                     [&]
                                     {
                                         Connection connection(bytes);
                                         return connection.Init() == VFW_E_UNSUPPORTED_STREAM ? 0 : 1;
                                     });
        if (log.bLoggerTooEarly)
            GTEST_SKIP() << "logger built too early";
        EXPECT_EQ(log.iExitCode, 0);
        // The refusal code and the reason are searched for as one string, so a line that holds
        // only one of them does not count.
        const std::string wanted = std::string("DataParser::InitDetectType VFW_E_UNSUPPORTED_STREAM ") + c.trace;
        EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(),
                                [&](const std::string& line) { return line.find(wanted) != std::string::npos; }));
    }
}

TEST(DataParserInit, ContainerDetectionWinsOverASignatureAndTinySourcesAreLeftToDetection)
{
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (!ts.empty())
    {
        std::vector<BYTE> riff = {'R', 'I', 'F', 'F'};
        // The four letters move the first transport packet from offset 0 to offset 4. Detection
        // has to find the packets there and still report type 3.
        riff.insert(riff.end(), ts.begin(), ts.end());
        Connection connection(riff);
        EXPECT_EQ(connection.Init(), S_OK);
        EXPECT_EQ(connection.Type(), 3u);
    }
    // Fewer bytes than the MXF key: no MXF refusal, and detection finds nothing.
    std::vector<BYTE> tiny = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01};
    Connection connection(tiny);
    // The source holds 10 bytes and the key needs 14, so the check answers E_FAIL. That is
    // distinct from S_FALSE, the answer for a source that could be read but holds another format.
    EXPECT_EQ(FileTypeChecker::Check(&connection.reader), E_FAIL);
    EXPECT_EQ(connection.Init(), VFW_E_UNSUPPORTED_STREAM);
}

TEST(FileTypeChecker, RecognisesTheMxfKeyInOneReadAndKeepsThePosition)
{
    const std::vector<BYTE> key = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
    struct Case
    {
        std::vector<BYTE> status; // the two bytes after the key
        HRESULT hr;
    };
    // The two bytes after the key differ from row to row and must not change the result. They lie
    // at offsets 14 and 15, outside the 14 bytes the check is allowed to read.
    for (const Case& c : {Case{{0x04, 0x00}, S_OK}, Case{{0x02, 0x04}, S_OK}, Case{{0x03, 0x04}, S_OK}})
    {
        std::vector<BYTE> bytes = key;
        bytes.insert(bytes.end(), c.status.begin(), c.status.end());
        bytes.resize(4096, 0);
        Connection connection(bytes);
        // A start position other than 0 makes the restoring visible: the read has to happen at 0,
        // and the reader has to stand at 1000 again afterwards.
        connection.reader.SetPosition(1000);
        EXPECT_EQ(FileTypeChecker::Check(&connection.reader), c.hr);
        ASSERT_EQ(connection.source.m_Reads.size(), 1u);
        EXPECT_EQ(connection.source.m_Reads[0].llPosition, 0);
        EXPECT_EQ(connection.source.m_Reads[0].lLength, 14);
        EXPECT_EQ(connection.reader.GetPosition(), 1000);
    }
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (!ts.empty())
    {
        Connection connection(ts);
        EXPECT_EQ(FileTypeChecker::Check(&connection.reader), S_FALSE);
    }
}

TEST(DataParserInit, TransportScanReadsAsFarAsTheLimitAsks)
{
    std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (ts.empty())
        return;
    // A long stream: its detection passes in the first pass, just past a small limit.
    std::vector<BYTE> longer;
    // Three copies in a row give the scan more data than it needs, so the upper bound on the reads
    // below says something about the limit and not about the length of the source.
    for (int i = 0; i < 3; ++i)
        longer.insert(longer.end(), ts.begin(), ts.end());
    {
        Connection connection(longer);
        ASSERT_EQ(connection.Init(0x10000), S_OK);
        // Each pass over the source begins with a read at 0, so counting those reads counts the
        // passes.
        const std::vector<LONGLONG> reads = connection.ReadPositions();
        EXPECT_EQ(std::count(reads.begin(), reads.end(), 0), 1) << "a second pass";
        EXPECT_LE(connection.ReadEnd(),
                  LONGLONG{DataParser::PROBE_SIZE + DataParser::SECOND_READ + DataParser::CHUNK_SIZE});
    }
    // One whose PMT lists a PID that never carries data.
    {
        kolbrin_test::ts::TSErrorInjection stream(ts, 188);
        // The PIDs are collected before anything is dropped, so that the assertion can prove PID
        // 0x101 is present. Without it the loop might drop nothing and the case would no longer
        // test a silent PID.
        std::set<WORD> pids;
        for (size_t i = 0; i < stream.PacketCount(); ++i)
            pids.insert(stream.PID(i));
        // The audio PID of ffmpeg's first program.
        ASSERT_TRUE(pids.count(0x101));
        // Goes from the last packet to the first, because dropping a packet shifts the indexes of
        // those behind it but not of those still to be visited. The decrement inside the condition
        // lets the unsigned index reach 0 without wrapping in the body.
        for (size_t i = stream.PacketCount(); i-- > 0;)
            if (stream.PID(i) == 0x101)
                stream.DropPacket(i);
        Connection connection(stream.Bytes());
        EXPECT_EQ(connection.Init(0x10000), S_OK);
        // Only the stream that still has data is offered. The PID listed without data must neither
        // be requested nor keep Init from succeeding.
        EXPECT_EQ(connection.callback.m_Requests.size(), 1u);
    }
    // Without its tables: the streams are found as unannounced PES.
    {
        kolbrin_test::ts::TSErrorInjection stream(ts, 188);
        stream.RemovePSI();
        Connection connection(stream.Bytes());
        EXPECT_EQ(connection.Init(0x10000), S_OK);
        EXPECT_EQ(connection.callback.m_Requests.size(), 2u);
    }
}

// Every transport packet the container is given, with its position, from the moment it is subscribed.
class PacketListener : public SPL::BaseNotify
{
public:
    // Casts first, because a listener can be notified by other kinds of state object, which are
    // ignored here. The event is checked for null before its position is read.
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* ts = dynamic_cast<SPL_TS::TSTransportStream*>(source);
        if (ts == nullptr)
            return;
        if (ts->GetState() == SPL_TS::E_TransportStreamState::ContinuityGap)
            ++m_iGaps;
        else if (ts->GetState() == SPL_TS::E_TransportStreamState::Packet && ts->GetEvent() != nullptr)
            m_Positions.push_back(ts->GetEvent()->m_llPosition);
    }
    std::vector<LONGLONG> m_Positions;
    int m_iGaps = 0;
};

TEST(DataParserInit, ShortTransportStreamIsScannedTwiceOnItsOwnPositions)
{
    // A stream whose first stream is offered during the scan, not only when detection completes; whole, and cut
    // shorter than the probe, so that the scan starts over from the first byte behind the detection reads.
    const std::vector<BYTE> whole = Generated("ts_mpeg2_mp2.ts");
    if (whole.empty())
        return;
    // The second length is 800 whole packets, 150400 bytes, so the cut falls on a packet boundary
    // and leaves no partial packet that could upset the position checks.
    for (size_t cut : {whole.size(), size_t{188 * 800}})
    {
        SCOPED_TRACE(cut);
        const std::vector<BYTE> ts(whole.begin(), whole.begin() + static_cast<long>(cut));
        Connection connection(ts);
        PacketListener listener;
        // Subscribed when the first stream is offered, from inside the scan.
        connection.callback.m_fnRefuse = [&](const RecordingPullCallback::StreamRequest&)
        {
            // The processor is fetched at the moment of the request, since the parser creates it
            // during Init and it cannot be reached before. Returning false from m_fnRefuse lets
            // the stream through.
            auto* processor =
                dynamic_cast<STREAMS::ProcessorDTS*>(connection.dispatcher.GetDataParser().GetProcessor());
            if (processor != nullptr)
                processor->GetStream().Subscribe(&listener);
            return false;
        };
        // Shorter than the default limit: two passes.
        ASSERT_LT(ts.size(), connection.settings.m_dwInitDataLength);
        ASSERT_EQ(connection.Init(connection.settings.m_dwInitDataLength), S_OK);
        EXPECT_EQ(listener.m_iGaps, 0);
        // Every packet at its own position, once a pass: each one the packet after the one before, or the
        // first packet again where a pass starts over.
        ASSERT_FALSE(listener.m_Positions.empty());
        // The listener joins in mid-scan, so the first position may be any packet and is not
        // compared with a predecessor. For the 800-packet cut, a pass ends at 799 * 188 = 150212
        // and the only position allowed after it is 0.
        for (size_t i = 0; i < listener.m_Positions.size(); ++i)
        {
            const LONGLONG pos = listener.m_Positions[i];
            ASSERT_TRUE(pos >= 0 && pos < static_cast<LONGLONG>(ts.size()) && pos % 188 == 0) << pos;
            if (i > 0)
            {
                ASSERT_TRUE(pos == listener.m_Positions[i - 1] + 188 || pos == 0) << i << " " << pos;
            }
        }
    }
}

TEST(DataParserInit, ProgramStreamIsSampledAtSevenths)
{
    const std::vector<BYTE> once = Generated("vob_mpeg2_ac3x2.vob");
    if (once.empty())
        return;
    // Long enough for five distinct sampling points past the detection reads' first megabytes.
    std::vector<BYTE> vob;
    // Repeats the stream until it holds at least 0xA00000 bytes, which is 10 MiB. A seventh is
    // then well over 1 MiB, so the five points rounded to 64 KiB cannot coincide.
    while (vob.size() < 0xA00000)
        vob.insert(vob.end(), once.begin(), once.end());
    const UINT32 limit = 0x10000;
    {
        Connection connection(vob);
        ASSERT_EQ(connection.Init(limit), S_OK);
        const std::vector<LONGLONG> reads = connection.ReadPositions();
        const LONGLONG step = static_cast<LONGLONG>(vob.size()) / 7;
        for (LONGLONG k = 1; k <= 5; ++k)
        {
            // The expression runs from left to right in integers and so rounds down to a multiple
            // of 64 KiB. With exactly 10485760 bytes the step is 1497965: point 1 becomes 22 *
            // 65536 = 1441792 and point 5 becomes 114 * 65536 = 7471104.
            const LONGLONG point = k * step / 0x10000 * 0x10000;
            EXPECT_EQ(std::count(reads.begin(), reads.end(), point), 1) << k;
        }
    }
    {
        // A source said to be 16000000000 bytes long is not sampled.
        Connection connection(vob);
        // A seventh of this claimed length is about 2.3 billion, far behind the bytes that exist,
        // so any sampling read would show up as a position past the end of vob.
        connection.source.m_llTotal = 16000000000LL;
        connection.source.m_llAvailable = 16000000000LL;
        // The result is left unchecked on purpose of the case: only the places that were read
        // matter here.
        connection.Init(limit);
        for (LONGLONG pos : connection.ReadPositions())
            EXPECT_LT(pos, static_cast<LONGLONG>(vob.size())) << pos;
    }
}

TEST(DataParserInit, BufferingWaitEndsWhenTheSourceStopsGrowingOrAfterFiveSleeps)
{
    const std::vector<BYTE> m2v = Generated("mpeg2_16x9.m2v");
    if (m2v.empty())
        return;
    struct Case
    {
        LONGLONG growth; // per sleep
        int sleeps;
    };
    // Without growth, the first sleep brings nothing new and the wait ends after one. With 1000
    // bytes per sleep there is progress each time, from 100000 to 105000 bytes, and the wait ends
    // at its maximum of five.
    for (const Case& c : {Case{0, 1}, Case{1000, 5}})
    {
        SCOPED_TRACE(c.growth);
        Connection connection(m2v);
        // Much more to come than there is: the rest is worth waiting for.
        connection.source.m_llTotal = 100000000;
        connection.source.m_llAvailable = 100000;
        // The hook dereferences m_llAvailable, so that value has to be set before the first sleep,
        // as is done just above.
        connection.clock.m_fnOnSleep = [&] { *connection.source.m_llAvailable += c.growth; };
        connection.Init();
        EXPECT_EQ(connection.clock.m_iSleeps, c.sleeps);
    }
}

TEST(DataParserInit, ChunkReadsAtTheEndOfWhatIsThereDoNotWait)
{
    // A growing source: the reads at its available end answer at once.
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (!ts.empty())
    {
        Connection connection(ts);
        // Only the claimed total is raised, to four times the data; the bytes themselves stay as
        // they are.
        connection.source.m_llTotal = static_cast<LONGLONG>(ts.size()) * 4;
        EXPECT_EQ(connection.Init(), S_OK);
        EXPECT_EQ(connection.clock.m_iSleeps, 0);
    }
    // A fixed source cut inside packets the program stream skips: the skip ends the data, nobody polls.
    const std::vector<BYTE> vob = Generated("vob_mpeg2_ac3x2.vob");
    if (!vob.empty())
    {
        int cuts = 0;
        // Starts at 0x8000 so that enough data for detection comes before the cut. The condition i
        // + 4 < size keeps the read of vob[i + 3] in range, and six cuts at most bound the running
        // time.
        for (size_t i = 0x8000; i + 4 < vob.size() && cuts < 6; ++i)
        {
            // Padding (0xBE) and private stream 2 (0xBF) packets are skipped whole.
            if (vob[i] != 0 || vob[i + 1] != 0 || vob[i + 2] != 1 || (vob[i + 3] != 0xBE && vob[i + 3] != 0xBF))
                continue;
            ++cuts;
            // Keeps 12 bytes of the packet: the 4-byte start code, the 2-byte length and 6 bytes
            // of payload. The length field then announces more than the source holds, as long as
            // it says more than 6.
            std::vector<BYTE> cut(vob.begin(), vob.begin() + static_cast<long>(i + 12));
            Connection connection(cut);
            EXPECT_EQ(connection.Init(static_cast<UINT32>(cut.size())), S_OK) << i;
            EXPECT_EQ(connection.clock.m_iSleeps, 0) << i;
            // Moves on by 16 KiB, so that the cuts are spread over the stream and do not all sit
            // in neighbouring packets.
            i += 0x4000;
        }
        // Guards against a vacuous pass: if no matching packet were found, nothing above would
        // have been checked.
        EXPECT_GT(cuts, 0);
    }
}

// A processor that consumes every chunk and asks, once, to skip far beyond it.
class SkippingProcessor : public SPL::ParserProcessorBase
{
public:
    bool Process(LONGLONG, const BYTE*, UINT32 size, BYTE, BYTE) override
    {
        // The two values are separate. Processed covers the chunk just given; unconsumed is the
        // distance to skip after it, 1000000 bytes on the first call and 0 on later ones.
        m_dwProcessed = size;
        m_dwUnconsumed = m_iCalls++ == 0 ? 1000000 : 0;
        return true;
    }
    void Reset() override {}
    void EndOfStream() override {}
    UINT32 GetProcessed() const override { return m_dwProcessed; }
    UINT32 GetUnconsumed() const override { return m_dwUnconsumed; }

private:
    int m_iCalls = 0;
    UINT32 m_dwProcessed = 0;
    UINT32 m_dwUnconsumed = 0;
};

class SkipTestParser : public DataParser
{
public:
    using DataParser::DataParser;
    void Install()
    {
        // The processor is replaced under the parser's lock, which is released when the function
        // returns, so ReadChunk can be called right after.
        SPL_SYS::CAutoLock lock(&m_Lock);
        SetProcessor(std::make_unique<SkippingProcessor>(), E_STREAM_TYPE_PROGRAM);
    }
};

TEST(DataParserInit, SkipPastTheEndOfAFixedSourceEndsTheDataWithoutPolling)
{
    // A transport stream in which nothing decides: Init fails after detection, the buffer stays.
    std::vector<BYTE> ts;
    for (int i = 0; i < 1000; ++i)
    {
        // A packet with sync byte 0x47, PID 0x100 and no start indicator. The 0x10 announces
        // payload only, and the low four bits count up as the continuity counter, so packet 17
        // carries 0x11 and no gap appears. The remaining bytes are zero.
        BYTE packet[188] = {0x47, 0x01, 0x00, static_cast<BYTE>(0x10 | (i & 0x0F))};
        ts.insert(ts.end(), packet, packet + 188);
    }
    Connection connection(ts);
    SkipTestParser parser(&connection.dispatcher, 0);
    parser.SetClock(&connection.clock);
    EXPECT_EQ(parser.Init(&connection.reader, 8192), VFW_E_UNSUPPORTED_STREAM);
    // Has to follow Init, which sets up the buffer and chooses processors itself. Here it has
    // failed, and the skipping processor takes the place of whatever it left.
    parser.Install();
    connection.reader.SetPosition(0);
    // The source has 1000 * 188 = 188000 bytes, so a skip of 1000000 leads far past its end. The
    // position has to stop at 188000, and the second call has to give the same answer without a
    // sleep.
    EXPECT_EQ(parser.ReadChunk(&connection.reader), S_FALSE);
    EXPECT_EQ(connection.reader.GetPosition(), static_cast<LONGLONG>(ts.size()));
    EXPECT_EQ(parser.ReadChunk(&connection.reader), S_FALSE);
    EXPECT_EQ(connection.clock.m_iSleeps, 0);
}

TEST(DataParserInit, ReadsThatAnswerNothingShrinkTheProbe)
{
    Connection connection(std::vector<BYTE>(0x100000, 0x47));
    connection.source.m_hrRead = S_FALSE;
    EXPECT_EQ(connection.Init(), VFW_E_UNSUPPORTED_STREAM);
    std::vector<LONG> expected;
    // Builds the expected sizes with the integer steps 262144, 196608, 147456, 110592 and so on
    // down to 8303 and 6227. The size is stored before the test against 8192, so the list ends
    // with the first one at or below it, 14 entries in all.
    for (LONG probe = 0x40000;; probe = probe * 3 / 4)
    {
        expected.push_back(probe);
        if (probe <= 8192)
            break;
    }
    // Further reads may follow the shrinking ones, so only a minimum is asked for. It also keeps
    // the index in the loop below within the recorded reads.
    ASSERT_GE(connection.source.m_Reads.size(), expected.size());
    EXPECT_EQ(expected[1], 196608);
    EXPECT_EQ(expected[2], 147456);
    EXPECT_EQ(expected[3], 110592);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(connection.source.m_Reads[i].lLength, expected[i]) << i;
        EXPECT_EQ(connection.source.m_Reads[i].llPosition, 0) << i;
    }
}

TEST(DataParserInit, PollsShareOneBudgetPerInit)
{
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (ts.empty())
        return;
    Connection connection(ts);
    ASSERT_EQ(connection.Init(), S_OK);
    DataParser& parser = connection.dispatcher.GetDataParser();
    InputReaderView* view = connection.dispatcher.GetReaderView();
    // Past the end of a source that no longer grows: nothing can come, the polls run out their budget once.
    view->SetPosition(static_cast<LONGLONG>(ts.size()) + 1000);
    // Both calls find no data, but only the first may wait. The budget belongs to the Init before
    // them and is not renewed per call, so the count must stand still during the second.
    EXPECT_EQ(parser.ReadChunk(view), S_FALSE);
    const int sleeps = connection.clock.m_iSleeps;
    // The range admits 30001 or 30002 sleeps, those made during Init included. The test clock
    // makes them take no real time.
    EXPECT_GT(sleeps, 30000);
    EXPECT_LE(sleeps, 30002);
    EXPECT_EQ(parser.ReadChunk(view), S_FALSE);
    EXPECT_EQ(connection.clock.m_iSleeps, sleeps);
}

TEST(DataParserInit, TransportStreamWithoutStreamsEndsItsLastScanAtAHundredLimits)
{
    // Packets of one PID whose payload never starts a PES packet: nothing ever decides.
    std::vector<BYTE> ts;
    for (int i = 0; i < 40000; ++i)
    {
        BYTE packet[188] = {0x47, 0x01, 0x00, static_cast<BYTE>(0x10 | (i & 0x0F))};
        // Fills the 184 payload bytes with a value that cannot form the start code 00 00 01, so
        // the search for unannounced streams finds nothing either.
        std::fill(packet + 4, packet + 188, static_cast<BYTE>(0xA5));
        ts.insert(ts.end(), packet, packet + 188);
    }
    // A hundred limits are 819200 bytes, while the source has 40000 * 188 = 7520000. A scan that
    // ran on to the end would therefore break the bounds below by a wide margin.
    const UINT32 limit = 8192;
    Connection connection(ts);
    EXPECT_EQ(connection.Init(limit), VFW_E_UNSUPPORTED_STREAM);
    // Every pass stopped near a hundred limits, not at the end of the source.
    EXPECT_LT(connection.ReadEnd(), LONGLONG{DataParser::PROBE_SIZE + DataParser::SECOND_READ});
    EXPECT_LE(connection.ReadEnd(), 100LL * limit + DataParser::PROBE_SIZE + DataParser::SECOND_READ);
    const std::vector<LONGLONG> reads = connection.ReadPositions();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 0), 3) << "probe, second pass, unannounced pass";
}

TEST(DataParserInit, StreamParserStopsAfterTheAudioDetectors)
{
    // A bare video stream makes no output in the stream parser.
    for (const char* name : {"mpeg2_16x9.m2v", "h264_main_bframes.h264"})
    {
        const std::vector<BYTE> bytes = Generated(name);
        if (bytes.empty())
            continue;
        // The second argument selects the stream parser. The demultiplexer accepts both of these
        // files, so the refusal comes from the parser kind and not from the data.
        Connection connection(bytes, 1);
        EXPECT_EQ(connection.Init(), VFW_E_UNSUPPORTED_STREAM) << name;
        EXPECT_TRUE(connection.callback.m_Requests.empty()) << name;
        EXPECT_EQ(connection.source.m_Reads.size(), 1u) << "no second detection read";
    }
}

// The stream keys the listener is shown through the containers' current streams.
class KeyListener : public SPL::BaseNotify
{
public:
    // A container may have no current stream at the time of a notification, hence the null checks.
    // The set keeps each key once, however often its stream is shown.
    void Notify(SPL::StreamStateHelper* source) override
    {
        if (auto* ps = dynamic_cast<SPL_PS::PSProgramStream*>(source))
            if (auto* current = ps->GetCurrentStream())
                m_Keys.insert(current->GetKey());
        if (auto* ss = dynamic_cast<SPL_SS::SSSystemStream*>(source))
            if (auto* current = ss->GetCurrentStream())
                m_Keys.insert(current->GetKey());
    }
    std::set<SPL::StreamKey> m_Keys;
};

// Plays the part of the pull loop for a lone processor. What it leaves unprocessed is offered
// again with the next 64 KiB: if 65000 of the first 65536 bytes are taken and no skip is asked
// for, the next window runs from 65000 to 131072.
void Feed(SPL::ParserProcessorBase& processor, const std::vector<BYTE>& bytes)
{
    size_t start = 0;
    size_t skip = 0;
    for (size_t end = std::min<size_t>(bytes.size(), 65536);; end = std::min(bytes.size(), end + 65536))
    {
        start = std::min(end, start + skip);
        skip = 0;
        if (start < end)
        {
            processor.Process(static_cast<LONGLONG>(start), bytes.data() + start, static_cast<UINT32>(end - start), 0,
                              0);
            // Both values describe the Process call just made, so they are read before the next
            // one. The skip is applied at the top of the next round, once the window has grown.
            skip = processor.GetUnconsumed();
            start += processor.GetProcessed();
        }
        // Tested after processing, so the last window is still handed over. Empty input passes
        // through without a Process call and goes straight to EndOfStream.
        if (end == bytes.size())
            break;
    }
    processor.EndOfStream();
}

TEST(DataParserInit, ScanParserHoldsTheStreamsFoundAndShowsThemToItsListener)
{
    struct Case
    {
        const char* name;
        bool pid; // transport: compared by PID, else by stream id
    };
    for (const Case& c : {Case{"ts_mpeg2_mp2.ts", true}, Case{"ts_h264_aac.ts", true},
                          Case{"vob_mpeg2_ac3x2.vob", false}, Case{"mpeg1_system.mpg", false}})
    {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> bytes = Generated(c.name);
        if (bytes.empty())
            continue;
        Connection connection(bytes);
        ASSERT_EQ(connection.Init(), S_OK);
        // What Init requested is the reference for what the scan parser has to show. Since both
        // sides are sets, streams that share an id count once in each.
        std::set<UINT32> found;
        for (const auto& request : connection.callback.m_Requests)
            found.insert(c.pid ? request.key.m_dwPID : request.key.m_bStreamId);
        KeyListener listener;
        // The caller owns the returned parser. The listener is declared before it and so outlives
        // it.
        std::unique_ptr<SPL::ParserProcessorBase> scan(
            connection.dispatcher.GetDataParser().CreateScanParser(&listener));
        ASSERT_NE(scan, nullptr);
        Feed(*scan, bytes);
        std::set<UINT32> seen;
        for (const SPL::StreamKey& key : listener.m_Keys)
            seen.insert(c.pid ? key.m_dwPID : key.m_bStreamId);
        EXPECT_EQ(seen, found);
    }
}

TEST(DataParserInit, ScanParserAndOverridesWaitForTheParserLock)
{
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (ts.empty())
        return;
    Connection connection(ts);
    ASSERT_EQ(connection.Init(), S_OK);
    DataParser& parser = connection.dispatcher.GetDataParser();
    // Taken on the test's own thread, with both calls made on another one, because the point is
    // that a different thread has to wait.
    parser.GetLock().Lock();
    auto other = std::async(std::launch::async,
                            [&]
                            {
                                parser.SetStreamTypeOverride(0x06, 0x81);
                                std::unique_ptr<SPL::ParserProcessorBase> scan(parser.CreateScanParser(nullptr));
                                return scan != nullptr;
                            });
    // The pull thread holds the lock: neither goes on meanwhile.
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Must come before get(), which would otherwise wait for a worker that is itself waiting for
    // this lock. The check above is an EXPECT for the same reason: an ASSERT would leave the
    // function with the lock still held.
    parser.GetLock().Unlock();
    EXPECT_TRUE(other.get());
}

TEST(InputReaderView, ViewsOfOneReaderKeepTheirOwnPositionsOnAnyThread)
{
    std::vector<BYTE> bytes(1 << 20);
    // The factor alone would repeat every 256 bytes; the shifted term adds one more every 2048, so
    // byte 0 is 0 and byte 2048 is 1. Data fetched from a wrong position thus differs from what is
    // expected.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 7 + (i >> 11));
    ScriptedAsyncReader source(bytes);
    InputStreamReader reader;
    reader.SetReader(&source);
    InputReaderView first(&reader);
    std::unique_ptr<InputReaderView> second = first.CreateView();
    ASSERT_NE(second, nullptr);
    first.SetPosition(1000);
    EXPECT_EQ(second->GetPosition(), 0);
    EXPECT_EQ(second->GetLength(), static_cast<LONGLONG>(bytes.size()));

    // Reads the whole source through one view into a buffer of its own, so that two threads share
    // nothing but the underlying reader.
    const auto readAll = [&](InputReaderView& view, size_t chunk)
    {
        view.SetPosition(0);
        std::vector<BYTE> got;
        std::vector<BYTE> buffer(chunk);
        for (;;)
        {
            UINT32 read = 0;
            const size_t left = bytes.size() - got.size();
            if (left == 0)
                break;
            // Trims the last request to what is left, as neither chunk size divides the 1048576
            // bytes: 4093 leaves 768 for the last read and 1021 leaves 9.
            const INT32 n = static_cast<INT32>(std::min(chunk, left));
            if (view.SyncRead(buffer.data(), n, &read) != IInputStreamReader::READ_OK)
                break;
            got.insert(got.end(), buffer.begin(), buffer.begin() + read);
        }
        return got;
    };
    // Both tasks are started before either result is fetched, so their reads can interleave. If
    // the views shared a position, the pieces would end up in the wrong result.
    auto a = std::async(std::launch::async, [&] { return readAll(first, 4093); });
    auto b = std::async(std::launch::async, [&] { return readAll(*second, 1021); });
    EXPECT_TRUE(a.get() == bytes);
    EXPECT_TRUE(b.get() == bytes);
    // A read past the end answers the end and leaves the view where it was.
    BYTE byte = 0;
    second->SetPosition(static_cast<LONGLONG>(bytes.size()));
    EXPECT_EQ(second->SyncRead(&byte, 1, nullptr), IInputStreamReader::READ_END);
    EXPECT_EQ(second->GetPosition(), static_cast<LONGLONG>(bytes.size()));
    reader.SetReader(nullptr);
}

TEST(DataDispatcher, ResetRemovesTheParserTreeAndTimeResetsFlushIt)
{
    const std::vector<BYTE> ts = Generated("ts_mpeg2_mp2.ts");
    if (ts.empty())
        return;
    Connection connection(ts);
    ASSERT_EQ(connection.Init(), S_OK);
    // Goes in as the number of bytes offered and comes back as the number consumed, so it has to
    // be set again before the next call.
    UINT32 length = 1000;
    connection.dispatcher.ProcessData(0, ts.data(), &length);
    EXPECT_LE(length, 1000u);
    // The two time calls must leave the tree in place, which the unchanged type code shows. Only
    // Reset below brings the code back to 0 and the processor to null.
    connection.dispatcher.ResetTime();
    connection.dispatcher.RebaseTime();
    EXPECT_EQ(connection.Type(), 3u);
    connection.dispatcher.Reset();
    EXPECT_EQ(connection.Type(), 0u);
    EXPECT_EQ(connection.dispatcher.GetDataParser().GetProcessor(), nullptr);
    // Without a tree every window is consumed.
    length = 1000;
    EXPECT_EQ(connection.dispatcher.ProcessData(0, ts.data(), &length), S_OK);
    EXPECT_EQ(length, 1000u);
}
} // namespace
