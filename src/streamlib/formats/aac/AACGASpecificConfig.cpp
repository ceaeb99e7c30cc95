/*
 * Steps the bit reader over a GASpecificConfig, so that the caller can go on with what follows it;
 * no field value is kept. The object type passed in decides which optional fields are present, so
 * a wrong one leaves the reader at the wrong bit.
 */
#include "streamlib/formats/aac/AACGASpecificConfig.h"

namespace SPL_AAC
{
bool AACGASpecificConfig::Read(SPL::BitstreamReader& br, BYTE, BYTE audioObjectType)
{
    Reset();
    br.SkipBits(1);        // frameLengthFlag
    if (br.ReadBit() != 0) // dependsOnCoreCoder
        br.SkipBits(14);   // coreCoderDelay
    // Kept until layerNr has been passed, because the fields it announces come behind that one.
    const UINT32 extensionFlag = br.ReadBit();
    if (audioObjectType == 6 || audioObjectType == 20)
        br.SkipBits(3); // layerNr
    if (extensionFlag != 0)
    {
        if (audioObjectType == 22)
            br.SkipBits(5 + 11); // numOfSubFrame, layer_length
        if (audioObjectType == 17 || audioObjectType == 19 || audioObjectType == 20 || audioObjectType == 23)
            br.SkipBits(3); // the three resilience flags
        br.SkipBits(1);     // extensionFlag3
    }
    m_bValid = 1;
    return true;
}

bool AACGASpecificConfig::ReadFromBytes(const BYTE* data, UINT32 size, BYTE channelConfiguration, BYTE audioObjectType)
{
    SPL::BitstreamReader br;
    br.Init(data, size);
    return Read(br, channelConfiguration, audioObjectType);
}
} // namespace SPL_AAC
