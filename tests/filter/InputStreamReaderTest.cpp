/*
 * Checks how InputStreamReader turns a source's answers into its own and when its position moves.
 * A scripted source gives chosen answers and records the requests it receives, while a file source
 * shows reads at the end of the data, a file that grows during reading and a whole generated
 * stream. Expected bytes mostly come from a pattern addressed by offset, so a lost, repeated or
 * misplaced read shows up as a mismatch. The reader holds a reference on its source, so wherever a
 * stack source would die before the reader, the test unbinds it first.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/InputStreamReader.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "support/ScriptedAsyncReader.h"
#include "support/TestFiles.h"
#include "support/TestLog.h"
#include "support/TestStreams.h"

namespace
{
namespace fs = std::filesystem;
using DMX::IInputStreamReader;
using DMX::InputStreamReader;
using kolbrin::FileAsyncReader;
using kolbrin_test::ScriptedAsyncReader;

// Gives n bytes of one fixed sequence starting at offset from. Pieces with consecutive offsets
// join without a seam: Pattern(3001, 0) followed by Pattern(3001, 3001) equals Pattern(6002).
std::vector<BYTE> Pattern(size_t n, size_t from = 0)
{
    return kolbrin_test::PatternBytes(n, from);
}

// What the source answers to a read decides the reader's answer; only S_OK counts bytes and moves the position.
TEST(InputStreamReader, MapsTheSourceAnswerOfARead)
{
    struct Case
    {
        const char* name;
        HRESULT source;
        INT32 expected;
    };
    // Success codes other than S_OK end the data, so SUCCEEDED would be the wrong test for a
    // complete read. Two failure codes, VFW_E_SAMPLE_REJECTED_EOS and E_INVALIDARG, count as end
    // of data too; the other failures listed are errors.
    const Case cases[] = {
        {"S_OK", S_OK, IInputStreamReader::READ_OK},
        {"S_FALSE (short read)", S_FALSE, IInputStreamReader::READ_END},
        {"another success", VFW_S_ESTIMATED, IInputStreamReader::READ_END},
        {"VFW_E_SAMPLE_REJECTED_EOS", VFW_E_SAMPLE_REJECTED_EOS, IInputStreamReader::READ_END},
        {"E_INVALIDARG", E_INVALIDARG, IInputStreamReader::READ_END},
        {"VFW_E_FILE_TOO_SHORT", VFW_E_FILE_TOO_SHORT, IInputStreamReader::READ_ERROR},
        {"E_FAIL", E_FAIL, IInputStreamReader::READ_ERROR},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, IInputStreamReader::READ_ERROR},
        {"E_UNEXPECTED", E_UNEXPECTED, IInputStreamReader::READ_ERROR},
    };
    for (const Case& c : cases)
    {
        // Declared before the reader and so destroyed after it: the reader can still release its
        // reference on an object that lives on the stack.
        ScriptedAsyncReader source(Pattern(100));
        source.m_hrRead = c.source;
        InputStreamReader reader;
        reader.SetReader(&source);
        reader.SetPosition(40);
        BYTE buffer[16];
        // Starts at a value no read here can produce, so the 0 expected after a failure proves
        // that the reader wrote the count.
        UINT32 read = 0xFFFFFFFF;
        EXPECT_EQ(reader.SyncRead(buffer, 16, &read), c.expected) << c.name;
        // One request per call: the reader neither repeats a failed read nor splits this one.
        ASSERT_EQ(source.m_Reads.size(), 1u) << c.name;
        EXPECT_EQ(source.m_Reads[0].llPosition, 40) << c.name;
        EXPECT_EQ(source.m_Reads[0].lLength, 16) << c.name;
        const bool ok = c.expected == IInputStreamReader::READ_OK;
        EXPECT_EQ(read, ok ? 16u : 0u) << c.name;
        // Starting at 40, a complete read of 16 bytes leads to 56; any other answer leaves 40, so
        // the same bytes can be asked for again.
        EXPECT_EQ(reader.GetPosition(), ok ? 56 : 40) << c.name;
    }
}

TEST(InputStreamReader, ReadsInSequenceFromItsOnePosition)
{
    ScriptedAsyncReader source(Pattern(100));
    InputStreamReader reader;
    reader.SetReader(&source);
    std::vector<BYTE> got(30);
    // The count pointer is optional. The next read sets no position, so it must continue at 10 for
    // the joined buffer to match the pattern.
    EXPECT_EQ(reader.SyncRead(got.data(), 10, nullptr), IInputStreamReader::READ_OK);
    UINT32 read = 0;
    EXPECT_EQ(reader.SyncRead(got.data() + 10, 20, &read), IInputStreamReader::READ_OK);
    EXPECT_EQ(read, 20u);
    EXPECT_EQ(got, Pattern(30));
    EXPECT_EQ(reader.GetPosition(), 30);
}

TEST(InputStreamReader, LengthZeroAndNoSource)
{
    InputStreamReader reader;
    BYTE buffer[4];
    UINT32 read = 7;
    // Without a source a read is an error, not an end of data, while both lengths simply answer 0.
    EXPECT_EQ(reader.SyncRead(buffer, 4, &read), IInputStreamReader::READ_ERROR);
    EXPECT_EQ(reader.GetLength(), 0);
    EXPECT_EQ(reader.GetAvailable(), 0);

    ScriptedAsyncReader source(Pattern(10));
    reader.SetReader(&source);
    // An empty read succeeds without reaching the source, as the empty request list below
    // confirms, and reports a count of 0.
    EXPECT_EQ(reader.SyncRead(buffer, 0, &read), IInputStreamReader::READ_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(source.m_Reads.empty());
    EXPECT_EQ(reader.GetPosition(), 0);
    reader.SetReader(nullptr); // the source goes first
}

TEST(InputStreamReader, TakesTotalAndAvailableFromTheSource)
{
    struct Case
    {
        const char* name;
        HRESULT answer;
        LONGLONG expectedTotal;
        LONGLONG expectedAvailable;
    };
    // An estimated length is taken like a final one, unlike in a read, where the same code means
    // the end. On failure both lengths are 0 although the source has filled in 5000 and 3000.
    const Case cases[] = {
        {"final", S_OK, 5000, 3000},
        {"estimated", VFW_S_ESTIMATED, 5000, 3000},
        {"failed", E_FAIL, 0, 0},
    };
    for (const Case& c : cases)
    {
        ScriptedAsyncReader source;
        source.m_llTotal = 5000;
        source.m_llAvailable = 3000;
        source.m_hrLength = c.answer;
        InputStreamReader reader;
        reader.SetReader(&source);
        EXPECT_EQ(reader.GetLength(), c.expectedTotal) << c.name;
        EXPECT_EQ(reader.GetAvailable(), c.expectedAvailable) << c.name;
    }
}

TEST(InputStreamReader, SetPositionIgnoresNegativeAndUnsetPositions)
{
    InputStreamReader reader;
    EXPECT_EQ(reader.SetPosition(1234), S_OK);
    // An ignored position is still answered with S_OK, so a caller learns only from GetPosition
    // that nothing moved.
    EXPECT_EQ(reader.SetPosition(-1), S_OK);
    EXPECT_EQ(reader.GetPosition(), 1234);
    EXPECT_EQ(reader.SetPosition(TIME_NOT_SET), S_OK);
    EXPECT_EQ(reader.GetPosition(), 1234);
    EXPECT_EQ(reader.SetPosition(0), S_OK);
    EXPECT_EQ(reader.GetPosition(), 0);
    // One below the largest signed 64-bit value is still an ordinary position; no upper bound is
    // checked against a length, and there is no source here to supply one.
    EXPECT_EQ(reader.SetPosition(0x7FFFFFFFFFFFFFFELL), S_OK);
    EXPECT_EQ(reader.GetPosition(), 0x7FFFFFFFFFFFFFFELL);
}

TEST(InputStreamReader, HoldsAReferenceOnItsSourceAndKeepsThePositionAcrossBinding)
{
    ScriptedAsyncReader first(Pattern(100));
    // Its pattern begins at 100, so its byte at position 60 is pattern byte 160. The read further
    // down can thus tell which of the two sources answered.
    ScriptedAsyncReader second(Pattern(100, 100));
    {
        InputStreamReader reader;
        reader.SetReader(&first);
        // The object starts with a count of 1 for the test itself, and the reader adds one.
        EXPECT_EQ(first.RefCount(), 2u);
        // Binding the same source again must leave the count balanced; an additional reference
        // would never be given back.
        reader.SetReader(&first);
        EXPECT_EQ(first.RefCount(), 2u);
        reader.SetPosition(60);
        reader.SetReader(&second);
        EXPECT_EQ(first.RefCount(), 1u);
        EXPECT_EQ(second.RefCount(), 2u);
        EXPECT_EQ(reader.GetPosition(), 60);
        BYTE b = 0;
        EXPECT_EQ(reader.SyncRead(&b, 1, nullptr), IInputStreamReader::READ_OK);
        EXPECT_EQ(b, Pattern(1, 160)[0]);
        reader.SetReader(nullptr);
        EXPECT_EQ(second.RefCount(), 1u);
        EXPECT_EQ(reader.GetPosition(), 61);
        // Bound once more so that the end of the block tests the destructor, which has to release
        // the source without a call to SetReader(nullptr).
        reader.SetReader(&second);
    }
    EXPECT_EQ(second.RefCount(), 1u);
}

class FileSourceTest : public ::testing::Test
{
protected:
    // Leaves an empty file behind, so a test can open the source before the first byte has been
    // appended.
    void SetUp() override { std::ofstream(m_Path, std::ios::binary).close(); }
    // The reader holds the reference that Open left it, so the file source is let go here, before
    // m_Dir is destroyed.
    void TearDown() override { m_Reader.SetReader(nullptr); }

    void Append(const std::vector<BYTE>& bytes) { kolbrin_test::AppendToFile(m_Path, bytes); }

    // A failed assertion returns only from this helper and leaves the reader bound to whatever it
    // had before.
    void Open(const std::string& path, bool growing)
    {
        FileAsyncReader::Options options;
        options.bGrowing = growing;
        FileAsyncReader* source = nullptr;
        ASSERT_EQ(FileAsyncReader::Open(kolbrin::Utf8ToWide(path).c_str(), options, &source), S_OK);
        m_Reader.SetReader(source);
        source->Release(); // the reader's reference is the one that counts from here
    }

    // Reads everything the source holds now in clamped pieces, as the core reads: never past the available
    // length. Answers false on any answer but READ_OK.
    bool ReadAvailable(std::vector<BYTE>& into, INT32 piece)
    {
        // Sampled once, so the loop has a fixed end even while a writer appends; bytes that arrive
        // meanwhile wait for the next call. With 5000 bytes and a piece of 4096 it reads 4096 and
        // then 904.
        const LONGLONG available = m_Reader.GetAvailable();
        while (m_Reader.GetPosition() < available)
        {
            const INT32 n = static_cast<INT32>(std::min<LONGLONG>(piece, available - m_Reader.GetPosition()));
            const size_t at = into.size();
            // The space is added before the read, so after a failure the vector ends in bytes that
            // were never filled.
            into.resize(at + static_cast<size_t>(n));
            UINT32 read = 0;
            if (m_Reader.SyncRead(into.data() + at, n, &read) != IInputStreamReader::READ_OK ||
                read != static_cast<UINT32>(n))
                return false;
        }
        return true;
    }

    // Must stay ahead of m_Path, whose initializer uses it. The reader comes last and is therefore
    // destroyed first.
    kolbrin_test::TempDir m_Dir{"reader"};
    const fs::path m_Path = m_Dir / "source.bin";
    InputStreamReader m_Reader;
};

// The core clamps its reads to the available length: a read that ends at the end returns the tail; one that
// crosses it answers end of data and leaves the position.
TEST_F(FileSourceTest, ClampedTailReadReturnsTheTail)
{
    const std::vector<BYTE> data = Pattern(5000);
    Append(data);
    Open(m_Path.string(), false);
    EXPECT_EQ(m_Reader.GetLength(), 5000);
    EXPECT_EQ(m_Reader.GetAvailable(), 5000);

    m_Reader.SetPosition(4990);
    // Eleven bytes from 4990 would end at 5001, one past the data. The whole read is refused
    // rather than shortened to the ten bytes that exist.
    std::vector<BYTE> tail(11, 0);
    UINT32 read = 0;
    EXPECT_EQ(m_Reader.SyncRead(tail.data(), 11, &read), IInputStreamReader::READ_END);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(m_Reader.GetPosition(), 4990);

    EXPECT_EQ(m_Reader.SyncRead(tail.data(), 10, &read), IInputStreamReader::READ_OK);
    EXPECT_EQ(read, 10u);
    // Drops the eleventh byte, which the shorter read did not ask for, so that the sizes match in
    // the comparison.
    tail.resize(10);
    EXPECT_EQ(tail, std::vector<BYTE>(data.end() - 10, data.end()));
    EXPECT_EQ(m_Reader.GetPosition(), 5000);

    BYTE b = 0;
    EXPECT_EQ(m_Reader.SyncRead(&b, 1, &read), IInputStreamReader::READ_END);
    EXPECT_EQ(m_Reader.GetPosition(), 5000);
}

// A writer appends while the reader follows: the available length grows with the file, every byte arrives once
// and in order, and the source's length answer keeps a pull loop reading until the writer is done.
TEST_F(FileSourceTest, FollowsAFileWhileAWriterAppends)
{
    constexpr int kChunks = 40;
    constexpr size_t kChunk = 3001; // not a multiple of the read piece, so reads end mid-chunk
    Open(m_Path.string(), true);
    // The two counters carry signals in opposite directions: the writer publishes finished chunks,
    // the reader publishes bytes read. Each has one writing thread, and the vector itself is never
    // shared.
    std::atomic<int> written{0};
    std::atomic<size_t> consumed{0};
    std::thread writer(
        [&]
        {
            for (int i = 0; i < kChunks; ++i)
            {
                Append(Pattern(kChunk, kChunk * static_cast<size_t>(i)));
                // Every tenth chunk the writer lets the reader catch up, so that the reader sees the file grow however
                // the two threads are scheduled.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                // Waits after chunks 10, 20, 30 and 40, the first time until 30010 bytes have been
                // read. The time limit lets the writer finish, and the join return, even if the
                // reader has given up.
                while ((i + 1) % 10 == 0 && consumed.load() < kChunk * static_cast<size_t>(i + 1) &&
                       std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Stored after the wait, so at the fortieth chunk the reader's loop still sees 39
                // and keeps reading until the writer has been satisfied or has timed out.
                written.store(i + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    std::vector<BYTE> got;
    LONGLONG lastAvailable = 0;
    bool sawGrowth = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (written.load() < kChunks && std::chrono::steady_clock::now() < deadline)
    {
        const LONGLONG available = m_Reader.GetAvailable();
        EXPECT_GE(available, lastAvailable);
        // The step from an empty file to the first bytes does not count; growth must be seen from
        // a length that was already above zero.
        sawGrowth = sawGrowth || (lastAvailable != 0 && available > lastAvailable);
        lastAvailable = available;

        // What keeps the pull loop reading: an estimate, or a total above what is available.
        LONGLONG total = 0;
        LONGLONG avail = 0;
        const HRESULT hr = m_Reader.GetReader()->Length(&total, &avail);
        EXPECT_TRUE(hr == VFW_S_ESTIMATED || total > avail) << std::hex << hr;

        const bool ok = ReadAvailable(got, 4096);
        consumed.store(got.size());
        if (!ok)
        {
            // Records the failure and leaves the loop instead of returning, because destroying a
            // thread that has not been joined terminates the process.
            ADD_FAILURE() << "read failed at " << m_Reader.GetPosition();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joined before growth is declared over, so no append can follow the length that is then
    // reported as final.
    writer.join();
    static_cast<FileAsyncReader*>(m_Reader.GetReader())->EndGrowing();

    LONGLONG total = 0;
    LONGLONG available = 0;
    EXPECT_EQ(m_Reader.GetReader()->Length(&total, &available), S_OK);
    EXPECT_EQ(total, available);
    // 40 chunks of 3001 bytes make 120040.
    EXPECT_EQ(total, static_cast<LONGLONG>(kChunk) * kChunks);
    EXPECT_EQ(m_Reader.GetLength(), total);
    // Collects what was appended after the loop's last pass, so the comparison covers the entire
    // file and not just the part read during growth.
    ASSERT_TRUE(ReadAvailable(got, 4096));
    EXPECT_EQ(got, Pattern(kChunk * kChunks));
    EXPECT_TRUE(sawGrowth);
    BYTE b = 0;
    EXPECT_EQ(m_Reader.SyncRead(&b, 1, nullptr), IInputStreamReader::READ_END);
}

// A generated stream read through the file source in the core's 64 KiB pieces comes out byte for byte.
TEST_F(FileSourceTest, ReadsAGeneratedStreamWhole)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac.ts");
    const std::vector<BYTE> expected = kolbrin_test::ReadFile(path);
    Open(path, false);
    EXPECT_EQ(m_Reader.GetLength(), static_cast<LONGLONG>(expected.size()));
    EXPECT_EQ(m_Reader.GetAvailable(), static_cast<LONGLONG>(expected.size()));
    std::vector<BYTE> got;
    ASSERT_TRUE(ReadAvailable(got, 65536));
    EXPECT_EQ(got, expected);
}

// Every read with a length is traced with its position and length; a read of length 0 writes nothing.
TEST(InputStreamReader, TracesEachRead)
{
    // The lambda reports through its return value, 1 for the empty read and 2 for the real one,
    // which arrives as the exit code checked below.
    const kolbrin_test::LogCapture capture =
        kolbrin_test::CaptureLog("TRACE=6",
                                 []
                                 {
                                     // 64 bytes are enough for the read to succeed in full: it
                                     // starts at 0x12 and ends at 0x32.
                                     ScriptedAsyncReader source(Pattern(0x40));
                                     InputStreamReader reader;
                                     reader.SetReader(&source);
                                     BYTE buffer[0x20];
                                     reader.SetPosition(0x12);
                                     if (reader.SyncRead(buffer, 0, nullptr) != IInputStreamReader::READ_OK)
                                         return 1;
                                     if (reader.SyncRead(buffer, 0x20, nullptr) != IInputStreamReader::READ_OK)
                                         return 2;
                                     reader.SetReader(nullptr);
                                     return 0;
                                 });
    if (capture.bLoggerTooEarly)
        GTEST_SKIP() << "the process-wide logger was built before this test";
    ASSERT_EQ(capture.iExitCode, 0);
    const std::vector<std::string> reads = kolbrin_test::LinesEndingWith(capture.lines, "\tSyncRead 0x12, 0x20");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_NE(reads[0].find("TRACE:6\t"), std::string::npos) << reads[0];
    EXPECT_EQ(kolbrin_test::LinesEndingWith(capture.lines, "\tSyncRead 0x12, 0x0").size(), 0u);
}
} // namespace
