#include "streamlib/formats/aac/AACStructuredAudioSpecificConfig.h"

namespace SPL_AAC
{
bool AACStructuredAudioSpecificConfig::Read(SPL::BitstreamReader& br)
{
    Reset();
    // Groups of three bits, each followed by a continuation bit; past the end of the data the reader answers 0,
    // which ends the loop.
    do
        br.SkipBits(3);
    while (br.ReadBit() != 0);
    m_bValid = 1;
    return true;
}

bool AACStructuredAudioSpecificConfig::ReadFromBytes(const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br;
    br.Init(data, size);
    return Read(br);
}
} // namespace SPL_AAC
