/*
 * Checks a file-backed IAsyncReader in its two modes, over a temporary file that the tests extend
 * while the reader is open. A fixed source keeps its opening length; a growing one reports
 * VFW_S_ESTIMATED and follows the file until EndGrowing or a quiet period makes the length final.
 * The fixture owns the one reference that Open hands out and drops it in TearDown. Patterned bytes
 * let a read be compared with the position it came from.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "platform/Win32Error.h"
#include "support/TestFiles.h"

namespace
{
namespace fs = std::filesystem;
using kolbrin::FileAsyncReader;

// The second argument is where in the pattern the block starts, so Pattern(50, 100) appended
// behind Pattern(100) continues it and is also what a read at position 100 must return.
std::vector<BYTE> Pattern(size_t n, size_t from = 0)
{
    return kolbrin_test::PatternBytes(n, from);
}

class FileAsyncReaderTest : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the reader's reference is given up while
    // m_Dir still exists.
    void TearDown() override
    {
        if (m_pReader != nullptr)
            m_pReader->Release();
    }

    void Append(const std::vector<BYTE>& bytes) { kolbrin_test::AppendToFile(m_Path, bytes); }

    // Call it once per test: a second success would overwrite m_pReader and lose the first
    // reference.
    HRESULT Open(const FileAsyncReader::Options& options = {})
    {
        return FileAsyncReader::Open(kolbrin::Utf8ToWide(m_Path.string()).c_str(), options, &m_pReader);
    }

    kolbrin_test::TempDir m_Dir{"filereader"};
    // Built from m_Dir, so it has to be declared after it.
    const fs::path m_Path = m_Dir / "source.bin";
    FileAsyncReader* m_pReader = nullptr;
};

TEST_F(FileAsyncReaderTest, ReadsAFixedFileAndClampsAtItsEnd)
{
    const std::vector<BYTE> data = Pattern(1000);
    Append(data);
    ASSERT_EQ(Open(), S_OK);
    // Neither answer can be -1, so a value that Length left unwritten would show.
    LONGLONG total = -1;
    LONGLONG available = -1;
    EXPECT_EQ(m_pReader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(available, 1000);

    // The filler is not zero, so the zeroed tail of a short read can be told from untouched bytes.
    std::vector<BYTE> buffer(100, 0xEE);
    // 900 + 100 ends exactly at the length, which still counts as a full read.
    EXPECT_EQ(m_pReader->SyncRead(900, 100, buffer.data()), S_OK);
    EXPECT_EQ(buffer, std::vector<BYTE>(data.begin() + 900, data.end()));

    // Across the end: the tail, the rest zeroed, and a short read.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    EXPECT_EQ(m_pReader->SyncRead(950, 100, buffer.data()), S_FALSE);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 50),
              std::vector<BYTE>(data.begin() + 950, data.end()));
    EXPECT_EQ(std::vector<BYTE>(buffer.begin() + 50, buffer.end()), std::vector<BYTE>(50, 0));

    EXPECT_EQ(m_pReader->SyncRead(1000, 1, buffer.data()), S_FALSE);
    // This position lies 15 below the LONGLONG maximum, so adding the 100 bytes would overflow.
    // The answer must still be a short read.
    EXPECT_EQ(m_pReader->SyncRead(0x7FFFFFFFFFFFFFF0LL, 100, buffer.data()), S_FALSE);
    EXPECT_EQ(m_pReader->SyncRead(-1, 1, buffer.data()), E_INVALIDARG);
    EXPECT_EQ(m_pReader->SyncRead(0, -1, buffer.data()), E_INVALIDARG);
    EXPECT_EQ(m_pReader->SyncRead(0, 1, nullptr), E_POINTER);
    // With no bytes to deliver the buffer is not needed, so null is accepted here, unlike in the
    // one-byte read before.
    EXPECT_EQ(m_pReader->SyncRead(5, 0, nullptr), S_OK);

    // A fixed source keeps the length it was opened with: what is appended later is not there for it.
    Append(Pattern(10, 1000));
    EXPECT_EQ(m_pReader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 1000);
    // 995 + 10 passes 1000. The file now holds those bytes, but the read is measured against the
    // opening length.
    EXPECT_EQ(m_pReader->SyncRead(995, 10, buffer.data()), S_FALSE);
}

TEST_F(FileAsyncReaderTest, RefusesWhatIsNoFile)
{
    // Nothing has been appended yet, so the path names no file.
    EXPECT_EQ(Open(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(m_pReader, nullptr);
    FileAsyncReader* reader = nullptr;
    EXPECT_EQ(FileAsyncReader::Open(kolbrin::Utf8ToWide(m_Dir.Path().string()).c_str(), &reader),
              HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(FileAsyncReader::Open(L"", &reader), E_INVALIDARG);
    EXPECT_EQ(FileAsyncReader::Open(nullptr, &reader), E_INVALIDARG);
    EXPECT_EQ(reader, nullptr);
}

TEST_F(FileAsyncReaderTest, AnswersItsInterfacesWithAReference)
{
    Append(Pattern(4));
    ASSERT_EQ(Open(), S_OK);
    void* p = nullptr;
    EXPECT_EQ(m_pReader->QueryInterface(IID_IAsyncReader, &p), S_OK);
    EXPECT_EQ(p, static_cast<IAsyncReader*>(m_pReader));
    EXPECT_EQ(m_pReader->QueryInterface(IID_IUnknown, &p), S_OK);
    const GUID other = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    EXPECT_EQ(m_pReader->QueryInterface(other, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // Open gave one reference and the two successful queries one more each, three in all; the
    // refused query added none. TearDown releases the last.
    EXPECT_EQ(m_pReader->Release(), 2u);
    EXPECT_EQ(m_pReader->Release(), 1u);
}

// While the file grows the source calls its length an estimate and follows the file; once the writer is done the
// length is final.
TEST_F(FileAsyncReaderTest, FollowsAGrowingFileUntilItEnds)
{
    Append(Pattern(100));
    FileAsyncReader::Options options;
    options.bGrowing = true;
    ASSERT_EQ(Open(options), S_OK);
    EXPECT_TRUE(m_pReader->IsGrowing());

    LONGLONG total = 0;
    LONGLONG available = 0;
    EXPECT_EQ(m_pReader->Length(&total, &available), VFW_S_ESTIMATED);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(available, 100);

    std::vector<BYTE> buffer(50);
    EXPECT_EQ(m_pReader->SyncRead(100, 50, buffer.data()), S_FALSE); // not written yet
    Append(Pattern(50, 100));
    EXPECT_EQ(m_pReader->Length(&total, &available), VFW_S_ESTIMATED);
    EXPECT_EQ(available, 150);
    // The same read that was short a moment ago is now full: the earlier answer did not fix the
    // end at 100.
    EXPECT_EQ(m_pReader->SyncRead(100, 50, buffer.data()), S_OK);
    EXPECT_EQ(buffer, Pattern(50, 100));

    Append(Pattern(30, 150));
    // No length was asked for since the last append, so the end must come from the file as it is
    // now, 180, and not from the 150 seen before.
    m_pReader->EndGrowing();
    EXPECT_FALSE(m_pReader->IsGrowing());
    EXPECT_EQ(m_pReader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 180);
    EXPECT_EQ(available, 180);

    // Bytes written after the end was declared are beyond the final length.
    Append(Pattern(20, 180));
    EXPECT_EQ(m_pReader->Length(&total, &available), S_OK);
    EXPECT_EQ(total, 180);
    // 170 + 20 is 190: inside the file's 200 bytes, but past the final length of 180.
    EXPECT_EQ(m_pReader->SyncRead(170, 20, buffer.data()), S_FALSE);
}

TEST_F(FileAsyncReaderTest, AQuietFileEndsItsGrowth)
{
    Append(Pattern(10));
    FileAsyncReader::Options options;
    options.bGrowing = true;
    // Long enough that no scheduling delay between an append and the length query below ends the growth early.
    options.dwQuietMs = 1500;
    ASSERT_EQ(Open(options), S_OK);
    LONGLONG total = 0;
    LONGLONG available = 0;
    // Each append restarts the quiet period.
    for (size_t i = 1; i <= 3; ++i)
    {
        Append(Pattern(10, 10 * i));
        EXPECT_EQ(m_pReader->Length(&total, &available), VFW_S_ESTIMATED);
        EXPECT_EQ(available, 10 * (i + 1));
    }
    HRESULT hr = VFW_S_ESTIMATED;
    // Bounds the wait, so a growth that does not end fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (hr == VFW_S_ESTIMATED && std::chrono::steady_clock::now() < deadline)
    {
        // Polling must not restart the quiet period, or queries 10 ms apart would keep the source
        // growing up to the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        hr = m_pReader->Length(&total, &available);
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(total, 40);
    EXPECT_EQ(available, 40);
    EXPECT_FALSE(m_pReader->IsGrowing());
}
} // namespace
