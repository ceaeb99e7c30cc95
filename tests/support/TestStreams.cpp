/*
 * Finds the stream files, reads the CSV tables and the manifest beside them, and runs shell
 * commands for the tests. StreamsDir feeds StreamPath, whose empty string means missing, and
 * GeneratedStream turns that into a test failure only when streams are required. Both probe
 * readers go through ReadCsv, SplitCsv, Field and ToInt, where a missing file, a short row or an
 * unreadable number becomes an empty list or a default value, not an error. HaveTool and
 * WriteLoopedCopy judge success by the exit status from RunCommand alone.
 */
#include "support/TestStreams.h"

#include "support/TestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kolbrin_test
{
namespace
{
bool FileExists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts, while a directory of that
    // name does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Every comma separates, as quotes have no meaning here. Empty fields are kept so that columns
// hold their places: "a,,b" gives "a", "" and "b". Carriage returns are dropped, so CRLF files
// read alike.
std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : line)
    {
        if (c == ',')
        {
            fields.push_back(field);
            field.clear();
        }
        else if (c != '\r')
            field += c;
    }
    fields.push_back(field);
    return fields;
}

std::int64_t ToInt(const std::string& s, std::int64_t absent)
{
    if (s.empty() || s == "N/A")
        return absent;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll leaves end at the start when there are no digits, which tells a real 0 from no
    // number.
    return end != s.c_str() ? v : absent;
}

std::vector<std::vector<std::string>> ReadCsv(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    // The first line is dropped whatever it holds, so the files need a heading row.
    bool header = true;
    while (std::getline(in, line))
    {
        if (header)
        {
            header = false;
            continue;
        }
        if (!line.empty())
            rows.push_back(SplitCsv(line));
    }
    return rows;
}

std::string Field(const std::vector<std::string>& row, size_t i)
{
    return i < row.size() ? row[i] : std::string();
}
} // namespace

std::string StreamsDir()
{
    const char* env = std::getenv("KOLBRIN_STREAMS_DIR");
    // A variable that is set but empty counts as unset.
    return env != nullptr && *env != '\0' ? env : KOLBRIN_DEFAULT_STREAMS_DIR;
}

std::string StreamPath(const std::string& name)
{
    const std::string path = StreamsDir() + "/" + name;
    return FileExists(path) ? path : std::string();
}

std::string GeneratedStream(const std::string& name)
{
    const std::string path = StreamPath(name);
    if (path.empty() && RequireStreams())
        ADD_FAILURE() << "generated stream missing: " << name;
    return path;
}

std::vector<std::string> BytePathFiles(const std::string& dir)
{
    const std::string odd = dir + "/odd.bin";
    // The length is 196608 + 8194 + 1 = 204803 bytes, so reads of 65536 end with one of 8195. The
    // bytes are appended, so the folder must not already hold an odd.bin.
    AppendToFile(odd, PatternBytes(3 * 65536 + 4097 * 2 + 1));
    std::vector<std::string> paths = {odd};
    for (const char* name : {"ts_h264_aac.ts", "vob_h264_ac3.vob", "h264_high_bframes.h264"})
    {
        const std::string path = GeneratedStream(name);
        if (!path.empty())
            paths.push_back(path);
    }
    return paths;
}

bool RequireStreams()
{
    const char* env = std::getenv("KOLBRIN_REQUIRE_STREAMS");
    return env != nullptr && std::string(env) == "1";
}

std::string SourceDir()
{
    return KOLBRIN_SOURCE_DIR;
}
std::string BinaryDir()
{
    return KOLBRIN_BINARY_DIR;
}

std::string ScratchDir()
{
    struct Scratch
    {
        // The process id keeps processes that run at the same time apart.
        std::filesystem::path dir =
            std::filesystem::path(KOLBRIN_BINARY_DIR) / "test-scratch" / std::to_string(::getpid());
        Scratch()
        {
            std::error_code ec;
            // Process ids are reused, so a folder left by an earlier process that ended abruptly
            // is cleared first.
            std::filesystem::remove_all(dir, ec);
            std::filesystem::create_directories(dir, ec);
        }
        ~Scratch()
        {
            // The error_code form keeps a failed removal from throwing, which in a destructor
            // would end the process.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    // A function-local static is built on the first call and destroyed at normal exit; later calls
    // answer the same folder.
    static const Scratch scratch;
    return scratch.dir.string();
}

bool HaveTool(const std::string& tool)
{
    int status = 0;
    // The name stands in single quotes, so it must not contain one itself.
    RunCommand("command -v '" + tool + "' >/dev/null 2>&1", &status);
    return status == 0;
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        if (status != nullptr)
            *status = -1;
        return out;
    }
    char buffer[65536];
    size_t n;
    // The pipe is read to its end before pclose; otherwise a command with much output could block
    // on a full pipe or be killed while writing.
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    const int rc = ::pclose(pipe);
    // A shell ended by a signal has no exit code and gives -1, the same value as a failed popen.
    if (status != nullptr)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool WriteLoopedCopy(const std::string& source, int loops, const std::string& format, const std::string& to)
{
    int status = -1;
    // Both paths stand in single quotes and must not contain one. -nostdin keeps ffmpeg from
    // reading the test's input, and -y lets it overwrite an existing target without asking.
    RunCommand("ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(loops) + " -i '" + source +
                   "' -map 0 -c copy -f " + format + " '" + to + "'",
               &status);
    return status == 0;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes unchanged; a file that cannot be opened gives an empty vector,
    // just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<ProbePacket> ReadProbePackets(const std::string& streamPath)
{
    std::vector<ProbePacket> packets;
    for (const auto& row : ReadCsv(streamPath + ".packets.csv"))
    {
        ProbePacket p;
        p.stream_index = static_cast<int>(ToInt(Field(row, 0), 0));
        // Columns are taken by position, so their order in the file matters. INT64_MIN marks an
        // absent time or position because 0 is a valid one.
        p.pts = ToInt(Field(row, 1), INT64_MIN);
        p.dts = ToInt(Field(row, 2), INT64_MIN);
        p.pos = ToInt(Field(row, 3), INT64_MIN);
        p.size = ToInt(Field(row, 4), 0);
        p.flags = Field(row, 5);
        packets.push_back(p);
    }
    return packets;
}

std::vector<ProbeStream> ReadProbeStreams(const std::string& streamPath)
{
    std::vector<ProbeStream> streams;
    for (const auto& row : ReadCsv(streamPath + ".streams.csv"))
    {
        ProbeStream s;
        s.index = static_cast<int>(ToInt(Field(row, 0), 0));
        s.codec_name = Field(row, 1);
        s.profile = Field(row, 2);
        s.id = Field(row, 3);
        s.sample_rate = static_cast<int>(ToInt(Field(row, 4), 0));
        s.channels = static_cast<int>(ToInt(Field(row, 5), 0));
        s.width = static_cast<int>(ToInt(Field(row, 6), 0));
        s.height = static_cast<int>(ToInt(Field(row, 7), 0));
        s.r_frame_rate = Field(row, 8);
        streams.push_back(s);
    }
    return streams;
}

std::vector<std::string> ReadManifest()
{
    std::vector<std::string> names;
    std::ifstream in(StreamsDir() + "/manifest.txt");
    std::string line;
    // Blank lines are skipped, and a missing manifest gives an empty list.
    while (std::getline(in, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}
} // namespace kolbrin_test
