// The header of a PVA packet: "AV", stream id (1 video, 2 audio), counter, a byte not read, flags, length, and
// for a video packet with the PTS flag a 32-bit PTS.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_PVA
{
class PVAHdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 STREAM_ID_VIDEO = 1;
    static constexpr UINT32 STREAM_ID_AUDIO = 2;
    static constexpr UINT32 FIXED_SIZE = 8;
    static constexpr UINT32 PTS_SIZE = 4;

    // Clears the valid flag only: the PTS of the last video packet that had one is kept.
    void Reset() override { BaseHeaderSimple::Reset(); }
    // Never reads past size. A video packet with the PTS flag whose length cannot hold the PTS is refused.
    virtual bool Read(const BYTE* data, UINT32 size);

    static bool IsSync(const BYTE* data) { return data[0] == 0x41 && data[1] == 0x56; }

    UINT32 GetPayloadSize() const { return m_dwPayloadSize; }
    UINT32 GetHeaderSize() const { return m_dwHeaderSize; }
    // Header and payload: length + 8.
    UINT32 GetTotalSize() const { return m_dwTotalSize; }

    UINT32 stream_id = 0;
    BYTE counter = 0;
    UINT16 length = 0; // bytes after the 8-byte fixed header
    ULONGLONG PTS = 0; // 90 kHz, 32 bits
    BYTE PTS_flag = 0;
    BYTE pre_bytes = 0;
    BYTE post_bytes = 0;
    UINT32 m_dwPayloadSize = 0;
    UINT32 m_dwHeaderSize = 0;
    UINT32 m_dwTotalSize = 0;
};
} // namespace SPL_PVA
