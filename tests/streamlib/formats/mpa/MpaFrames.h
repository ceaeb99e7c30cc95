// MPEG audio frames for tests: a header with the given fields and a payload of zeros (no 0xFF, so no false sync).
#pragma once

#include <vector>

#include "streamlib/formats/FormatTestSupport.h"
#include "streamlib/formats/mpa/AESHdr.h"

namespace mpa_test
{
using format_test::Append;
using format_test::AppendFrames;

struct FrameFields
{
    BYTE version = 3; // MPEG-1
    BYTE layer = 1;   // Layer III
    BYTE protection = 1;
    BYTE bitrateIndex = 9;
    BYTE samplingFrequency = 0;
    BYTE padding = 0;
    BYTE mode = 1;
    BYTE copyright = 0;
    BYTE original = 1;
};

inline std::vector<BYTE> Header(const FrameFields& s)
{
    return {0xFF, static_cast<BYTE>(0xE0 | s.version << 3 | s.layer << 1 | s.protection),
            static_cast<BYTE>(s.bitrateIndex << 4 | s.samplingFrequency << 2 | s.padding << 1),
            static_cast<BYTE>(s.mode << 6 | s.copyright << 3 | s.original << 2)};
}

// A whole frame, as long as its header says.
inline std::vector<BYTE> Frame(const FrameFields& s)
{
    std::vector<BYTE> f = Header(s);
    SPL_AES::AESHdr h;
    if (h.Read(f.data(), static_cast<UINT32>(f.size())))
        f.resize(h.GetFrameSize(), 0);
    return f;
}
} // namespace mpa_test
