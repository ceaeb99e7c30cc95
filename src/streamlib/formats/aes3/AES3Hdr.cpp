/*
 * Unpacks the 32-bit data header, refuses reserved or empty values, and derives channels, sample
 * width and duration from the rest.
 */
#include "streamlib/formats/aes3/AES3Hdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_AES3
{
bool AES3Hdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < HEADER_SIZE)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, HEADER_SIZE);
    audio_packet_size = static_cast<WORD>(br.ReadBits(16));
    number_channels = static_cast<BYTE>(br.ReadBits(2));
    channel_identification = static_cast<BYTE>(br.ReadBits(8));
    bits_per_sample = static_cast<BYTE>(br.ReadBits(2));
    alignment_bits = static_cast<BYTE>(br.ReadBits(4));
    if (audio_packet_size == 0 || alignment_bits != 0 || bits_per_sample == 3)
        return false;
    // Codes 0 to 3 give 2, 4, 6 or 8 channels; codes 0 to 2 give 16, 20 or 24 bits.
    m_bChannels = static_cast<BYTE>(2 + 2 * number_channels);
    m_bBitsPerSample = static_cast<BYTE>(16 + 4 * bits_per_sample);
    // Every sample travels with 4 bits beside its audio bits (SMPTE 302M 5.3), so a channel's sample takes
    // bits + 4 bits of the packet.
    const LONGLONG perChannel = static_cast<LONGLONG>(audio_packet_size) * 10000000LL / m_bChannels;
    // In 100-ns units: 960 bytes in 2 channels of 16 bits give 4800000000 / 48000 / 20 * 8 =
    // 40000, or 4 ms. The product needs 64 bits.
    m_rtDuration = perChannel / SAMPLING_RATE / (m_bBitsPerSample + 4) * 8;
    m_bValid = 1;
    return true;
}

bool AES3Hdr::IsDifferent(const AES3Hdr& other) const
{
    return !IsValid() || !other.IsValid() || number_channels != other.number_channels ||
           bits_per_sample != other.bits_per_sample;
}
} // namespace SPL_AES3
