// What the HEVC parameter-set readers share: opening a unit's body and the sub-layer ordering loop.
#pragma once

#include "platform/Types.h"
#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/hevc/HEVCNalUnit.h"

namespace SPL_HEVC
{
// Clears the record's valid flag, reads the NAL header of a unit that begins with its start code and, when
// nal_unit_type is the expected one, opens the reader (with emulation-prevention removal) on the rest of the unit.
bool OpenParameterSet(HEVCNalUnit& unit, const BYTE* data, UINT32 size, UINT32 expectedType, SPL::BitstreamReader& br);

// The VPS and SPS sub-layer ordering loop (7.3.2.1, 7.3.2.2.1). Without the presence flag only the values of
// the highest sub-layer are coded, and 7.4.3.1 and 7.4.3.2.1 infer them for the lower ones; entries above the
// highest sub-layer are cleared.
void ReadSubLayerOrdering(SPL::BitstreamReader& br, BYTE presentFlag, UINT32 maxSubLayers, UINT32 (&decPicBuffering)[8],
                          UINT32 (&numReorderPics)[8], UINT32 (&latencyIncrease)[8]);
} // namespace SPL_HEVC
