// Scratch files for tests: a private temporary folder, appending to a file, and recognisable byte patterns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace kolbrin_test
{
// A new folder under the system's temporary folder, named after the process and the running test, removed with
// everything in it when this goes.
class TempDir
{
public:
    explicit TempDir(const std::string& tag)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Path = std::filesystem::temp_directory_path() /
                 ("kolbrin-" + tag + "-" + std::to_string(::getpid()) + "-" + (test != nullptr ? test->name() : ""));
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

inline void AppendToFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// n bytes as they would stand from position `from` on in one long pattern, so that pieces of it written or read
// apart can be compared with the whole; neighbouring bytes always differ.
inline std::vector<std::uint8_t> PatternBytes(std::size_t n, std::size_t from = 0)
{
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((from + i) * 13 + 1);
    return bytes;
}
} // namespace kolbrin_test
