// The advanced-profile sequence layer of VC-1 (SMPTE 421M 6.1), and the frame duration it gives.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VC1
{
class VC1HdrSequenceLayer : public SPL::BaseHeaderSimple
{
public:
    // SMPTE 421M 6.1.1: PROFILE.
    static constexpr BYTE PROFILE_SIMPLE = 0;
    static constexpr BYTE PROFILE_MAIN = 1;
    static constexpr BYTE PROFILE_ADVANCED = 3;

    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    // Only an advanced-profile layer reads; the fields of a simple or main profile one are read, and the read
    // fails. A layer whose fields run past size does not read either (IsCut then tells so).
    virtual bool Read(const BYTE* data, UINT32 size);
    // 100-ns units per frame: from the frame-rate fields when the record holds them, else a default by the
    // number of lines.
    UINT32 GetTimePerFrame() const;
    // The last read failed because its fields ran past the data: more bytes may make it read.
    bool IsCut() const { return m_bCut != 0; }

    // Simple and main profile only (SMPTE 421M Annex J).
    BYTE RES_SM = 0;
    BYTE LOOPFILTER = 0;
    BYTE RES_X8 = 0;
    BYTE MULTIRES = 0;
    BYTE RES_FASTTX = 0;
    BYTE FASTUVMC = 0;
    BYTE EXTENDED_MV = 0;
    BYTE DQUANT = 0;
    BYTE VSTRANSFORM = 0;
    BYTE RES_TRANSTAB = 0;
    BYTE OVERLAP = 0;
    BYTE SYNCMARKER = 0;
    BYTE RANGERED = 0;
    BYTE MAXBFRAMES = 0;
    BYTE QUANTIZER = 0;
    BYTE RES_RTM_FLAG = 0;

    BYTE PROFILE = 0;
    BYTE LEVEL = 0;
    BYTE COLORDIFF_FORMAT = 0;
    BYTE FRMRTQ_POSTPROC = 0;
    BYTE BITRTQ_POSTPROC = 0;
    BYTE POSTPROCFLAG = 0;
    // Coded sizes are (value + 1) x 2 pixels.
    UINT16 MAX_CODED_WIDTH = 0;
    UINT16 MAX_CODED_HEIGHT = 0;
    BYTE PULLDOWN = 0;
    BYTE INTERLACE = 0;
    BYTE TFCNTRFLAG = 0;
    BYTE FINTERPFLAG = 0;
    BYTE PSF = 0;
    BYTE DISPLAY_EXT = 0;
    UINT16 DISP_HORIZ_SIZE = 0;
    UINT16 DISP_VERT_SIZE = 0;
    BYTE ASPECT_RATIO_FLAG = 0;
    BYTE ASPECT_RATIO = 1;
    BYTE ASPECT_HORIZ_SIZE = 1;
    BYTE ASPECT_VERT_SIZE = 1;
    BYTE FRAMERATE_FLAG = 0;
    BYTE FRAMERATEIND = 0;
    BYTE FRAMERATENR = 0;
    BYTE FRAMERATEDR = 0;
    UINT16 FRAMERATEEXP = 0;
    BYTE COLOR_FORMAT_FLAG = 0;
    BYTE COLOR_PRIM = 0;
    BYTE TRANSFER_CHAR = 0;
    BYTE MATRIX_COEF = 0;
    BYTE HRD_PARAM_FLAG = 0;
    BYTE HRD_NUM_LEAKY_BUCKETS = 0;
    BYTE BIT_RATE_EXPONENT = 0;
    BYTE BUFFER_SIZE_EXPONENT = 0;
    UINT16 HRD_RATE[32] = {};
    UINT16 HRD_BUFFER[32] = {};

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_VC1
