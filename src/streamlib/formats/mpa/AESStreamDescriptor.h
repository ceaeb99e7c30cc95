#pragma once

#include "streamlib/formats/FrameStreamDescriptor.h"
#include "streamlib/formats/mpa/AESHdr.h"

namespace SPL_AES
{
// MPEG audio as detection found it: the header of the first frame of the run that decided. No configuration
// bytes are kept.
class AESStreamDescriptor : public SPL::FrameStreamDescriptor<AESHdr>
{
public:
    // Frames confirmed behind the first before a run counts as MPEG audio.
    static constexpr UINT32 kConfirmedFrames = 8;

    BaseStreamDescriptor* Clone() const override { return new AESStreamDescriptor(*this); }

    // Whether the bytes hold a run of consistent frames. strict: each frame must follow the one before without a
    // gap and read; lenient: gaps and unreadable syncs are passed over. A frame that belongs to another stream
    // starts the run over there. Data that begins with an ID3 tag is always taken leniently. The first-frame
    // position is the first frame of the run in these bytes, or their start when the data ran out before a
    // decision; null before.
    bool Detect(const BYTE* data, UINT32 size, bool strict);
};
} // namespace SPL_AES
