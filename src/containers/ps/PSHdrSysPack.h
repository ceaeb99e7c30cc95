// The system header (ISO/IEC 13818-1 2.5.3.5; ISO/IEC 11172-1 2.4.3.2 has the same layout).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_PS
{
class PSHdrSysPack : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 MAX_STREAMS = 32;
    // Start code, header_length and the fixed fields before the stream entries.
    static constexpr UINT32 FIXED_SIZE = 12;

    void Reset() override;
    // The whole header must lie in the bytes given. A start code other than the system header's, or fewer than
    // the fixed bytes, leaves the record as it was.
    virtual bool Read(const BYTE* data, UINT32 size);

    // A system header whose header_length reaches past the size bytes: the rest is still to come.
    static bool IsCut(const BYTE* data, UINT32 size);

    UINT16 header_length = 0;
    UINT32 rate_bound = 0;
    UINT32 m_dwRate = 0; // bits per second: rate_bound x 400
    BYTE audio_bound = 0;
    BYTE fixed_flag = 0;
    BYTE CSPS_flag = 0;
    BYTE system_audio_lock_flag = 0;
    BYTE system_video_lock_flag = 0;
    BYTE video_bound = 0;
    BYTE packet_rate_restriction_flag = 0;
    // The stream_id of each stream entry, in header order; entries past MAX_STREAMS are read but not kept.
    UINT16 stream_list[MAX_STREAMS] = {};
    BYTE m_bStreamCount = 0;
};
} // namespace SPL_PS
