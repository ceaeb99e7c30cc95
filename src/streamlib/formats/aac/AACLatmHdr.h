// The head of a LOAS frame (AudioSyncStream of ISO/IEC 14496-3 1.7.2): the 11-bit sync 0x2B7, audioMuxLengthBytes,
// and the useSameStreamMux bit of the AudioMuxElement that follows, with its StreamMuxConfig when that bit is 0.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"

namespace SPL_AAC
{
class AACLatmHdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 SYNC_SIZE = 3; // sync word and audioMuxLengthBytes
    static constexpr UINT32 SYNC_WORD = 0x2B7;

    // The whole frame's size read from its first three bytes (at least 3 must be given).
    static UINT32 FrameSize(const BYTE* data) { return SYNC_SIZE + (((data[1] & 0x1Fu) << 8) | data[2]); }

    void Reset() override
    {
        BaseHeaderSimple::Reset();
        audioMuxLengthBytes = 0;
        useSameStreamMux = 0;
    }
    // A new StreamMuxConfig replaces config only when it reads whole; a frame that keeps the previous one
    // answers true without looking at config.
    bool Read(const BYTE* data, UINT32 size, AACLATMStreamMuxConfig& config);

    WORD audioMuxLengthBytes = 0;
    BYTE useSameStreamMux = 0;
};
} // namespace SPL_AAC
