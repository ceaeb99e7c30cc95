// PayloadLengthInfo of ISO/IEC 14496-3 1.7.3: the length of each stream's slot in one LATM sub-frame.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"

namespace SPL_AAC
{
class AACPayloadLengthInfo : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 MAX_STREAMS = AACLATMStreamMuxConfig::MAX_STREAMS;

    // Never fails: past the end of the data the lengths read as 0.
    virtual bool Read(SPL::BitstreamReader& br, const AACLATMStreamMuxConfig& config);
    virtual bool ReadFromBytes(const BYTE* data, UINT32 size, const AACLATMStreamMuxConfig& config);

    WORD MuxSlotLengthBytes[MAX_STREAMS] = {};
    BYTE MuxSlotLengthCoded[MAX_STREAMS] = {};
    BYTE AuEndFlag[MAX_STREAMS] = {};
    BYTE progCIndx[MAX_STREAMS] = {};
    BYTE layCIndx[MAX_STREAMS] = {};

private:
    void ReadSlot(SPL::BitstreamReader& br, UINT32 stream, UINT32 type);
};
} // namespace SPL_AAC
