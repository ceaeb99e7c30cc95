/*
 * Checks the dump tool's "startcode" output against the bytes of a sample stream: each reported
 * unit must begin with 00 00 01 and the code the dump names, and its size must reach to the next
 * unit. The second test checks the exit status of refused calls.
 */
#include <gtest/gtest.h>

#include "DumpCheck.h"
#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
namespace
{
const std::string kSample = SourceDir() + "/tests/data/sample.m2v";

TEST(DumpStartCode, UnitsSizesAndCodesMatchTheFile)
{
    const std::vector<std::uint8_t> file = ReadFile(kSample);
    const std::vector<Json> lines = ParseLines(RunDump({"startcode", kSample}));
    ASSERT_FALSE(lines.empty());
    long long expectedPos = 0;
    int pictures = 0, sequences = 0;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Json& u = lines[i];
        const long long pos = u["pos"].Int();
        ASSERT_GE(pos, expectedPos);
        ASSERT_LE(pos + 4, static_cast<long long>(file.size()));
        const size_t at = static_cast<size_t>(pos);
        EXPECT_EQ(file[at], 0);
        EXPECT_EQ(file[at + 1], 0);
        EXPECT_EQ(file[at + 2], 1);
        char code[8];
        std::snprintf(code, sizeof(code), "0x%02X", file[at + 3]);
        EXPECT_EQ(u["unit"].str, code);
        // The last unit runs to the end of the file. As the first starts at 0, the sizes together
        // cover the whole file.
        const long long next = i + 1 < lines.size() ? lines[i + 1]["pos"].Int() : static_cast<long long>(file.size());
        EXPECT_EQ(u["size"].Int(), next - pos);
        // Positions must rise strictly, so no start code is listed twice.
        expectedPos = pos + 1;
        pictures += u["unit"].str == "0x00";
        sequences += u["unit"].str == "0xB3";
    }
    EXPECT_EQ(lines.front()["pos"].Int(), 0);
    EXPECT_EQ(pictures, 50); // ffprobe counts 50 frames in the sample
    EXPECT_GE(sequences, 1);
}

TEST(DumpStartCode, RefusesUnknownFormatsAndMissingFiles)
{
    int status = 0;
    RunDump({"no-such-format", kSample}, &status);
    // 2 is for an unknown format name, 1 for a file that does not exist.
    EXPECT_EQ(status, 2);
    RunDump({"startcode", "/no/such/file"}, &status);
    EXPECT_EQ(status, 1);
}
} // namespace
} // namespace kolbrin_test
