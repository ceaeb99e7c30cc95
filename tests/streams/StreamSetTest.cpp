#include <gtest/gtest.h>

#include "support/TestStreams.h"

namespace kolbrin_test
{
// Every stream the script made was opened by ffprobe: it has its packet list and stream list beside it.
TEST(StreamSet, FfprobeReadEveryGeneratedFile)
{
    const std::vector<std::string> names = ReadManifest();
    if (names.empty())
    {
        if (RequireStreams())
            FAIL() << "no generated streams in " << StreamsDir();
        GTEST_SKIP() << "no generated streams in " << StreamsDir();
    }
    for (const std::string& name : names)
    {
        const std::string path = StreamPath(name);
        ASSERT_FALSE(path.empty()) << name;
        EXPECT_FALSE(ReadProbePackets(path).empty()) << name;
        const std::vector<ProbeStream> streams = ReadProbeStreams(path);
        ASSERT_FALSE(streams.empty()) << name;
        for (const ProbeStream& s : streams)
            EXPECT_FALSE(s.codec_name.empty()) << name << " stream " << s.index;
    }
}
} // namespace kolbrin_test
