#include "streamlib/formats/mpa/AESHdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_AES
{
namespace
{
// Indexed by version, then by sampling_frequency; the reserved version has no rates.
const INT32 kSamplingRates[4][3] = {
    {11025, 12000, 8000}, // MPEG-2.5
    {0, 0, 0},
    {22050, 24000, 16000}, // ISO/IEC 13818-3 Table 2
    {44100, 48000, 32000}, // ISO/IEC 11172-3 2.4.2.3
};

// kbit/s by bitrate_index; index 0 (free format) and 15 have none. ISO/IEC 11172-3 2.4.2.3.
const UINT16 kBitratesMPEG1[3][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}, // Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},    // Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},     // Layer III
};
// ISO/IEC 13818-3 Table 2, also for MPEG-2.5.
const UINT16 kBitratesMPEG2LayerI[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
const UINT16 kBitratesMPEG2LayerII_III[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
} // namespace

void AESHdr::Reset()
{
    BaseHeaderSimple::Reset();
    version = layer = mode = 0;
    mode_extension = protection_bit = padding_bit = copyright = original_home = emphasis = 0;
    bitrate_index = sampling_frequency = 0;
    m_dwBitrate = 0;
    m_nSamplingRate = 0;
    m_dwFrameSize = 0;
    m_rtFrameDuration = 0;
}

bool AESHdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    // Eleven sync bits, not the twelve of ISO/IEC 11172-3, so that MPEG-2.5 is admitted.
    if (data == nullptr || size < kHeaderBytes || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, kHeaderBytes);
    br.SkipBits(11);
    version = br.ReadBits(2);
    layer = br.ReadBits(2);
    protection_bit = static_cast<BYTE>(br.ReadBit());
    if (version == 1 || layer == 0)
        return false;
    bitrate_index = static_cast<BYTE>(br.ReadBits(4));
    sampling_frequency = static_cast<BYTE>(br.ReadBits(2));
    if (sampling_frequency == 3)
        return false;
    padding_bit = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(1); // private_bit
    mode = br.ReadBits(2);
    mode_extension = static_cast<BYTE>(br.ReadBits(2));
    copyright = static_cast<BYTE>(br.ReadBit());
    original_home = static_cast<BYTE>(br.ReadBit());
    emphasis = static_cast<BYTE>(br.ReadBits(2));

    m_nSamplingRate = kSamplingRates[version][sampling_frequency];
    UINT32 kbps;
    if (version == kVersionMPEG1)
        kbps = kBitratesMPEG1[kLayerI - layer][bitrate_index];
    else
        kbps = layer == kLayerI ? kBitratesMPEG2LayerI[bitrate_index] : kBitratesMPEG2LayerII_III[bitrate_index];
    m_dwBitrate = kbps * 1000;
    if (m_dwBitrate == 0 || m_nSamplingRate == 0)
        return false;

    const UINT32 rate = static_cast<UINT32>(m_nSamplingRate);
    UINT32 samples;
    if (layer == kLayerI)
    {
        // ISO/IEC 11172-3 2.4.3.1: Layer I counts in slots of four bytes.
        UINT32 slots = m_dwBitrate * 12 / rate;
        if (slots != 0)
            slots += padding_bit;
        m_dwFrameSize = slots * 4;
        samples = 384;
    }
    else
    {
        UINT32 n = m_dwBitrate * 144 / rate;
        // ISO/IEC 13818-3 2.4.3.1: a Layer III frame at the lower rates holds 576 samples, half the bytes.
        if (layer == kLayerIII && version != kVersionMPEG1)
            n >>= 1;
        if (n != 0)
            n += padding_bit;
        m_dwFrameSize = n;
        samples = (layer == kLayerIII && rate <= 24000) ? 576 : 1152;
    }
    if (m_dwFrameSize == 0)
        return false;
    m_rtFrameDuration = static_cast<LONGLONG>(samples) * 10000000 / static_cast<LONGLONG>(rate);
    m_bValid = 1;
    return true;
}

bool AESHdr::IsDifferent(const AESHdr& other) const
{
    if (!IsValid() || !other.IsValid())
        return true;
    return copyright != other.copyright || original_home != other.original_home ||
           sampling_frequency != other.sampling_frequency || protection_bit != other.protection_bit ||
           layer != other.layer;
}
} // namespace SPL_AES
