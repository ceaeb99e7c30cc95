// The ADTS frame header of ISO/IEC 14496-3 1.A.2 (adts_fixed_header and adts_variable_header).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_AAC
{
class AACHdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 HEADER_SIZE = 7;

    // The ADTS rate of a sampling_frequency_index; every index from 12 up reads 96000.
    static UINT32 RateFromIndex(UINT32 index);

    void Reset() override;
    bool Read(const BYTE* data, UINT32 size);
    // Either record invalid, or the sampling rates or channel counts differ.
    bool IsDifferent(const AACHdr& other) const;
    // The index fields from the derived values, for a header that was filled from a configuration instead of
    // read: sampling_frequency_index only when one of the first 12 rates matches.
    void SetIndexesFromRate();

    UINT32 ID = 0;
    BYTE layer = 0;
    BYTE protection_absent = 0;
    UINT32 profile = 0;
    BYTE sampling_frequency_index = 0;
    BYTE private_bit = 0;
    BYTE channel_configuration = 0;
    BYTE original_copy = 0;
    BYTE home = 0;
    BYTE copyright_identification_bit = 0;
    BYTE copyright_identification_start = 0;
    WORD aac_frame_length = 0;
    WORD adts_buffer_fullness = 0;
    UINT32 number_of_raw_data_blocks_in_frame = 0;

    UINT32 m_dwSamplingRate = 0;
    BYTE m_bChannels = 0;
    REFERENCE_TIME m_rtFrameDuration = 0;
};
} // namespace SPL_AAC
