// The first-sample deliverer of AC-3 and E-AC-3: frames found by the AC-3 sync scanner, in either byte order,
// sized and timed by their headers.
#pragma once

#include "core/DataDilivererAudioFrames.h"
#include "streamlib/formats/ac3/AC3Hdr.h"
#include "streamlib/formats/ac3/AC3Parser.h"

namespace DMX
{
class DataDilivererAudioAC3 : public DataDilivererAudioFrames<SPL_AC3::AC3Parser, SPL_AC3::AC3Hdr>
{
public:
    using DataDilivererAudioFrames::DataDilivererAudioFrames;
};
} // namespace DMX
