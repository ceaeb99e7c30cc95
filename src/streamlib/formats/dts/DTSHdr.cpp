#include "streamlib/formats/dts/DTSHdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_DTS
{
namespace
{
// ETSI TS 102 114 Table 5.4, channels by AMODE; the user-defined codes from 16 on count as stereo.
const BYTE kChannels[16] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

// ETSI TS 102 114 Table 5.5 groups the codes in the 32, 44.1 and 48 kHz families; each reports its top rate.
UINT32 FamilyRate(BYTE sfreq)
{
    switch (sfreq)
    {
    case 1:
    case 2:
    case 3:
        return 32000;
    case 6:
    case 7:
    case 8:
        return 44100;
    default:
        return 48000;
    }
}
} // namespace

void DTSHdr::Reset()
{
    BaseHeaderSimple::Reset();
    m_dwChannels = m_dwSamplingRate = m_dwBitsPerSample = 0;
    FTYPE = SHORT = CPF = NBLKS = 0;
    FSIZE = 0;
    AMODE = SFREQ = 0;
}

bool DTSHdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (data == nullptr || size < kHeaderBytes || data[0] != 0x7F || data[1] != 0xFE || data[2] != 0x80 ||
        data[3] != 0x01)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, kHeaderBytes);
    br.SkipBits(32);
    FTYPE = static_cast<BYTE>(br.ReadBit());
    SHORT = static_cast<BYTE>(br.ReadBits(5));
    CPF = static_cast<BYTE>(br.ReadBit());
    NBLKS = static_cast<BYTE>(br.ReadBits(7));
    FSIZE = static_cast<WORD>(br.ReadBits(14));
    AMODE = static_cast<BYTE>(br.ReadBits(6));
    SFREQ = static_cast<BYTE>(br.ReadBits(4));
    m_dwBitsPerSample = 16;
    m_dwChannels = AMODE < 16 ? kChannels[AMODE] : 2;
    m_dwSamplingRate = FamilyRate(SFREQ);
    m_bValid = 1;
    return true;
}

bool DTSHdr::IsDifferent(const DTSHdr& other) const
{
    return !IsValid() || !other.IsValid() || m_dwChannels != other.m_dwChannels ||
           m_dwSamplingRate != other.m_dwSamplingRate || FTYPE != other.FTYPE;
}
} // namespace SPL_DTS
