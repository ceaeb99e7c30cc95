// The AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1) that stands for an ADTS stream in its media types.
#pragma once

#include "platform/Types.h"
#include "streamlib/formats/aac/AACHdr.h"

namespace DMX
{
// The buffer that ConfigAAC writes into holds this many bytes.
constexpr UINT32 kConfigAACBufferSize = 128;

// Clears the buffer and writes the AudioSpecificConfig of the ADTS header into it: object type profile + 1, the
// header's sampling_frequency_index and channel_configuration. Answers the bytes written, a started byte
// counted; 0 when the buffer is too small.
UINT32 ConfigAAC(const SPL_AAC::AACHdr& hdr, BYTE (&buffer)[kConfigAACBufferSize]);
} // namespace DMX
