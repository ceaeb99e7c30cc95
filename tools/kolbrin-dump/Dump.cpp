/*
 * Supplies the input bytes, cuts them into chunks for a processor, and prints the resulting JSON
 * lines. The feeders take each size from a ChunkPlan, and ReleaseBehind lets the pages of a mapped
 * file go as the feed advances. Output queues the units until the next unit of the same lane fixes
 * their size, so Finish has to follow the last unit or the tail of the queue is not printed. The
 * formats register themselves in a list that is built on first use.
 */
#include "Dump.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"

namespace dump
{
namespace
{
// Pages are given back in steps of this size, so that releasing costs a system call per few MiB only.
constexpr std::uint64_t kReleaseStep = 8u << 20;
} // namespace

FileBytes::~FileBytes()
{
    if (m_bMapped)
        ::munmap(const_cast<std::uint8_t*>(m_pData), m_Size);
}

// A regular file is mapped; anything else, or a file whose mapping fails, is read through a
// stream, which sets data and size anew.
bool FileBytes::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    {
        m_Size = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of zero, so an empty file succeeds here with null data and size 0.
        if (m_Size == 0)
        {
            ::close(fd);
            return true;
        }
        void* map = ::mmap(nullptr, m_Size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED)
        {
            ::madvise(map, m_Size, MADV_SEQUENTIAL);
            ::close(fd);
            // The mapping stays valid after its descriptor is closed.
            m_pData = static_cast<const std::uint8_t*>(map);
            m_bMapped = true;
            return true;
        }
    }
    ::close(fd);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    m_Read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m_pData = m_Read.data();
    m_Size = m_Read.size();
    return true;
}

void FileBytes::Release(std::uint64_t offset) const
{
    if (!m_bMapped || offset < kReleaseStep)
        return;
    // Whole pages only, and never the page that holds offset.
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // For example, offset 20 MiB gives 20 / 8 = 2 steps, so end is 16 MiB; rounding to the page
    // then changes nothing with 4 KiB pages.
    const std::uint64_t end = std::min<std::uint64_t>(offset, m_Size) / kReleaseStep * kReleaseStep / page * page;
    // The pages before m_Released went at an earlier call: only the run since then is given back. After a step
    // back the pages from end on may be read again, so they are given back again as reading passes them.
    if (end <= m_Released)
    {
        m_Released = end;
        return;
    }
    ::madvise(const_cast<std::uint8_t*>(m_pData) + m_Released, end - m_Released, MADV_DONTNEED);
    m_Released = end;
}

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the
        // 0x20 test below; as unsigned it passes through unescaped.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20)
        {
            char esc[8];
            std::snprintf(esc, sizeof(esc), "\\u%04x", c);
            out += esc;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string HexBytes(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i)
    {
        s += digits[data[i] >> 4];
        s += digits[data[i] & 0x0F];
    }
    return s;
}

void Fields::Key(const char* key)
{
    // Empty text marks the first member, which gets no separator. Repeated keys are not detected
    // and are written twice.
    if (!m_Text.empty())
        m_Text += ", ";
    m_Text += Quote(key);
    m_Text += ": ";
}

Fields& Fields::Str(const char* key, const std::string& value)
{
    Key(key);
    m_Text += Quote(value);
    return *this;
}

Fields& Fields::Int(const char* key, long long value)
{
    Key(key);
    m_Text += std::to_string(value);
    return *this;
}

Fields& Fields::UInt(const char* key, unsigned long long value)
{
    Key(key);
    m_Text += std::to_string(value);
    return *this;
}

Fields& Fields::Bool(const char* key, bool value)
{
    Key(key);
    m_Text += value ? "true" : "false";
    return *this;
}

Fields& Fields::Num(const char* key, double value)
{
    Key(key);
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value))
    {
        m_Text += "null";
        return *this;
    }
    char text[64];
    // Ten significant digits: 30000/1001 is written as 29.97002997.
    std::snprintf(text, sizeof(text), "%.10g", value);
    m_Text += text;
    return *this;
}

Fields& Fields::Hex(const char* key, unsigned long long value)
{
    char text[32];
    // Two digits at least, more when needed: 5 gives "0x05" and 0x1234 gives "0x1234".
    std::snprintf(text, sizeof(text), "0x%02llX", value);
    return Str(key, text);
}

Fields& Fields::Obj(const char* key, const Fields& value)
{
    Key(key);
    m_Text += value.Object();
    return *this;
}

// The text goes in unquoted and unchecked, so it must be a complete JSON value without line
// breaks.
Fields& Fields::Raw(const char* key, const std::string& json)
{
    Key(key);
    m_Text += json;
    return *this;
}

Fields& Fields::Arr(const char* key, const std::vector<Fields>& items)
{
    Key(key);
    m_Text += "[";
    for (size_t i = 0; i < items.size(); ++i)
        m_Text += (i ? ", " : "") + items[i].Object();
    m_Text += "]";
    return *this;
}

Fields& Fields::IntArr(const char* key, const std::vector<long long>& items)
{
    Key(key);
    m_Text += "[";
    for (size_t i = 0; i < items.size(); ++i)
        m_Text += (i ? ", " : "") + std::to_string(items[i]);
    m_Text += "]";
    return *this;
}

// The new start closes the lane's previous unit: with lane 0 at 0, lane 1 at 100 and lane 0 at
// 300, the first unit gets size 300 and is printed, while the other two wait.
void Output::Unit(long long pos, const Fields& fields, int lane)
{
    auto last = m_LastOfLane.find(lane);
    if (last != m_LastOfLane.end())
        last->second->size = pos - last->second->pos;
    m_Pending.push_back(Pending{lane, pos, -1, true, fields.Text()});
    // The pointer stays good because a deque does not move its elements on push_back or pop_front;
    // a vector would.
    m_LastOfLane[lane] = &m_Pending.back();
    Flush();
}

void Output::Line(const Fields& fields)
{
    // Size 0 makes the line ready at once, yet it still waits behind any earlier unit without a
    // size.
    m_Pending.push_back(Pending{0, 0, 0, false, fields.Text()});
    Flush();
}

void Output::Flush()
{
    // Stops at the first unit of unknown size, even if later ones are ready, which keeps the order
    // of adding.
    while (!m_Pending.empty() && m_Pending.front().size >= 0)
    {
        const Pending& p = m_Pending.front();
        if (p.isUnit)
        {
            auto prefix = m_LanePrefix.find(p.lane);
            if (prefix != m_LanePrefix.end())
                std::printf("{%s, ", prefix->second.c_str());
            else
                std::printf("{");
            std::printf("\"pos\": %lld, \"size\": %lld%s%s}\n", p.pos, p.size, p.text.empty() ? "" : ", ",
                        p.text.c_str());
            // Holds only for a lane's last unit, sized by Finish; the entry must go before
            // pop_front destroys what it points to.
            auto last = m_LastOfLane.find(p.lane);
            if (last != m_LastOfLane.end() && last->second == &p)
                m_LastOfLane.erase(last);
        }
        else
            std::printf("{%s}\n", p.text.c_str());
        m_Pending.pop_front();
    }
}

void Output::Finish(long long fileSize)
{
    // With fileSize 1000, a unit at 900 gets 100; one that starts past the end gets 0.
    for (Pending& p : m_Pending)
        if (p.size < 0)
            p.size = std::max(0LL, fileSize - p.pos);
    Flush();
    m_LastOfLane.clear();
    std::fflush(stdout);
}

bool Options::Has(const std::string& flag) const
{
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

std::string Options::Value(const std::string& name, const std::string& fallback) const
{
    auto it = values.find(name);
    return it != values.end() ? it->second : fallback;
}

long long Options::Number(const std::string& name, long long fallback) const
{
    auto it = values.find(name);
    if (it == values.end())
        return fallback;
    // Base 0 accepts prefixes: "0x100" is 256 and "010" is octal 8. Text that is no number gives
    // 0, not the fallback.
    return std::strtoll(it->second.c_str(), nullptr, 0);
}

ChunkPlan::ChunkPlan(const Options& options, std::uint32_t limit)
    : m_bRandom(options.randomChunks), m_dwChunk(options.chunk == 0 ? limit : std::min(options.chunk, limit)),
      m_dwLimit(limit), m_Random(options.seed)
{
}

std::uint32_t ChunkPlan::Next()
{
    if (!m_bRandom)
        return m_dwChunk;
    // Mostly small and middle-sized pieces, so that cuts fall inside headers, with large ones between.
    std::uint32_t size;
    // Each range is drawn about a quarter of the time. Sizes start at 1, so no piece is empty, and
    // the same seed repeats the same cuts.
    switch (m_Random() % 4)
    {
    case 0:
        size = 1 + m_Random() % 16;
        break;
    case 1:
        size = 1 + m_Random() % 512;
        break;
    case 2:
        size = 1 + m_Random() % 8192;
        break;
    default:
        size = 1 + m_Random() % 262144;
        break;
    }
    return std::min(size, m_dwLimit);
}

bool ReleaseBehind::operator()(std::uint64_t done)
{
    // Calls Release only when a step boundary is crossed, as from 7 to 9 MiB. The test is for
    // inequality, so a move backwards also reaches Release and lowers its mark.
    if (done / kReleaseStep != released / kReleaseStep)
        file.Release(done);
    released = done;
    return true;
}

void FeedPlain(SPL::ParserProcessorBase& processor, const FileBytes& file, const Options& options)
{
    // The limit is the largest 32-bit size, so a chunk option of 0 asks for up to 4 GiB at a time.
    ChunkPlan plan(options, 0xFFFFFFFFu);
    SPL::FeedWindowed(processor, file.data(), file.size(), [&plan] { return plan.Next(); }, SPL::FeedEnd::KeepOpen,
                      ReleaseBehind{file});
}

void FeedInPlace(SPL::ParserProcessorBase& processor, const FileBytes& file, const Options& options)
{
    ChunkPlan plan(options, SPL::IN_PLACE_BUFFER_CAPACITY);
    SPL::FeedEachByteOnce(processor, file.data(), file.size(), [&plan] { return plan.Next(); },
                          SPL::IN_PLACE_BUFFER_CAPACITY, SPL::FeedEnd::KeepOpen, ReleaseBehind{file});
}

namespace
{
// A function-local static is constructed on the first call, so registrars in other source files
// can use it during static initialisation, whatever their order.
std::vector<std::unique_ptr<Format>>& Owned()
{
    static std::vector<std::unique_ptr<Format>> owned;
    return owned;
}

std::vector<Format*>& Formats()
{
    static std::vector<Format*> formats;
    return formats;
}
} // namespace

// Takes ownership: the format is deleted with the Owned list at exit, while Formats keeps plain
// pointers in order of registration.
void RegisterFormat(Format* format)
{
    Owned().emplace_back(format);
    Formats().push_back(format);
}

std::vector<Format*>& AllFormats()
{
    return Formats();
}
} // namespace dump
