// The first-sample deliverer of MPEG-1/2 audio: frames found by the MPEG audio sync scanner, sized and timed by
// their headers.
#pragma once

#include "core/DataDilivererAudioFrames.h"
#include "streamlib/formats/mpa/AESHdr.h"
#include "streamlib/formats/mpa/AESParser.h"

namespace DMX
{
class DataDilivererAudioAES : public DataDilivererAudioFrames<SPL_AES::AESParser, SPL_AES::AESHdr>
{
public:
    using DataDilivererAudioFrames::DataDilivererAudioFrames;
};
} // namespace DMX
