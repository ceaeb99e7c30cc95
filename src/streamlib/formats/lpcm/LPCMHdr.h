// The DVD-Video LPCM audio header: the six bytes after the private_stream_1 sub-stream id (0xA0 to 0xAF).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_LPCM
{
class LPCMHdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 HEADER_SIZE = 6;
    // One audio frame lasts 1/600 s.
    static constexpr UINT32 FRAME_DURATION = 16666;

    void Reset() override { *this = LPCMHdr(); }
    // Refuses fewer than HEADER_SIZE bytes before reading anything.
    bool Read(const BYTE* data, UINT32 size);
    // Valid and within what DVD-Video allows.
    bool IsPlausible() const;
    // Both valid with equal channels, sampling rate and bits per sample.
    bool IsSameFormat(const LPCMHdr& other) const;

    BYTE number_of_frame_headers = 0;
    WORD first_access_unit_pointer = 0;
    BYTE audio_emphasis_flag = 0;
    BYTE audio_mute_flag = 0;
    BYTE audio_frame_number = 0;
    BYTE quantization_word_length = 0;
    BYTE audio_sampling_frequency = 0;
    BYTE number_of_audio_channels = 0;
    BYTE dynamic_range_control = 0;

    BYTE m_bChannels = 0;
    UINT32 m_dwSamplingRate = 0;
    UINT32 m_dwBitsPerSample = 0;
    UINT32 m_dwDuration = 0;
};
} // namespace SPL_LPCM
