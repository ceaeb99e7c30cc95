// The probes of program streams and of bare PES-packet sequences: both follow PES packets from one start code
// to the next by their PES_packet_length.
#pragma once

#include "platform/Types.h"

namespace SPL_PS
{
class DetectPES
{
public:
    // True when MPEG-2 pack headers and PES packets follow one another. Reads only the bytes given.
    bool DetectProgramStream(const BYTE* data, UINT32 size);
    // True when PES packets follow one another without pack headers, each where the previous one's length ends.
    bool Detect(const BYTE* data, UINT32 size);
};
} // namespace SPL_PS
