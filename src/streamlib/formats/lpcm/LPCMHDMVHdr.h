// The Blu-ray (HDMV) LPCM audio header: the four bytes that start every PES payload of stream_type 0x80.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_LPCM
{
class LPCMHDMVHdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 HEADER_SIZE = 4;

    void Reset() override { *this = LPCMHDMVHdr(); }
    // Refuses fewer than HEADER_SIZE bytes before reading anything.
    bool Read(const BYTE* data, UINT32 size);

    WORD audio_data_payload_size = 0;
    BYTE channel_assignment = 0;
    BYTE sampling_frequency = 0;
    BYTE bits_per_sample = 0;
    BYTE start_flag = 0;

    // Coded channels: mono is carried as two.
    BYTE m_bChannels = 0;
    UINT32 m_dwSamplingRate = 0;
    BYTE m_bBitsPerSample = 0;
    REFERENCE_TIME m_rtDuration = 0;
};
} // namespace SPL_LPCM
