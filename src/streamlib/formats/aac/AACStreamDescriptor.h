// What detection found out about an AAC stream, in ADTS or in LATM/LOAS: the rate and channels in an ADTS header
// record, the LATM flag, and the configuration bytes (an ADTS frame, the head of a LOAS frame, or what the MPEG-4
// systems layer handed over).
#pragma once

#include "streamlib/formats/FrameStreamDescriptor.h"
#include "streamlib/formats/aac/AACHdr.h"

namespace SPL_AAC
{
// The base (bytes when detected), the header and the LATM flag are copied; the first-frame position is not.
class AACStreamDescriptor : public SPL::FrameStreamDescriptor<AACHdr>
{
public:
    // A strict ADTS detection confirms this many frames after the first.
    static constexpr UINT32 CONFIRMED_FRAMES = 6;
    // A LOAS sync is looked for only where this many bytes follow it.
    static constexpr UINT32 LATM_MIN_BYTES = 18;
    // The LATM configuration bytes end this far past the last PayloadLengthInfo read.
    static constexpr UINT32 LATM_CONFIG_TAIL = 5;

    BaseStreamDescriptor* Clone() const override { return new AACStreamDescriptor(*this); }

    // ADTS frames back to back. Lenient: one header and a sync at least a frame further on. Strict: seven frames
    // of one rate and channel count, or two when the data ends within two frame lengths. The first-frame position
    // is the frame detection started from (or, after a strict gap, where the next frame was expected).
    bool Detect(const BYTE* data, UINT32 size, bool strict);
    // A LOAS frame with its StreamMuxConfig at an even offset of a payload start.
    bool DetectLATM(const BYTE* data, UINT32 size, bool payloadStart);
    // From a configuration found elsewhere (the MPEG-4 systems layer); the header's valid flag stays clear.
    bool SetConfig(UINT32 samplingRate, BYTE channels, const BYTE* config, UINT32 size, BYTE latm);

    bool IsLATM() const { return m_bLATM != 0; }

    BYTE m_bLATM = 0;
};
} // namespace SPL_AAC
