// StreamMuxConfig of ISO/IEC 14496-3 1.7.3 (audioMuxVersion 0 only): the programs and layers of a LATM stream,
// each stream index with its framing and its AudioSpecificConfig.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"

namespace SPL_AAC
{
class AACLATMStreamMuxConfig : public SPL::BaseHeaderSimple
{
public:
    static constexpr UINT32 MAX_PROGRAMS = 16; // numProgram is 4 bits
    static constexpr UINT32 MAX_LAYERS = 16;   // numLayer is 3 bits, so 8 are used
    static constexpr UINT32 MAX_STREAMS = 256;

    AACLATMStreamMuxConfig() { Reset(); }

    // One program of one layer, stream index 0, frameLengthType 0, new configurations.
    void Reset() override;
    // Fails on audioMuxVersion 1, frameLengthType 2, a configuration without a sampling rate, and data that ends
    // inside the record.
    virtual bool Read(SPL::BitstreamReader& br);
    virtual bool ReadFromBytes(const BYTE* data, UINT32 size);

    BYTE numSubFrames = 0;
    BYTE numProgram = 0;
    BYTE allStreamsSameTimeFraming = 1;
    BYTE numLayer[MAX_PROGRAMS] = {};
    BYTE streamID[MAX_PROGRAMS][MAX_LAYERS] = {};
    BYTE frameLengthType[MAX_STREAMS] = {};
    WORD frameLength[MAX_STREAMS] = {};
    BYTE progSIndx[MAX_STREAMS] = {};
    BYTE laySIndx[MAX_STREAMS] = {};
    AACAudioSpecificConfig configuration[MAX_STREAMS];
};
} // namespace SPL_AAC
