// What the dump tests share: the same lines whatever the chunking, and the generated streams a test walks over.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestDump.h"
#include "support/TestStreams.h"

namespace kolbrin_test
{
// The dump with args gives the reference lines under every chunking of Chunkings(), or under every one but the
// in-place ones for a format that refuses them; trace leads each failure's message.
inline void ExpectSameLinesUnderEveryChunking(const std::vector<std::string>& args,
                                              const std::vector<std::string>& reference, const std::string& trace = "",
                                              bool inPlace = true)
{
    for (const auto& chunking : Chunkings())
    {
        if (!inPlace && chunking.front() == "--inplace")
            continue;
        std::vector<std::string> all = args;
        all.insert(all.end(), chunking.begin(), chunking.end());
        EXPECT_EQ(RunDump(all), reference) << trace << chunking.back();
    }
}

// The path of a generated stream, or "" (a failure when every stream must be there).
inline std::string GeneratedStream(const std::string& name)
{
    const std::string path = StreamPath(name);
    if (path.empty() && RequireStreams())
        ADD_FAILURE() << "generated stream missing: " << name;
    return path;
}
} // namespace kolbrin_test
