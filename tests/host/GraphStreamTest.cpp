// Real streams through a whole graph: a source in each of its modes, the pull of the pass-through filter and the
// sink's data file. What the sink writes must be the source, byte for byte, whatever the alignment and buffer size,
// also while a writer is still appending to the source in random pieces.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GraphChain.h"
#include "platform/Format.h"
#include "support/LiveCounts.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using kolbrin::host::SourceMode;
using kolbrin::host::SourceOptions;

struct Read
{
    LONG lAlignment;
    LONG lBuffer;
};
constexpr Read kReads[] = {{1, 4096}, {512, 4096}, {4096, 4096}, {1, 65536}, {512, 65536}, {4096, 65536}};

const char* ModeName(SourceMode mode)
{
    switch (mode)
    {
    case SourceMode::File:
        return "file";
    case SourceMode::GrowingFile:
        return "growing file";
    case SourceMode::Memory:
        return "memory";
    case SourceMode::GrowingMemory:
        return "growing memory";
    }
    return "?";
}

// Hands the bytes over in pieces of 1 to 20000 bytes, now and then after a short pause, then ends the growth.
template <class Append> void Grow(const std::vector<BYTE>& bytes, unsigned seed, Append append)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> piece(1, 20000);
    std::uniform_int_distribution<int> pause(0, 7);
    for (size_t done = 0; done < bytes.size();)
    {
        const size_t n = std::min(piece(random), bytes.size() - done);
        append(bytes.data() + done, n);
        done += n;
        if (pause(random) == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

class GraphStreamTest : public kolbrin_test::LiveCountsTest, public ::testing::WithParamInterface<SourceMode>
{
protected:
    // One pass of the file through the graph; the sink's files go to `out` and `sidecar`.
    void Pass(const std::string& path, const Read& r, const std::filesystem::path& out,
              const std::filesystem::path& sidecar, unsigned seed)
    {
        const SourceMode mode = GetParam();
        SCOPED_TRACE(path + " " + ModeName(mode) + " alignment " + std::to_string(r.lAlignment) + " buffer " +
                     std::to_string(r.lBuffer));
        const std::vector<BYTE> bytes = kolbrin_test::ReadFile(path);
        const LONG lThreads = kolbrin::LiveThreadCount();

        SourceOptions source;
        source.mode = mode;
        source.lAlignment = r.lAlignment;
        const std::filesystem::path growing = out.string() + ".source";
        switch (mode)
        {
        case SourceMode::File:
            source.strPath = kolbrin::Utf8ToWide(path);
            break;
        case SourceMode::GrowingFile:
            kolbrin_test::AppendToFile(growing, {});
            source.strPath = growing.wstring();
            break;
        case SourceMode::Memory:
            source.bytes = bytes;
            break;
        case SourceMode::GrowingMemory:
            break;
        }
        kolbrin::host::SinkOptions sink;
        sink.strDataPath = out.wstring();
        sink.strSidecarPath = sidecar.wstring();
        kolbrin_test::GraphChain chain;
        ASSERT_EQ(chain.Build(source, {8, r.lBuffer}, sink), S_OK);
        ASSERT_EQ(chain.pGraph->Run(), S_OK);

        if (mode == SourceMode::GrowingFile)
        {
            const int fd = ::open(growing.c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(fd, 0);
            Grow(bytes, seed, [fd](const BYTE* p, size_t n) { ASSERT_EQ(::write(fd, p, n), static_cast<ssize_t>(n)); });
            ::close(fd);
            chain.pSource->EndGrowing();
        }
        else if (mode == SourceMode::GrowingMemory)
        {
            Grow(bytes, seed, [&](const BYTE* p, size_t n) { chain.pSource->Append(p, n); });
            chain.pSource->EndGrowing();
        }

        std::wstring waiting;
        EXPECT_EQ(chain.pGraph->WaitForCompletion(30000, &waiting), S_OK) << kolbrin::WideToUtf8(waiting);
        EXPECT_EQ(chain.pGraph->Stop(), S_OK);
        EXPECT_EQ(kolbrin::LiveThreadCount(), lThreads) << "a thread outlived Stop";
        EXPECT_EQ(chain.pSink->GetWriteError(), S_OK);
        EXPECT_TRUE(chain.pSink->IsAllocatorReadOnly());
        chain.Release();

        int status = -1;
        kolbrin_test::RunCommand("cmp '" + path + "' '" + out.string() + "'", &status);
        EXPECT_EQ(status, 0) << "the sink's file differs from the source";
        kolbrin_test::ExpectWholePass(sidecar.string(), static_cast<long long>(bytes.size()));
    }
};

TEST_P(GraphStreamTest, SinkWritesTheSourceByteForByte)
{
    KOLBRIN_TOOL_OR_SKIP("cmp");
    kolbrin_test::TempDir dir("graph");
    const std::vector<std::string> paths = kolbrin_test::BytePathFiles(dir.Path().string());
    unsigned n = 0;
    for (const std::string& path : paths)
    {
        for (const Read& r : kReads)
        {
            ++n;
            Pass(path, r, dir / ("out" + std::to_string(n)), dir / ("out" + std::to_string(n) + ".jsonl"), n);
            if (HasFatalFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, GraphStreamTest,
                         ::testing::Values(SourceMode::File, SourceMode::GrowingFile, SourceMode::Memory,
                                           SourceMode::GrowingMemory),
                         [](const ::testing::TestParamInfo<SourceMode>& mode)
                         {
                             std::string name = ModeName(mode.param);
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
} // namespace
