// AC-3 and E-AC-3 syncframes for tests: a header with the given fields and a payload of zeros.
#pragma once

#include <vector>

#include "streamlib/BitstreamWriter.h"
#include "streamlib/formats/FormatTestSupport.h"

namespace ac3_test
{
using format_test::Append;
using format_test::AppendFrames;

struct Ac3Fields
{
    BYTE fscod = 0;
    BYTE frmsizecod = 0x14; // 192 kbit/s
    BYTE bsid = 8;
    BYTE bsmod = 0;
    BYTE acmod = 2;
    BYTE lfeon = 0;
    BYTE compre = 0;
    BYTE compr = 0;
    BYTE langcode = 0;
    BYTE langcod = 0;
};

struct Eac3Fields
{
    BYTE strmtyp = 0;
    BYTE substreamid = 0;
    UINT32 frmsiz = 383; // 768 bytes
    BYTE fscod = 0;
    BYTE numblkscod = 3; // or fscod2 when fscod is 3
    BYTE acmod = 2;
    BYTE lfeon = 0;
    BYTE bsid = 16;
};

// Words at 48, 44.1 and 32 kHz of the frmsizecod rows the tests use (A/52 Table 5.18).
inline UINT32 Ac3FrameBytes(const Ac3Fields& s)
{
    const UINT32 row = s.frmsizecod / 2;
    static const UINT32 kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
    if (row >= 19 || s.fscod > 2)
        return 64;
    const UINT32 k = kbps[row];
    if (s.fscod == 0)
        return k * 4;
    if (s.fscod == 2)
        return k * 6;
    return 2 * (k * 1000 * 1536 / 44100 / 16 + (s.frmsizecod & 1));
}

inline std::vector<BYTE> Frame(const Ac3Fields& s)
{
    std::vector<BYTE> f(Ac3FrameBytes(s), 0);
    SPL::BitstreamWriter w;
    w.Init(f.data(), static_cast<UINT32>(f.size()));
    w.WriteBits(0x0B77, 16);
    w.WriteBits(0x1234, 16); // crc1
    w.WriteBits(s.fscod, 2);
    w.WriteBits(s.frmsizecod, 6);
    w.WriteBits(s.bsid, 5);
    w.WriteBits(s.bsmod, 3);
    w.WriteBits(s.acmod, 3);
    if ((s.acmod & 1) != 0 && s.acmod != 1)
        w.WriteBits(1, 2); // cmixlev
    if ((s.acmod & 4) != 0)
        w.WriteBits(2, 2); // surmixlev
    if (s.acmod == 2)
        w.WriteBits(0, 2); // dsurmod
    w.WriteBits(s.lfeon, 1);
    w.WriteBits(27, 5); // dialnorm
    w.WriteBits(s.compre, 1);
    if (s.compre != 0)
        w.WriteBits(s.compr, 8);
    w.WriteBits(s.langcode, 1);
    if (s.langcode != 0)
        w.WriteBits(s.langcod, 8);
    return f;
}

inline std::vector<BYTE> Frame(const Eac3Fields& s)
{
    std::vector<BYTE> f((s.frmsiz + 1) * 2, 0);
    SPL::BitstreamWriter w;
    w.Init(f.data(), static_cast<UINT32>(f.size()));
    w.WriteBits(0x0B77, 16);
    w.WriteBits(s.strmtyp, 2);
    w.WriteBits(s.substreamid, 3);
    w.WriteBits(s.frmsiz, 11);
    w.WriteBits(s.fscod, 2);
    w.WriteBits(s.numblkscod, 2);
    w.WriteBits(s.acmod, 3);
    w.WriteBits(s.lfeon, 1);
    w.WriteBits(s.bsid, 5);
    return f;
}

// Every pair of bytes exchanged, as dd conv=swab does.
inline std::vector<BYTE> Swapped(std::vector<BYTE> f)
{
    for (size_t i = 0; i + 1 < f.size(); i += 2)
        std::swap(f[i], f[i + 1]);
    return f;
}
} // namespace ac3_test
