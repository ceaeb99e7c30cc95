/*
 * Decodes the seven header bytes of an ADTS frame and derives the sampling rate, channel count and
 * frame duration from them. Read takes the fields in bit order and sets the valid flag last, so a
 * refused header can leave some fields filled but is not marked valid. Comparison works on the
 * derived values, and SetIndexesFromRate goes the opposite way, from derived values to index
 * fields.
 */
#include "streamlib/formats/aac/AACHdr.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_AAC
{
namespace
{
const UINT32 kAdtsRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
} // namespace

UINT32 AACHdr::RateFromIndex(UINT32 index)
{
    return index < 12 ? kAdtsRates[index] : 96000;
}

void AACHdr::Reset()
{
    *this = AACHdr();
}

bool AACHdr::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (size < HEADER_SIZE || data[0] != 0xFF || (data[1] & 0xF0) != 0xF0)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, HEADER_SIZE);
    br.SkipBits(12);
    ID = br.ReadBits(1);
    layer = static_cast<BYTE>(br.ReadBits(2));
    protection_absent = static_cast<BYTE>(br.ReadBits(1));
    profile = br.ReadBits(2);
    sampling_frequency_index = static_cast<BYTE>(br.ReadBits(4));
    private_bit = static_cast<BYTE>(br.ReadBits(1));
    channel_configuration = static_cast<BYTE>(br.ReadBits(3));
    original_copy = static_cast<BYTE>(br.ReadBits(1));
    home = static_cast<BYTE>(br.ReadBits(1));
    copyright_identification_bit = static_cast<BYTE>(br.ReadBits(1));
    copyright_identification_start = static_cast<BYTE>(br.ReadBits(1));
    aac_frame_length = static_cast<WORD>(br.ReadBits(13));
    adts_buffer_fullness = static_cast<WORD>(br.ReadBits(11));
    number_of_raw_data_blocks_in_frame = br.ReadBits(2);
    // Layer is 0 in ADTS, and a frame length of 0 would keep a caller that advances by it on the
    // same spot.
    if (layer != 0 || aac_frame_length == 0)
        return false;
    // The 96000 fallback keeps the rate above 0 for the division below. At 48000 one block gives
    // 10240000000 / 48000 = 213333, and four blocks give 853332, not 853333.
    m_dwSamplingRate = RateFromIndex(sampling_frequency_index);
    // Channel configuration 7 (7.1) is counted as stereo.
    m_bChannels = channel_configuration < 7 ? channel_configuration : 2;
    // 1024 samples per raw data block (ISO/IEC 14496-3 4.5.1.1), the per-block time truncated first.
    m_rtFrameDuration = static_cast<REFERENCE_TIME>(number_of_raw_data_blocks_in_frame + 1) *
                        (1024LL * 10000000LL / static_cast<LONGLONG>(m_dwSamplingRate));
    m_bValid = 1;
    return true;
}

bool AACHdr::IsDifferent(const AACHdr& other) const
{
    // Two invalid records also count as different, so false means that both are valid and agree.
    return !IsValid() || !other.IsValid() || m_dwSamplingRate != other.m_dwSamplingRate ||
           m_bChannels != other.m_bChannels;
}

// m_dwSamplingRate and m_bChannels must be set first. 44100 gives index 4, while 7350 is not in
// this table and leaves the index as it was.
void AACHdr::SetIndexesFromRate()
{
    for (UINT32 i = 0; i < 12; ++i)
        if (kAdtsRates[i] == m_dwSamplingRate)
        {
            sampling_frequency_index = static_cast<BYTE>(i);
            break;
        }
    channel_configuration = m_bChannels;
}
} // namespace SPL_AAC
