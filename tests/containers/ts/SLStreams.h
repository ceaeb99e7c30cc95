// Both variants of the generated SL transport stream (90000 and 1000 ticks per second), made once per test
// program from the generated H.264 and ADTS streams.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ts/SLStreamGenerator.h"
#include "support/TestStreams.h"

namespace kolbrin_test::ts
{
// None when a source stream is missing.
inline const std::vector<SLStream>* GeneratedSLStreams()
{
    static std::vector<SLStream> streams;
    if (streams.empty())
    {
        const std::string h264 = StreamPath("h264_baseline.h264");
        const std::string aac = StreamPath("aac_lc_48k_stereo.aac");
        if (h264.empty() || aac.empty())
            return nullptr;
        for (UINT32 resolution : {90000u, 1000u})
            streams.push_back(MakeSLStream(ReadFile(h264), ReadFile(aac), resolution));
    }
    return &streams;
}
} // namespace kolbrin_test::ts

#define SL_STREAMS_OR_SKIP(var)                                                                                        \
    const std::vector<kolbrin_test::ts::SLStream>* var = kolbrin_test::ts::GeneratedSLStreams();                       \
    if (var == nullptr)                                                                                                \
    {                                                                                                                  \
        if (::kolbrin_test::RequireStreams())                                                                          \
            FAIL() << "generated H.264 or ADTS stream missing";                                                        \
        GTEST_SKIP() << "generated H.264 or ADTS stream missing";                                                      \
    }
