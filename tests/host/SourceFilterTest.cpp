// The source's reader on its own: the lengths of a growing source, reads that wait at its end, flushes that end
// the waits, alignment, injected failures, and the file name it gives.
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/SourceFilter.h"
#include "platform/AsyncReader.h"
#include "platform/CMemAllocator.h"
#include "platform/MediaGuids.h"
#include "support/LiveCounts.h"
#include "support/TestFiles.h"

namespace
{
using namespace std::chrono_literals;
using kolbrin::host::SourceFailure;
using kolbrin::host::SourceFilter;
using kolbrin::host::SourceMode;
using kolbrin::host::SourceOptions;

// A source and the IAsyncReader of its pin, both referenced.
struct Source
{
    explicit Source(const SourceOptions& options)
    {
        EXPECT_EQ(SourceFilter::Create(options, &pFilter), S_OK);
        // If Create failed, both pointers stay null and the destructor skips them. The tests use
        // them without asking again.
        if (pFilter == nullptr)
            return;
        IPin* pPin = nullptr;
        EXPECT_EQ(pFilter->FindPin(L"Output", &pPin), S_OK);
        EXPECT_EQ(pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader)), S_OK);
        // The pin is needed only to reach the reader interface, which holds a reference of its
        // own.
        pPin->Release();
    }
    ~Source()
    {
        if (pReader != nullptr)
            pReader->Release();
        if (pFilter != nullptr)
            pFilter->Release();
    }
    // A copy would release both pointers twice.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) { return pReader->Length(pTotal, pAvailable); }

    SourceFilter* pFilter = nullptr;
    IAsyncReader* pReader = nullptr;
};

// Only memory that grows is set up here. The vector is taken by value and moved into the options,
// so a temporary passed in is not copied again.
SourceOptions Growing(std::vector<BYTE> bytes)
{
    SourceOptions options;
    options.mode = SourceMode::GrowingMemory;
    options.bytes = std::move(bytes);
    return options;
}

class SourceFilterTest : public kolbrin_test::LiveCountsTest
{
};

TEST_F(SourceFilterTest, GrowingSourceCallsItsLengthAnEstimate)
{
    kolbrin_test::TempDir dir("growing");
    const auto path = dir / "growing.bin";
    // Both sources start with the same 100 bytes, one reading them from a file and the other from
    // memory, so one loop can hold them to the same answers.
    kolbrin_test::AppendToFile(path, kolbrin_test::PatternBytes(100));
    SourceOptions file;
    file.mode = SourceMode::GrowingFile;
    file.strPath = path.wstring();
    Source fromFile(file);
    Source fromMemory(Growing(kolbrin_test::PatternBytes(100)));
    for (Source* source : {&fromFile, &fromMemory})
    {
        LONGLONG total = 0;
        LONGLONG available = 0;
        EXPECT_EQ(source->Length(&total, &available), VFW_S_ESTIMATED);
        EXPECT_EQ(available, 100);
        EXPECT_EQ(total, 101) << "one more than present, so that a reader reads on";
    }
    // The second argument is where the pattern begins, so these 50 bytes carry on after the first
    // 100.
    kolbrin_test::AppendToFile(path, kolbrin_test::PatternBytes(50, 100));
    fromMemory.pFilter->Append(kolbrin_test::PatternBytes(50, 100).data(), 50);
    for (Source* source : {&fromFile, &fromMemory})
    {
        // Once growth has ended the length is no longer an estimate: the extra byte goes, and the
        // total equals the 150 bytes present.
        source->pFilter->EndGrowing();
        LONGLONG total = 0;
        LONGLONG available = 0;
        EXPECT_EQ(source->Length(&total, &available), S_OK);
        EXPECT_EQ(available, 150);
        EXPECT_EQ(total, 150);
    }
}

TEST_F(SourceFilterTest, QuietFileEndsItsGrowth)
{
    kolbrin_test::TempDir dir("quiet");
    const auto path = dir / "quiet.bin";
    kolbrin_test::AppendToFile(path, kolbrin_test::PatternBytes(10));
    SourceOptions options;
    options.mode = SourceMode::GrowingFile;
    options.strPath = path.wstring();
    options.dwQuietMs = 50;
    Source source(options);
    // A read past the end waits until the file has been quiet long enough, then it is short.
    std::vector<BYTE> buffer(20);
    // Taken just before the read, so the time measured is that of the read alone.
    const auto start = std::chrono::steady_clock::now();
    // It asks for 20 bytes where 10 exist. The answer is S_FALSE, and the 10 bytes are still
    // delivered at the front of the buffer.
    EXPECT_EQ(source.pReader->SyncRead(0, 20, buffer.data()), S_FALSE);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 10), kolbrin_test::PatternBytes(10));
    LONGLONG total = 0;
    LONGLONG available = 0;
    // Nobody called EndGrowing. The quiet time alone made the length final, so the total is 10 and
    // not 11.
    EXPECT_EQ(source.Length(&total, &available), S_OK);
    EXPECT_EQ(total, 10);
}

TEST_F(SourceFilterTest, ReadPastThePresentEndWaits)
{
    Source source(Growing(kolbrin_test::PatternBytes(100)));
    std::vector<BYTE> buffer(200);
    // For the bytes.
    auto read = std::async(std::launch::async, [&] { return source.pReader->SyncRead(0, 200, buffer.data()); });
    EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
    // This brings the source to 250 bytes, enough for the waiting read of 200, and leaves 50 for
    // the next read.
    source.pFilter->Append(kolbrin_test::PatternBytes(150, 100).data(), 150);
    EXPECT_EQ(read.get(), S_OK);
    EXPECT_EQ(buffer, kolbrin_test::PatternBytes(200));
    // For the end of growth: then the read is short.
    read = std::async(std::launch::async, [&] { return source.pReader->SyncRead(200, 100, buffer.data()); });
    EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
    source.pFilter->EndGrowing();
    EXPECT_EQ(read.get(), S_FALSE);
    // Only the first 50 bytes are compared, as the rest of the buffer is not part of the short
    // read.
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 50), kolbrin_test::PatternBytes(50, 200));
    // A short read at the end is a normal outcome and is not recorded as a failure.
    EXPECT_EQ(source.pFilter->GetFailure(), S_OK);
}

TEST_F(SourceFilterTest, FlushEndsAWaitingRead)
{
    Source source(Growing(kolbrin_test::PatternBytes(100)));
    std::vector<BYTE> buffer(200);
    auto read = std::async(std::launch::async, [&] { return source.pReader->SyncRead(0, 200, buffer.data()); });
    EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(source.pReader->BeginFlush(), S_OK);
    // The waiting read comes back without its bytes ever arriving. Taking its result here also
    // makes sure the thread is done with the buffer before the next reads use it.
    EXPECT_EQ(read.get(), VFW_E_WRONG_STATE);
    // While flushing a read that would wait fails at once; what is present can still be read.
    EXPECT_EQ(source.pReader->SyncRead(0, 200, buffer.data()), VFW_E_WRONG_STATE);
    EXPECT_EQ(source.pReader->SyncRead(0, 100, buffer.data()), S_OK);
    EXPECT_EQ(source.pReader->EndFlush(), S_OK);
    EXPECT_EQ(source.pFilter->GetFailure(), S_OK) << "a read given up for a flush is no failure of the source";
}

TEST_F(SourceFilterTest, AlignmentIsTheReaders)
{
    SourceOptions options;
    options.mode = SourceMode::Memory;
    options.bytes = kolbrin_test::PatternBytes(4096);
    options.lAlignment = 512;
    Source source(options);
    HRESULT hr = S_OK;
    auto* pAllocator = new CMemAllocator(L"aligned", nullptr, &hr);
    // A new allocator starts with no references. This one is the test's own, apart from the one
    // returned through pActual.
    pAllocator->AddRef();
    ALLOCATOR_PROPERTIES request = {2, 1024, 1, 0};
    IMemAllocator* pActual = nullptr;
    ASSERT_EQ(source.pReader->RequestAllocator(pAllocator, &request, &pActual), S_OK);
    ALLOCATOR_PROPERTIES props{};
    pActual->GetProperties(&props);
    EXPECT_EQ(props.cbAlign, 512) << "the request is raised to the reader's alignment";
    ASSERT_EQ(pActual->Commit(), S_OK);
    IMediaSample* pSample = nullptr;
    ASSERT_EQ(pActual->GetBuffer(&pSample, nullptr, nullptr, 0), S_OK);
    // SyncReadAligned takes byte positions from the sample's times, one byte being UNITS. This
    // asks for bytes 100 to 612: the length of 512 fits the alignment, but the start at 100 does
    // not.
    REFERENCE_TIME start = 100 * UNITS;
    REFERENCE_TIME stop = 612 * UNITS;
    pSample->SetTime(&start, &stop);
    EXPECT_EQ(source.pReader->SyncReadAligned(pSample), VFW_E_BADALIGN);
    // Start 512 and length 1024 are both multiples of 512, and the length just fills the 1024 byte
    // buffer.
    start = 512 * UNITS;
    stop = 1536 * UNITS;
    pSample->SetTime(&start, &stop);
    EXPECT_EQ(source.pReader->SyncReadAligned(pSample), S_OK);
    pSample->Release();
    pActual->Decommit();
    pActual->Release();
    pAllocator->Release();

    SourceFilter* pFilter = nullptr;
    options.lAlignment = 3;
    // An alignment of 3 is refused when the source is made, and no filter is handed out.
    EXPECT_EQ(SourceFilter::Create(options, &pFilter), E_INVALIDARG);
    EXPECT_EQ(pFilter, nullptr);
}

TEST_F(SourceFilterTest, InjectedFailuresAndTheFirstOfThem)
{
    struct Case
    {
        const char* name;
        SourceFailure failure;
        std::vector<HRESULT> reads; // the answers to reads of 100 bytes at 0, 100, 200, 300
        HRESULT hrLength;           // the answer to the Length call after them
    };
    const HRESULT kCode = E_ABORT;
    // Byte 150 lies only in the read of 100 to 199, so just the second read fails. The other two
    // kinds count calls from 1. A failure set for Length leaves the four reads alone.
    const Case cases[] = {
        {"the reads touching byte 150",
         {SourceFailure::Kind::ReadTouching, 150, kCode},
         {S_OK, kCode, S_OK, S_OK},
         S_OK},
        {"the third read", {SourceFailure::Kind::NthRead, 3, kCode}, {S_OK, S_OK, kCode, S_OK}, S_OK},
        {"the first Length", {SourceFailure::Kind::NthLength, 1, kCode}, {S_OK, S_OK, S_OK, S_OK}, kCode},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SourceOptions options;
        options.mode = SourceMode::Memory;
        options.bytes = kolbrin_test::PatternBytes(400);
        Source source(options);
        source.pFilter->InjectFailure(c.failure);
        std::vector<BYTE> buffer(100);
        for (size_t i = 0; i < c.reads.size(); ++i)
            EXPECT_EQ(source.pReader->SyncRead(static_cast<LONGLONG>(i) * 100, 100, buffer.data()), c.reads[i])
                << "read " << i;
        LONGLONG total = 0;
        LONGLONG available = 0;
        EXPECT_EQ(source.Length(&total, &available), c.hrLength);
        // The code stays on record although later calls succeeded: in the first case reads three
        // and four and the Length call all return S_OK after it.
        EXPECT_EQ(source.pFilter->GetFailure(), kCode);
    }
}

TEST_F(SourceFilterTest, FileNameAndType)
{
    kolbrin_test::TempDir dir("name");
    const auto path = dir / "named.bin";
    kolbrin_test::AppendToFile(path, kolbrin_test::PatternBytes(10));
    struct Case
    {
        const char* name;
        SourceOptions options;
        const wchar_t* expected; // null: no IFileSourceFilter
    };
    // No mode is set here: the default is a source that reads the file at strPath.
    SourceOptions file;
    file.strPath = path.wstring();
    SourceOptions named;
    named.mode = SourceMode::Memory;
    named.strName = L"memory name";
    SourceOptions anonymous = named;
    anonymous.strName.clear();
    SourceOptions hidden = file;
    hidden.bFileSourceFilter = false;
    // The table and the Load calls below use pointers into this string, so it has to outlive both.
    const std::wstring pathText = path.wstring();
    const Case cases[] = {
        {"a file: its path", file, pathText.c_str()},
        {"a given name", named, L"memory name"},
        {"memory without a name", anonymous, L""},
        {"not offered", hidden, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Source source(c.options);
        IFileSourceFilter* pFileSource = nullptr;
        const HRESULT hr =
            source.pFilter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pFileSource));
        if (c.expected == nullptr)
        {
            // Without the interface there is nothing to release, so the rest of the loop is
            // skipped.
            EXPECT_EQ(hr, E_NOINTERFACE);
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        LPOLESTR name = nullptr;
        AM_MEDIA_TYPE mt{};
        ASSERT_EQ(pFileSource->GetCurFile(&name, &mt), S_OK);
        EXPECT_STREQ(name, c.expected);
        EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
        // The name was allocated for the caller, who frees it with the COM task allocator.
        CoTaskMemFree(name);
        pFileSource->Release();
    }

    // A file source made without a file takes one through Load, once.
    Source empty(SourceOptions{});
    IFileSourceFilter* pFileSource = nullptr;
    ASSERT_EQ(empty.pFilter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pFileSource)), S_OK);
    LONGLONG total = 0;
    LONGLONG available = 0;
    // Until a file has been loaded, even asking for the length is an error.
    EXPECT_EQ(empty.Length(&total, &available), E_UNEXPECTED);
    EXPECT_EQ(pFileSource->Load(pathText.c_str(), nullptr), S_OK);
    EXPECT_EQ(empty.Length(&total, &available), S_OK);
    EXPECT_EQ(total, 10);
    // The second Load is refused even for the same path.
    EXPECT_EQ(pFileSource->Load(pathText.c_str(), nullptr), E_UNEXPECTED);
    pFileSource->Release();
}
} // namespace
