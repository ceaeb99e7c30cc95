// Generated streams changed into the variants some tests need.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Types.h"

namespace kolbrin_test
{
// Every 188-byte transport packet followed by 16 bytes of 0xFF, as a 204-byte stream carries its check bytes.
inline std::vector<BYTE> TransportTo204(const std::vector<BYTE>& ts)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i + 188 <= ts.size(); i += 188)
    {
        out.insert(out.end(), ts.begin() + static_cast<long>(i), ts.begin() + static_cast<long>(i + 188));
        out.insert(out.end(), 16, 0xFF);
    }
    return out;
}

// An HEVC byte stream without its VPS, SPS and PPS NAL units (ITU-T H.265 7.4.2.2: nal_unit_type 32 to 34).
inline std::vector<BYTE> WithoutHevcParameterSets(const std::vector<BYTE>& hevc)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < hevc.size(); ++i)
        if (hevc[i] == 0 && hevc[i + 1] == 0 && hevc[i + 2] == 1)
            starts.push_back(i);
    std::vector<BYTE> out;
    for (size_t k = 0; k < starts.size(); ++k)
    {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : hevc.size();
        const int type = (hevc[starts[k] + 3] >> 1) & 0x3F;
        if (type < 32 || type > 34)
            out.insert(out.end(), hevc.begin() + static_cast<long>(starts[k]), hevc.begin() + static_cast<long>(end));
    }
    return out;
}
} // namespace kolbrin_test
