// The AES3 data header of SMPTE 302M 5.2: the four bytes that start every PES payload.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_AES3
{
class AES3Hdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 HEADER_SIZE = 4;
    // SMPTE 302M carries 48 kHz only.
    static constexpr UINT32 SAMPLING_RATE = 48000;

    void Reset() override { *this = AES3Hdr(); }
    // Refuses fewer than HEADER_SIZE bytes before reading anything.
    bool Read(const BYTE* data, UINT32 size);
    // Either record invalid, or number_channels or bits_per_sample differ.
    bool IsDifferent(const AES3Hdr& other) const;

    WORD audio_packet_size = 0;
    BYTE number_channels = 0;
    BYTE channel_identification = 0;
    BYTE bits_per_sample = 0;
    BYTE alignment_bits = 0;

    BYTE m_bChannels = 0;
    BYTE m_bBitsPerSample = 0;
    REFERENCE_TIME m_rtDuration = 0;
};
} // namespace SPL_AES3
