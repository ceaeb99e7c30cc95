// The frame header of MPEG-1 and MPEG-2 audio (ISO/IEC 11172-3 2.4.1.3, ISO/IEC 13818-3 2.4.1.3), Layers I to
// III, including the lower sampling rates of MPEG-2.5.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_AES
{
class AESHdr : public SPL::BaseHeaderSimple
{
public:
    // The values of the 2-bit version field (the ID bit and the bit before it that MPEG-2.5 takes from the
    // syncword); 1 is reserved.
    static constexpr UINT32 kVersionMPEG25 = 0;
    static constexpr UINT32 kVersionMPEG2 = 2;
    static constexpr UINT32 kVersionMPEG1 = 3;
    static constexpr UINT32 kLayerIII = 1;
    static constexpr UINT32 kLayerII = 2;
    static constexpr UINT32 kLayerI = 3;
    static constexpr UINT32 kModeSingleChannel = 3;
    static constexpr UINT32 kHeaderBytes = 4;

    void Reset() override;
    // The header at data; the caller guarantees its four bytes, a shorter size is refused.
    virtual bool Read(const BYTE* data, UINT32 size);
    // Whether other belongs to another stream: bitrate, padding, mode and even version change from frame to
    // frame within one stream, the other fields do not.
    bool IsDifferent(const AESHdr& other) const;

    INT32 GetSamplingRate() const { return m_nSamplingRate; }
    UINT32 GetFrameSize() const { return m_dwFrameSize; }
    LONGLONG GetFrameDuration() const { return m_rtFrameDuration; }
    UINT32 GetBitrate() const { return m_dwBitrate; }

    UINT32 version = 0;
    UINT32 layer = 0;
    UINT32 mode = 0;
    BYTE mode_extension = 0;
    BYTE protection_bit = 0;
    BYTE padding_bit = 0;
    BYTE copyright = 0;
    BYTE original_home = 0;
    BYTE emphasis = 0;
    BYTE bitrate_index = 0;
    BYTE sampling_frequency = 0;
    // Bits per second.
    UINT32 m_dwBitrate = 0;
    // Hz.
    INT32 m_nSamplingRate = 0;
    // Bytes of the whole frame, header included.
    UINT32 m_dwFrameSize = 0;
    // 100-ns units.
    LONGLONG m_rtFrameDuration = 0;
};
} // namespace SPL_AES
