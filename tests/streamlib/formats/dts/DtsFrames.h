// DTS core frames for tests: a header with the given fields and a payload of zeros (no 0x7F, so no false sync).
#pragma once

#include <vector>

#include "streamlib/BitstreamWriter.h"
#include "streamlib/formats/FormatTestSupport.h"

namespace dts_test
{
using format_test::Append;
using format_test::AppendFrames;

struct FrameFields
{
    BYTE ftype = 1;
    BYTE shortCount = 31;
    BYTE cpf = 0;
    BYTE nblks = 15;
    UINT32 fsize = 99; // 100 bytes
    BYTE amode = 9;
    BYTE sfreq = 13;
};

inline std::vector<BYTE> Frame(const FrameFields& s)
{
    std::vector<BYTE> f(s.fsize + 1 < 12 ? 12 : s.fsize + 1, 0);
    SPL::BitstreamWriter w;
    w.Init(f.data(), static_cast<UINT32>(f.size()));
    w.WriteBits(0x7FFE8001, 32);
    w.WriteBits(s.ftype, 1);
    w.WriteBits(s.shortCount, 5);
    w.WriteBits(s.cpf, 1);
    w.WriteBits(s.nblks, 7);
    w.WriteBits(s.fsize, 14);
    w.WriteBits(s.amode, 6);
    w.WriteBits(s.sfreq, 4);
    f.resize(s.fsize + 1);
    return f;
}
} // namespace dts_test
