// The frame of kolbrin-dump: options, the chunked feeding of a processor, and the JSON line output in which each
// unit's size is the distance to the next unit start of its lane (or to the end of the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "streamlib/ParserProcessorBase.h"

namespace dump
{
// The input file, mapped read-only rather than read into memory, so that a file of any size costs only the pages
// still in use: the feeders release the pages behind the processed bytes as they go, and a page touched again
// (a second pass over the file) is read back from the file. Falls back to reading the whole file where it
// cannot be mapped (a pipe).
class FileBytes
{
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    bool Open(const std::string& path);

    const std::uint8_t* data() const { return m_pData; }
    std::size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    const std::uint8_t* begin() const { return m_pData; }
    const std::uint8_t* end() const { return m_pData + m_Size; }
    std::uint8_t operator[](std::size_t i) const { return m_pData[i]; }

    // The bytes before offset are no longer needed for now: their pages may leave memory.
    void Release(std::uint64_t offset) const;

private:
    const std::uint8_t* m_pData = nullptr;
    std::size_t m_Size = 0;
    bool m_bMapped = false;
    // The pages before this offset have been given back.
    mutable std::uint64_t m_Released = 0;
    std::vector<std::uint8_t> m_Read; // the fallback copy
};

// After each chunk: the pages behind the bytes the processor is done with may go, a few MiB at a time.
struct ReleaseBehind
{
    const FileBytes& file;
    std::uint64_t released = 0;
    // done: the first byte still needed. Always true (a feed goes on).
    bool operator()(std::uint64_t done);
};

// One JSON object's members, written in the order they are added: "key": value, ...
class Fields
{
public:
    Fields& Str(const char* key, const std::string& value);
    Fields& Int(const char* key, long long value);
    Fields& UInt(const char* key, unsigned long long value);
    Fields& Bool(const char* key, bool value);
    Fields& Num(const char* key, double value);
    Fields& Hex(const char* key, unsigned long long value); // as a string "0xXX"
    Fields& Obj(const char* key, const Fields& value);
    Fields& Raw(const char* key, const std::string& json);
    Fields& Arr(const char* key, const std::vector<Fields>& items);
    Fields& IntArr(const char* key, const std::vector<long long>& items);
    const std::string& Text() const { return m_Text; }
    bool Empty() const { return m_Text.empty(); }
    std::string Object() const { return "{" + m_Text + "}"; }

private:
    void Key(const char* key);
    std::string m_Text;
};

std::string Quote(const std::string& s);
// The bytes as lowercase hex digits, two per byte.
std::string HexBytes(const std::uint8_t* data, std::size_t size);

class Output
{
public:
    // A unit of the given lane at pos; it is printed once its size is known, in the order units were added.
    void Unit(long long pos, const Fields& fields, int lane = 0);
    // A line that is not a unit, printed in order with the units.
    void Line(const Fields& fields);
    // Every unit still waiting gets the distance to the end of the file.
    void Finish(long long fileSize);
    // The members that stand before "pos" in every unit line of the lane (a container dump names the stream).
    void SetLanePrefix(int lane, const Fields& prefix) { m_LanePrefix[lane] = prefix.Text(); }

private:
    struct Pending
    {
        int lane;
        long long pos;
        long long size; // -1 until known
        bool isUnit;
        std::string text;
    };
    void Flush();
    std::deque<Pending> m_Pending;
    std::map<int, Pending*> m_LastOfLane;
    std::map<int, std::string> m_LanePrefix;
};

struct Options
{
    std::string format;
    std::string file;
    bool randomChunks = false;
    std::uint32_t seed = 1;
    std::uint32_t chunk = 65536; // 0: the whole file at once
    bool inplace = false;
    std::map<std::string, std::string> values; // other --name value pairs
    // Every --name value pair in the order given, repeated names and --chunk included.
    std::vector<std::pair<std::string, std::string>> valueList;
    std::vector<std::string> flags; // other --name switches

    bool Has(const std::string& flag) const;
    std::string Value(const std::string& name, const std::string& fallback = "") const;
    long long Number(const std::string& name, long long fallback) const;
};

// The sizes in which the file is handed over: a fixed size, or random sizes from a seed.
class ChunkPlan
{
public:
    ChunkPlan(const Options& options, std::uint32_t limit);
    std::uint32_t Next();

private:
    bool m_bRandom;
    std::uint32_t m_dwChunk;
    std::uint32_t m_dwLimit;
    std::mt19937 m_Random;
};

// Feeds the whole file through a plain processor as a caller with a window does: what the processor did not
// process is presented again with the next chunk, and an unconsumed skip is dropped from the following input.
void FeedPlain(SPL::ParserProcessorBase& processor, const FileBytes& file, const Options& options);
// Feeds the file in chunks of at most the in-place processor's buffer size, each byte once.
void FeedInPlace(SPL::ParserProcessorBase& processor, const FileBytes& file, const Options& options);

class Format
{
public:
    virtual ~Format() = default;
    virtual const char* Name() const = 0;
    virtual const char* Help() const = 0;
    // Answers the process exit code.
    virtual int Run(const Options& options, const FileBytes& file, Output& out) = 0;
};

void RegisterFormat(Format* format);
std::vector<Format*>& AllFormats();

template <class F> struct Registrar
{
    Registrar() { RegisterFormat(new F()); }
};
} // namespace dump

#define KOLBRIN_DUMP_FORMAT(Class) static ::dump::Registrar<Class> s_registrar_##Class

#include "streamlib/ParserProcessorInPlace.h"

namespace dump
{
// Runs parser P, consumer C and stream S over the file through the processor the options choose; before the
// first byte, setup gets the stream (to subscribe listeners) or, when it takes one, the processor itself (to set
// up its consumer too). The processor is ended at the end of the file.
template <class P, class C, class S, class Setup>
void RunProcessor(const Options& options, const FileBytes& file, Setup setup)
{
    auto run = [&](auto processor, auto feed)
    {
        if constexpr (std::is_invocable_v<Setup&, S&>)
            setup(processor->GetStream());
        else
            setup(static_cast<SPL::ParserProcessor<P, C, S>&>(*processor));
        feed(*processor, file, options);
        processor->EndOfStream();
    };
    if (options.inplace)
        run(std::make_unique<SPL::ParserProcessorInPlace<P, C, S>>(), FeedInPlace);
    else
        run(std::make_unique<SPL::ParserProcessor<P, C, S>>(), FeedPlain);
}
} // namespace dump
