// The WAVEFORMATEX of the PCM-like formats (DTS, LPCM, AES3): rate, channels and sample bits, with the byte
// rate and block size of uncompressed samples.
#pragma once

#include "platform/FormatStructs.h"
#include "platform/Types.h"

namespace SPL
{
inline void FillPCMWaveFormat(WAVEFORMATEX& wfx, WORD tag, UINT32 channels, UINT32 samplingRate, UINT32 bits)
{
    wfx.wFormatTag = tag;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = samplingRate;
    wfx.wBitsPerSample = static_cast<WORD>(bits);
    wfx.nAvgBytesPerSec = static_cast<DWORD>(UINT64{bits} * channels * samplingRate / 8);
    wfx.nBlockAlign = static_cast<WORD>(UINT64{bits} * channels / 8);
    wfx.cbSize = 0;
}
} // namespace SPL
