/*
 * Decodes a four-byte header into raw fields and then derives channel count, sampling rate, sample
 * size and payload duration from them. m_bValid is set last, so a refused header may leave fields
 * filled in but is not marked valid.
 */
#include "streamlib/formats/lpcm/LPCMHDMVHdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_LPCM
{
namespace
{
// Coded channels by channel_assignment; 0 and 12 to 15 are reserved.
const BYTE kChannels[16] = {0, 2, 2, 2, 4, 4, 4, 4, 6, 6, 8, 8, 0, 0, 0, 0};
} // namespace

bool LPCMHDMVHdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < HEADER_SIZE)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, HEADER_SIZE);
    audio_data_payload_size = static_cast<WORD>(br.ReadBits(16));
    channel_assignment = static_cast<BYTE>(br.ReadBits(4));
    sampling_frequency = static_cast<BYTE>(br.ReadBits(4));
    bits_per_sample = static_cast<BYTE>(br.ReadBits(2));
    start_flag = static_cast<BYTE>(br.ReadBits(1));
    m_bChannels = kChannels[channel_assignment];
    switch (sampling_frequency)
    {
    case 1:
        m_dwSamplingRate = 48000;
        break;
    case 4:
        m_dwSamplingRate = 96000;
        break;
    case 5:
        m_dwSamplingRate = 192000;
        break;
    default:
        return false;
    }
    if (m_bChannels == 0 || bits_per_sample == 0)
        return false;
    // Codes 1, 2 and 3 give 16, 20 and 24 bits; 0 was refused above.
    m_bBitsPerSample = static_cast<BYTE>(12 + 4 * bits_per_sample);
    // Bytes times 8 bits times 10000000 units of 100 ns, multiplied in 64 bits before dividing.
    // 960 bytes of 16-bit stereo at 48000 Hz give 50000, which is 5 ms.
    m_rtDuration = static_cast<REFERENCE_TIME>(static_cast<UINT64>(audio_data_payload_size) * 80000000u /
                                               m_bBitsPerSample / m_bChannels / m_dwSamplingRate);
    m_bValid = 1;
    return true;
}
} // namespace SPL_LPCM
