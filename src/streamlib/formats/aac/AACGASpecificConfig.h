// GASpecificConfig of ISO/IEC 14496-3 4.4.1: read only to move the bit reader over it.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_AAC
{
class AACGASpecificConfig : public SPL::BaseHeaderSimple
{
public:
    // The program_config_element of channel configuration 0 is not read.
    virtual bool Read(SPL::BitstreamReader& br, BYTE channelConfiguration, BYTE audioObjectType);
    virtual bool ReadFromBytes(const BYTE* data, UINT32 size, BYTE channelConfiguration, BYTE audioObjectType);
};
} // namespace SPL_AAC
