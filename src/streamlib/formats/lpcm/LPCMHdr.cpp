#include "streamlib/formats/lpcm/LPCMHdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_LPCM
{
bool LPCMHdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < HEADER_SIZE)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, HEADER_SIZE);
    number_of_frame_headers = static_cast<BYTE>(br.ReadBits(8));
    first_access_unit_pointer = static_cast<WORD>(br.ReadBits(16));
    audio_emphasis_flag = static_cast<BYTE>(br.ReadBits(1));
    audio_mute_flag = static_cast<BYTE>(br.ReadBits(1));
    const UINT32 reserved = br.ReadBits(1);
    audio_frame_number = static_cast<BYTE>(br.ReadBits(5));
    quantization_word_length = static_cast<BYTE>(br.ReadBits(2));
    audio_sampling_frequency = static_cast<BYTE>(br.ReadBits(2));
    br.SkipBits(1);
    number_of_audio_channels = static_cast<BYTE>(br.ReadBits(3));
    dynamic_range_control = static_cast<BYTE>(br.ReadBits(8));
    if (reserved != 0 || quantization_word_length == 3 || audio_sampling_frequency > 1)
        return false;
    m_bChannels = static_cast<BYTE>(number_of_audio_channels + 1);
    m_dwSamplingRate = audio_sampling_frequency == 0 ? 48000 : 96000;
    m_dwBitsPerSample = 16 + 4u * quantization_word_length;
    m_dwDuration = number_of_frame_headers * FRAME_DURATION;
    m_bValid = 1;
    return true;
}

bool LPCMHdr::IsPlausible() const
{
    if (!IsValid())
        return false;
    // DVD-Video caps LPCM at 6.144 Mbit/s: at 96 kHz that leaves 4 channels of 16 bits or 3 of 20 at most.
    if (m_dwSamplingRate == 96000)
    {
        if (m_bChannels > 4 || (m_bChannels == 4 && m_dwBitsPerSample != 16) ||
            (m_bChannels == 3 && m_dwBitsPerSample > 20))
            return false;
    }
    // A pack carries at most 2010 bytes (16080 bits) of samples, in pairs of sample groups (one sample of every
    // channel); the first access unit starts within them, behind the 4 pointer bytes counted from.
    const UINT32 groupBits = m_bChannels * m_dwBitsPerSample;
    const UINT32 groups = (16080 / groupBits) & ~1u;
    return first_access_unit_pointer >= 4 && first_access_unit_pointer < groups * groupBits / 8;
}

bool LPCMHdr::IsSameFormat(const LPCMHdr& other) const
{
    return IsValid() && other.IsValid() && m_bChannels == other.m_bChannels &&
           m_dwSamplingRate == other.m_dwSamplingRate && m_dwBitsPerSample == other.m_dwBitsPerSample;
}
} // namespace SPL_LPCM
