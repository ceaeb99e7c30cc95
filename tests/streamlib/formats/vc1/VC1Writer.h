// A writer of VC-1 advanced-profile elementary streams for the tests: sequence layers, entry points and frame and
// field picture headers, each field written with the library's bit writer in the syntax of SMPTE 421M, with a
// few bytes of slice data behind each picture. It also writes the simple/main-profile sequence layer that no
// start-code stream may carry.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Types.h"
#include "streamlib/BitstreamWriter.h"

namespace vc1_test
{
using Bytes = std::vector<BYTE>;

// Fields most significant bit first, after a start code; the unit ends with the stop bit and zeros to the byte.
class Unit
{
public:
    explicit Unit(BYTE code)
    {
        m_Writer.Init(m_Buffer, sizeof(m_Buffer));
        m_Writer.WriteBits(0x000001, 24);
        m_Writer.WriteBits(code, 8);
    }
    Unit& Put(std::uint64_t value, int count)
    {
        m_Writer.WriteBits(value, static_cast<BYTE>(count));
        return *this;
    }
    Bytes Done(const Bytes& tail = {})
    {
        m_Writer.WriteBits(1, 1); // SMPTE 421M E.5: the trailing bits start with a 1
        Bytes out(m_Buffer, m_Buffer + m_Writer.GetSize());
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    }
    bool Overflowed() const { return m_Writer.HasOverflowed(); }

private:
    BYTE m_Buffer[512] = {};
    SPL::BitstreamWriter m_Writer;
};

struct SequenceLayer
{
    std::uint32_t profile = 3, level = 2, colordiff = 1, frmrtq = 7, bitrtq = 31, postproc = 0;
    std::uint32_t maxCodedWidth = 159, maxCodedHeight = 119; // 320 x 240
    std::uint32_t pulldown = 0, interlace = 0, tfcntrflag = 0, finterpflag = 0, psf = 0;
    std::uint32_t displayExt = 1, dispHoriz = 319, dispVert = 239;
    std::uint32_t aspectFlag = 1, aspect = 1, aspectHoriz = 0, aspectVert = 0;
    std::uint32_t framerateFlag = 1, framerateInd = 0, frameRateNr = 2, frameRateDr = 1, frameRateExp = 0;
    std::uint32_t colorFlag = 1, colorPrim = 1, transferChar = 1, matrixCoef = 1;
    std::uint32_t hrdFlag = 0, hrdBuckets = 0, bitRateExp = 3, bufferSizeExp = 5;

    Bytes Build() const
    {
        Unit u(0x0F);
        u.Put(profile, 2);
        if (profile != 3)
        {
            // SMPTE 421M Annex J, STRUCT_C after the two profile bits.
            u.Put(0, 2).Put(frmrtq, 3).Put(bitrtq, 5).Put(1, 1).Put(0, 1).Put(0, 1).Put(1, 1).Put(1, 1).Put(0, 1);
            u.Put(1, 2).Put(1, 1).Put(0, 1).Put(1, 1).Put(0, 1).Put(1, 1).Put(2, 3).Put(1, 2).Put(0, 1).Put(1, 1);
            return u.Done();
        }
        u.Put(level, 3).Put(colordiff, 2).Put(frmrtq, 3).Put(bitrtq, 5).Put(postproc, 1);
        u.Put(maxCodedWidth, 12).Put(maxCodedHeight, 12);
        u.Put(pulldown, 1).Put(interlace, 1).Put(tfcntrflag, 1).Put(finterpflag, 1).Put(1, 1).Put(psf, 1);
        u.Put(displayExt, 1);
        if (displayExt)
        {
            u.Put(dispHoriz, 14).Put(dispVert, 14).Put(aspectFlag, 1);
            if (aspectFlag)
            {
                u.Put(aspect, 4);
                if (aspect == 15)
                    u.Put(aspectHoriz, 8).Put(aspectVert, 8);
            }
            u.Put(framerateFlag, 1);
            if (framerateFlag)
            {
                u.Put(framerateInd, 1);
                if (framerateInd)
                    u.Put(frameRateExp, 16);
                else
                    u.Put(frameRateNr, 8).Put(frameRateDr, 4);
            }
            u.Put(colorFlag, 1);
            if (colorFlag)
                u.Put(colorPrim, 8).Put(transferChar, 8).Put(matrixCoef, 8);
        }
        u.Put(hrdFlag, 1);
        if (hrdFlag)
        {
            u.Put(hrdBuckets, 5).Put(bitRateExp, 4).Put(bufferSizeExp, 4);
            for (std::uint32_t i = 0; i < hrdBuckets; ++i)
                u.Put(0x1234 + i, 16).Put(0x4321 + i, 16);
        }
        return u.Done();
    }
};

struct EntryPoint
{
    std::uint32_t brokenLink = 0, closedEntry = 1, panscan = 0, refdist = 1, loopfilter = 1, fastuvmc = 0;
    std::uint32_t extendedMv = 1, dquant = 1, vstransform = 1, overlap = 1, quantizer = 1;
    std::uint32_t codedSizeFlag = 0, codedWidth = 159, codedHeight = 119, extendedDmv = 1;
    std::uint32_t rangeMapYFlag = 0, rangeMapY = 5, rangeMapUVFlag = 0, rangeMapUV = 3;

    // The sequence layer tells how many HRD_FULL bytes there are.
    Bytes Build(const SequenceLayer& seq) const
    {
        Unit u(0x0E);
        u.Put(brokenLink, 1).Put(closedEntry, 1).Put(panscan, 1).Put(refdist, 1).Put(loopfilter, 1);
        u.Put(fastuvmc, 1).Put(extendedMv, 1).Put(dquant, 2).Put(vstransform, 1).Put(overlap, 1).Put(quantizer, 2);
        for (std::uint32_t i = 0; seq.hrdFlag && i < seq.hrdBuckets; ++i)
            u.Put(0x80 + i, 8);
        u.Put(codedSizeFlag, 1);
        if (codedSizeFlag)
            u.Put(codedWidth, 12).Put(codedHeight, 12);
        if (extendedMv)
            u.Put(extendedDmv, 1);
        u.Put(rangeMapYFlag, 1);
        if (rangeMapYFlag)
            u.Put(rangeMapY, 3);
        u.Put(rangeMapUVFlag, 1);
        if (rangeMapUVFlag)
            u.Put(rangeMapUV, 3);
        return u.Done();
    }
};

// Slice data of no meaning, free of start codes.
inline Bytes SliceData(BYTE seed)
{
    Bytes out;
    for (int i = 0; i < 24; ++i)
        out.push_back(static_cast<BYTE>(0x41 + (seed * 7 + i * 13) % 180));
    return out;
}

// Picture types as the library numbers them: 1 I, 2 P, 3 B, 4 BI, 5 skipped.
struct Picture
{
    std::uint32_t fcm = 0;    // 0 progressive, 2 frame interlace, 3 field interlace
    std::uint32_t type = 1;   // of a frame picture
    std::uint32_t fptype = 0; // of a field picture: the types of both fields
    std::uint32_t tfcntr = 0x5A, tff = 1, rff = 0, rptfrm = 2;
    BYTE seed = 1;

    Bytes Build(const SequenceLayer& seq) const
    {
        Unit u(0x0D);
        if (seq.interlace)
        {
            if (fcm == 0)
                u.Put(0, 1);
            else
                u.Put(fcm == 2 ? 2 : 3, 2);
        }
        if (fcm == 3)
            u.Put(fptype, 3);
        else
        {
            // SMPTE 421M table 35: PTYPE.
            switch (type)
            {
            case 2:
                u.Put(0, 1);
                break;
            case 3:
                u.Put(2, 2);
                break;
            case 1:
                u.Put(6, 3);
                break;
            case 4:
                u.Put(14, 4);
                break;
            default:
                u.Put(15, 4);
                break;
            }
        }
        if (seq.tfcntrflag)
            u.Put(tfcntr, 8);
        if (seq.pulldown)
        {
            if (seq.interlace && !seq.psf)
                u.Put(tff, 1).Put(rff, 1);
            else
                u.Put(rptfrm, 2);
        }
        // Some of the header that follows (RNDCTRL, UVSAMP, PQINDEX ...), then the slice data.
        u.Put(0x2A5, 10);
        Bytes out = u.Done(SliceData(seed));
        if (fcm == 3)
        {
            // The second field starts at its own start code.
            Unit second(0x0C);
            second.Put(0x155, 9);
            const Bytes field = second.Done(SliceData(static_cast<BYTE>(seed + 100)));
            out.insert(out.end(), field.begin(), field.end());
        }
        return out;
    }
};

// SMPTE 421M E.2: the end of sequence, with stuffing so that the last picture clears the parsers' minimum tail.
inline Bytes EndOfSequence()
{
    return {0, 0, 1, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Whether any 00 00 0x with x up to 3 stands in a unit after its start code, other than the start code of a
// second field: SMPTE 421M E.5 would escape it, and the header records read no escapes.
inline bool NeedsEscape(const Bytes& unit)
{
    for (size_t i = 1; i + 2 < unit.size(); ++i)
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] <= 3 &&
            !(unit[i + 2] == 1 && i + 3 < unit.size() && unit[i + 3] == 0x0C))
            return true;
    return false;
}
// A stream and what was written into it, unit by unit, for comparison with what is read back.
struct Stream
{
    struct Written
    {
        std::size_t pos;
        char kind; // 'S' sequence layer, 'E' entry point, 'P' picture
        SequenceLayer seq;
        EntryPoint entry;
        Picture picture;
    };
    Bytes bytes;
    std::vector<Written> units;

    void Add(const SequenceLayer& s) { Append('S', s.Build(), s, {}, {}); }
    void Add(const EntryPoint& e, const SequenceLayer& s) { Append('E', e.Build(s), s, e, {}); }
    void Add(const Picture& p, const SequenceLayer& s) { Append('P', p.Build(s), s, {}, p); }
    void End()
    {
        const Bytes end = EndOfSequence();
        bytes.insert(bytes.end(), end.begin(), end.end());
    }
    // Whether some unit holds bytes that SMPTE 421M E.5 would escape.
    bool escapes = false;

private:
    void Append(char kind, const Bytes& unit, const SequenceLayer& s, const EntryPoint& e, const Picture& p)
    {
        escapes = escapes || NeedsEscape(unit);
        units.push_back({bytes.size(), kind, s, e, p});
        bytes.insert(bytes.end(), unit.begin(), unit.end());
    }
};

// 320x240 progressive at 25 fps with pull-down (RPTFRM) and frame counters: two entry points, each followed by
// I, P, B, BI and skipped pictures, and the sequence layer once more before the second.
inline Stream ProgressiveStream()
{
    SequenceLayer seq;
    seq.pulldown = 1;
    seq.tfcntrflag = 1;
    EntryPoint entry;
    Stream s;
    for (std::uint32_t gop = 0; gop < 2; ++gop)
    {
        s.Add(seq);
        entry.brokenLink = gop;
        entry.closedEntry = 1 - gop;
        s.Add(entry, seq);
        const std::uint32_t types[] = {1, 2, 3, 3, 2, 4, 5, 2};
        for (std::uint32_t i = 0; i < 8; ++i)
        {
            Picture p;
            p.type = types[i];
            p.tfcntr = gop * 8 + i;
            p.rptfrm = (i + gop) % 4;
            p.seed = static_cast<BYTE>(gop * 8 + i);
            s.Add(p, seq);
        }
    }
    s.End();
    return s;
}

// 720x576 interlaced at 30 fps (FRAMERATEIND), an aspect ratio of its own, two leaky buckets, the coded size and
// a chroma range map in the entry point: frame-interlaced and field pictures with every field type pair, with TFF
// and RFF.
inline Stream InterlacedStream()
{
    SequenceLayer seq;
    seq.interlace = 1;
    seq.pulldown = 1;
    seq.maxCodedWidth = 359;
    seq.maxCodedHeight = 287;
    seq.dispHoriz = 719;
    seq.dispVert = 575;
    seq.aspect = 15;
    seq.aspectHoriz = 16;
    seq.aspectVert = 15;
    seq.framerateInd = 1;
    seq.frameRateExp = 959; // (959 + 1) / 32 = 30 fps
    seq.hrdFlag = 1;
    seq.hrdBuckets = 2;
    EntryPoint entry;
    entry.codedSizeFlag = 1;
    entry.codedWidth = 359;
    entry.codedHeight = 287;
    entry.rangeMapUVFlag = 1;
    Stream s;
    s.Add(seq);
    s.Add(entry, seq);
    for (std::uint32_t i = 0; i < 16; ++i)
    {
        Picture p;
        p.fcm = i % 2 != 0 ? 3 : 2;
        p.type = 1 + i / 2 % 5;
        p.fptype = i / 2 % 8;
        p.tff = i & 1;
        p.rff = (i >> 1) & 1;
        p.seed = static_cast<BYTE>(i);
        s.Add(p, seq);
    }
    s.End();
    return s;
}

// A main-profile sequence layer with an entry point and pictures after it, as no start-code stream may have.
inline Stream MainProfileStream()
{
    SequenceLayer seq;
    seq.profile = 1;
    SequenceLayer advanced; // what the units after it are written with
    Stream s;
    s.Add(seq);
    s.Add(EntryPoint(), advanced);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        Picture p;
        p.type = i == 0 ? 1 : 2;
        s.Add(p, advanced);
    }
    s.End();
    return s;
}
} // namespace vc1_test
