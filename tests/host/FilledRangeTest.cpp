// The source's filled range and the sink's copy mark: samples that point into the buffers the source read into
// are no copies; a sink whose range does not hold them marks each one "copy" and counts it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GraphChain.h"
#include "host/FilledRange.h"
#include "platform/Format.h"
#include "support/TestStreams.h"

namespace
{
using kolbrin::host::FilledRange;

TEST(FilledRange, HoldsWhatLiesBetweenItsLowestAndHighestByte)
{
    static BYTE memory[1000];
    FilledRange range;
    EXPECT_FALSE(range.Holds(memory, 1));
    range.Add(memory + 400, 100);
    range.Add(memory + 100, 50);
    range.Add(memory + 990, 0);
    range.Add(nullptr, 10);
    struct Case
    {
        size_t at;
        size_t cb;
        bool holds;
    };
    const Case cases[] = {
        {100, 1, true},  {99, 1, false},  {100, 400, true}, {150, 10, true}, {499, 1, true},
        {499, 2, false}, {500, 1, false}, {0, 0, true},     {990, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(range.Holds(memory + c.at, c.cb), c.holds) << c.at << " + " << c.cb;
}

struct Marked
{
    long long samples = 0;
    long long copies = 0;
    long long counted = 0;
};

// A file through source, pass-through (which hands on the very buffers it pulled) and a sink given the range.
Marked RunWithRange(const std::string& path, bool bSourceRange, bool bOtherRange)
{
    Marked marked;
    const std::string sidecar = kolbrin_test::ScratchDir() + "/filled-range.jsonl";
    kolbrin::host::SourceOptions source;
    source.strPath = kolbrin::Utf8ToWide(path);
    kolbrin_test::GraphChain chain;
    EXPECT_EQ(kolbrin::host::FilterGraph::Create(&chain.pGraph), S_OK);
    EXPECT_EQ(kolbrin::host::SourceFilter::Create(source, &chain.pSource), S_OK);
    chain.pPass = kolbrin_test::PassThroughFilter::Create({4, 4096});
    kolbrin::host::SinkOptions sink;
    sink.strSidecarPath = kolbrin::Utf8ToWide(sidecar);
    if (bSourceRange)
        sink.pFilled = chain.pSource->GetFilledRange();
    if (bOtherRange)
        sink.pFilled = std::make_shared<FilledRange>();
    EXPECT_EQ(kolbrin::host::SinkFilter::Create(sink, &chain.pSink), S_OK);
    chain.pGraph->AddFilter(chain.pSource, L"Source");
    chain.pGraph->AddFilter(chain.pPass, L"PassThrough");
    chain.pGraph->AddFilter(chain.pSink, L"Sink");
    EXPECT_EQ(chain.Connect(chain.pSource, L"Output", chain.pPass, L"Input"), S_OK);
    EXPECT_EQ(chain.Connect(chain.pPass, L"Output", chain.pSink, L"Input"), S_OK);
    EXPECT_EQ(chain.pGraph->Run(), S_OK);
    EXPECT_EQ(chain.pGraph->WaitForCompletion(30000), S_OK);
    chain.pGraph->Stop();
    marked.counted = chain.pSink->GetCounts().llCopied;
    chain.Release();
    for (const kolbrin_test::SidecarLine& line : kolbrin_test::ReadSidecar(sidecar))
    {
        if (line.count("sample") == 0)
            continue;
        ++marked.samples;
        if (line.count("copy") != 0)
        {
            EXPECT_EQ(line.at("copy"), "true");
            ++marked.copies;
        }
    }
    return marked;
}

TEST(FilledRange, SinkMarksOnlySamplesOutsideTheSourcesBuffers)
{
    KOLBRIN_STREAM_OR_SKIP(path, "ts_h264_aac.ts");
    const Marked own = RunWithRange(path, true, false);
    EXPECT_GT(own.samples, 40);
    EXPECT_EQ(own.copies, 0);
    EXPECT_EQ(own.counted, 0);

    const Marked other = RunWithRange(path, false, true);
    EXPECT_EQ(other.samples, own.samples);
    EXPECT_EQ(other.copies, other.samples);
    EXPECT_EQ(other.counted, other.samples);

    const Marked none = RunWithRange(path, false, false);
    EXPECT_EQ(none.samples, own.samples);
    EXPECT_EQ(none.copies, 0);
    EXPECT_EQ(none.counted, 0);
}
} // namespace
