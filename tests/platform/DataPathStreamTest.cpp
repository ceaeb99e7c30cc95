// The media data path end to end on real files: a file read buffer by buffer with SyncReadAligned into samples of a
// CMemAllocator, as a pull thread reads it, and queued to a downstream pin that writes what it receives. What comes
// out must be the file, byte for byte, whatever the alignment and the buffer size.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CMemAllocator.h"
#include "platform/COutputQueue.h"
#include "platform/FileAsyncReader.h"
#include "platform/Format.h"
#include "support/LiveCounts.h"
#include "support/RecordingInputPin.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using kolbrin::FileAsyncReader;
using kolbrin_test::RecordingInputPin;

struct Read
{
    LONG alignment;
    LONG buffer;
};
constexpr Read kReads[] = {{1, 4096}, {512, 4096}, {4096, 4096}, {1, 65536}, {512, 65536}, {4096, 65536}};

// Pulls the whole file through the path and writes what the pin received to `out`.
void Pull(const std::string& path, const Read& r, const std::filesystem::path& out)
{
    SCOPED_TRACE(path + " alignment " + std::to_string(r.alignment) + " buffer " + std::to_string(r.buffer));
    FileAsyncReader* reader = nullptr;
    ASSERT_EQ(FileAsyncReader::Open(kolbrin::Utf8ToWide(path).c_str(), &reader), S_OK);
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator(L"pull", nullptr, &hr);
    allocator->AddRef();
    ALLOCATOR_PROPERTIES request = {8, r.buffer, r.alignment, 0};
    IMemAllocator* agreed = nullptr;
    ASSERT_EQ(reader->RequestAllocator(allocator, &request, &agreed), S_OK);
    ASSERT_EQ(agreed->Commit(), S_OK);

    RecordingInputPin peer;
    peer.KeepBytes(true);
    {
        auto queue = std::make_unique<COutputQueue>(&peer, &hr);
        ASSERT_EQ(hr, S_OK);
        LONGLONG position = 0;
        for (bool last = false; !last;)
        {
            IMediaSample* sample = nullptr;
            ASSERT_EQ(agreed->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
            REFERENCE_TIME start = position * UNITS, stop = (position + sample->GetSize()) * UNITS;
            sample->SetTime(&start, &stop);
            sample->SetDiscontinuity(position == 0);
            const HRESULT read = reader->SyncReadAligned(sample);
            ASSERT_TRUE(read == S_OK || read == S_FALSE) << std::hex << read;
            last = read == S_FALSE;
            position += sample->GetSize();
            EXPECT_EQ(queue->Receive(sample), S_OK);
        }
        queue->EOS();
    } // the queue delivers the rest, then joins
    agreed->Decommit();
    agreed->Release();
    allocator->Release();
    reader->Release();

    const std::vector<RecordingInputPin::Event> events = peer.Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, RecordingInputPin::Kind::EndOfStream);
    for (size_t i = 0; i + 1 < events.size(); ++i)
    {
        EXPECT_EQ(events[i].kind, RecordingInputPin::Kind::Sample);
        EXPECT_EQ(events[i].bDiscontinuity, i == 0) << "sample " << i;
    }
    kolbrin_test::AppendToFile(out, peer.Bytes());
}

class DataPathStreamTest : public kolbrin_test::LiveCountsTest
{
};

TEST_F(DataPathStreamTest, GeneratedStreamsComeOutByteForByte)
{
    KOLBRIN_TOOL_OR_SKIP("cmp");
    kolbrin_test::TempDir dir("datapath");
    const std::vector<std::string> paths = kolbrin_test::BytePathFiles(dir.Path().string());
    int n = 0;
    for (const std::string& path : paths)
    {
        for (const Read& r : kReads)
        {
            const std::filesystem::path out = dir / ("out" + std::to_string(n++));
            Pull(path, r, out);
            int status = -1;
            kolbrin_test::RunCommand("cmp '" + path + "' '" + out.string() + "'", &status);
            EXPECT_EQ(status, 0) << path << " alignment " << r.alignment << " buffer " << r.buffer;
        }
    }
}
} // namespace
