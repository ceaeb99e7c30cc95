// StructuredAudioSpecificConfig of ISO/IEC 14496-3 5.5.2: read only to move the bit reader over it.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_AAC
{
class AACStructuredAudioSpecificConfig : public SPL::BaseHeaderSimple
{
public:
    virtual bool Read(SPL::BitstreamReader& br);
    virtual bool ReadFromBytes(const BYTE* data, UINT32 size);
};
} // namespace SPL_AAC
