// The advanced-profile entry-point header of VC-1 (SMPTE 421M 6.2), read with the sequence layer it belongs to.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VC1
{
class VC1HdrSequenceLayer;

class VC1HdrEntryPoint : public SPL::BaseHeaderSimple
{
public:
    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    // An entry point means nothing without its sequence layer.
    virtual bool Read(const BYTE*, UINT32) { return false; }
    // Needs a valid sequence layer. Fields behind a flag of 0 keep what an earlier read gave them. A header whose
    // fields run past size does not read (IsCut then tells so).
    virtual bool Read(const BYTE* data, UINT32 size, const VC1HdrSequenceLayer& sequence);
    bool IsCut() const { return m_bCut != 0; }

    BYTE BROKEN_LINK = 0;
    BYTE CLOSED_ENTRY = 0;
    BYTE PANSCAN_FLAG = 0;
    BYTE REFDIST_FLAG = 0;
    BYTE LOOPFILTER = 0;
    BYTE FASTUVMC = 0;
    BYTE EXTENDED_MV = 0;
    BYTE DQUANT = 0;
    BYTE VSTRANSFORM = 0;
    BYTE OVERLAP = 0;
    BYTE QUANTIZER = 0;
    BYTE HRD_FULL[32] = {};
    BYTE CODED_SIZE_FLAG = 0;
    UINT16 CODED_WIDTH = 0;
    UINT16 CODED_HEIGHT = 0;
    BYTE EXTENDED_DMV = 0;
    BYTE RANGE_MAPY_FLAG = 0;
    BYTE RANGE_MAPY = 0;
    BYTE RANGE_MAPUV_FLAG = 0;
    BYTE RANGE_MAPUV = 0;

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_VC1
