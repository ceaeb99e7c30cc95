#include "streamlib/formats/ac3/AC3Hdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_AC3
{
namespace
{
// A/52 Table 5.18: per frmsizecod the nominal bit rate in kbit/s and the syncframe size in 16-bit words at
// 48, 44.1 and 32 kHz (the order of fscod).
struct FrameSizeRow
{
    UINT16 kbps;
    UINT16 words[3];
};
const FrameSizeRow kFrameSizes[38] = {
    {32, {64, 69, 96}},        {32, {64, 70, 96}},        {40, {80, 87, 120}},       {40, {80, 88, 120}},
    {48, {96, 104, 144}},      {48, {96, 105, 144}},      {56, {112, 121, 168}},     {56, {112, 122, 168}},
    {64, {128, 139, 192}},     {64, {128, 140, 192}},     {80, {160, 174, 240}},     {80, {160, 175, 240}},
    {96, {192, 208, 288}},     {96, {192, 209, 288}},     {112, {224, 243, 336}},    {112, {224, 244, 336}},
    {128, {256, 278, 384}},    {128, {256, 279, 384}},    {160, {320, 348, 480}},    {160, {320, 349, 480}},
    {192, {384, 417, 576}},    {192, {384, 418, 576}},    {224, {448, 487, 672}},    {224, {448, 488, 672}},
    {256, {512, 557, 768}},    {256, {512, 558, 768}},    {320, {640, 696, 960}},    {320, {640, 697, 960}},
    {384, {768, 835, 1152}},   {384, {768, 836, 1152}},   {448, {896, 975, 1344}},   {448, {896, 976, 1344}},
    {512, {1024, 1114, 1536}}, {512, {1024, 1115, 1536}}, {576, {1152, 1253, 1728}}, {576, {1152, 1254, 1728}},
    {640, {1280, 1393, 1920}}, {640, {1280, 1394, 1920}},
};
const UINT16 kSamplingRates[3] = {48000, 44100, 32000};
// A/52 E.2.3.1.8: fscod2, the reduced rates of fscod 3.
const UINT16 kReducedSamplingRates[3] = {24000, 22050, 16000};
// A/52 E.2.3.1.7: numblkscod.
const UINT32 kBlocks[4] = {1, 2, 3, 6};
// A/52 Table 5.8: full-bandwidth channels by acmod; 0 is the dual mono 1+1.
const BYTE kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
const UINT32 kSamplesPerBlock = 256;
const LONGLONG kUnitsPerSecond = 10000000;
} // namespace

void AC3Hdr::Reset()
{
    BaseHeaderSimple::Reset();
    m_bStandardByteOrder = 0;
    crc1 = 0;
    fscod = frmsizecod = 0;
    m_wSamplingRate = 0;
    m_byChannels = 0;
    m_wFrameSize = 0;
    m_dwBitrate = 0;
    m_rtFrameDuration = 0;
    m_byBlocks = 0;
    bsid = bsmod = acmod = cmixlev = surmixlev = dsurmod = lfeon = dialnorm = 0;
    compre = compr = langcode = langcod = 0;
    m_bEAC3 = strmtyp = substreamid = eac3_fscod = 0;
}

bool AC3Hdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (data == nullptr || size < 2)
        return false;
    BYTE standard;
    if (data[0] == 0x0B && data[1] == 0x77)
        standard = 1;
    else if (data[0] == 0x77 && data[1] == 0x0B)
        standard = 0;
    else
        return false;

    // The header bytes in the standard order. A swapped frame is read from a copy with every pair exchanged, so
    // that every field comes from the same position in both orders; an odd last byte of a swapped frame is half
    // a pair and is not used.
    BYTE swapped[kMaxHeaderBytes];
    const BYTE* p = data;
    UINT32 available = size < kMaxHeaderBytes ? size : kMaxHeaderBytes;
    if (standard == 0)
    {
        available &= ~1u;
        for (UINT32 i = 0; i < available; i += 2)
        {
            swapped[i] = data[i + 1];
            swapped[i + 1] = data[i];
        }
        p = swapped;
    }
    // bsid sits at the same place in both syntaxes: behind crc1, fscod and frmsizecod of AC-3, and behind
    // strmtyp to lfeon of E-AC-3.
    if (available < 6)
        return false;
    const BYTE id = static_cast<BYTE>(p[5] >> 3);
    if (id > 16)
        return false;

    SPL::BitstreamReader br;
    br.Init(p, available);
    br.SkipBits(16);
    UINT32 blocks;
    if (id >= 11)
    {
        // A/52 E.2.2.2: syncinfo is the sync word alone; bsi begins with strmtyp.
        strmtyp = static_cast<BYTE>(br.ReadBits(2));
        substreamid = static_cast<BYTE>(br.ReadBits(3));
        const UINT32 frmsiz = br.ReadBits(11);
        const UINT32 frameSize = (frmsiz + 1) * 2;
        if (frameSize < 7)
            return false;
        eac3_fscod = static_cast<BYTE>(br.ReadBits(2));
        UINT32 rate;
        if (eac3_fscod == 3)
        {
            const UINT32 fscod2 = br.ReadBits(2);
            if (fscod2 == 3)
                return false;
            rate = kReducedSamplingRates[fscod2];
            blocks = 6;
        }
        else
        {
            blocks = kBlocks[br.ReadBits(2)];
            rate = kSamplingRates[eac3_fscod];
        }
        acmod = static_cast<BYTE>(br.ReadBits(3));
        lfeon = static_cast<BYTE>(br.ReadBits(1));
        m_wFrameSize = static_cast<WORD>(frameSize);
        m_wSamplingRate = static_cast<WORD>(rate);
        m_dwBitrate = static_cast<UINT32>(static_cast<INT32>(rate * frameSize * 8) /
                                          static_cast<INT32>(blocks * kSamplesPerBlock));
        m_bEAC3 = 1;
    }
    else
    {
        crc1 = static_cast<WORD>(br.ReadBits(16));
        fscod = static_cast<BYTE>(br.ReadBits(2));
        frmsizecod = static_cast<BYTE>(br.ReadBits(6));
        if (fscod == 3 || frmsizecod >= 38)
            return false;
        m_wSamplingRate = kSamplingRates[fscod];
        m_wFrameSize = static_cast<WORD>(kFrameSizes[frmsizecod].words[fscod] * 2);
        m_dwBitrate = kFrameSizes[frmsizecod].kbps * 1000u;
        blocks = 6;
        if (m_wFrameSize == 0)
            return false;
        // A/52 5.3.2, up to langcod; nothing behind it is needed.
        br.SkipBits(5); // bsid
        bsmod = static_cast<BYTE>(br.ReadBits(3));
        acmod = static_cast<BYTE>(br.ReadBits(3));
        if ((acmod & 1) != 0 && acmod != 1)
            cmixlev = static_cast<BYTE>(br.ReadBits(2));
        if ((acmod & 4) != 0)
            surmixlev = static_cast<BYTE>(br.ReadBits(2));
        if (acmod == 2)
            dsurmod = static_cast<BYTE>(br.ReadBits(2));
        lfeon = static_cast<BYTE>(br.ReadBit());
        dialnorm = static_cast<BYTE>(br.ReadBits(5));
        compre = static_cast<BYTE>(br.ReadBit());
        if (compre != 0)
            compr = static_cast<BYTE>(br.ReadBits(8));
        langcode = static_cast<BYTE>(br.ReadBit());
        if (langcode != 0)
            langcod = static_cast<BYTE>(br.ReadBits(8));
    }
    // Fields past the bytes given are not the frame's.
    if (br.GetBitsLeft() < 0)
        return false;
    bsid = id;
    m_bStandardByteOrder = standard;
    m_byChannels = static_cast<BYTE>(kChannels[acmod] + lfeon);
    m_byBlocks = static_cast<BYTE>(blocks);
    m_rtFrameDuration =
        static_cast<LONGLONG>(blocks * kSamplesPerBlock) * kUnitsPerSecond / static_cast<LONGLONG>(m_wSamplingRate);
    m_bValid = 1;
    return true;
}

bool AC3Hdr::IsDifferent(const AC3Hdr& other) const
{
    if (!IsValid() || !other.IsValid())
        return true;
    if (m_wSamplingRate != other.m_wSamplingRate)
        return true;
    if (m_wFrameSize == other.m_wFrameSize)
        return false;
    return !(m_bEAC3 == 0 && other.m_bEAC3 == 0 && fscod == 1 && other.fscod == 1 &&
             (frmsizecod ^ other.frmsizecod) == 1);
}
} // namespace SPL_AC3
