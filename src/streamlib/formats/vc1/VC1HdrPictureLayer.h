// The picture layer header of VC-1 (SMPTE 421M 7.1.1): frame coding mode, picture type and the pull-down flags,
// read with the sequence layer it belongs to.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VC1
{
class VC1HdrSequenceLayer;

class VC1HdrPictureLayer : public SPL::BaseHeaderSimple
{
public:
    enum EFrameCodingMode : UINT32
    {
        FCM_PROGRESSIVE = 0,
        FCM_FRAME_INTERLACE = 2,
        FCM_FIELD_INTERLACE = 3,
    };
    enum EPictureType : UINT32
    {
        PICTURE_NONE = 0,
        PICTURE_I = 1,
        PICTURE_P = 2,
        PICTURE_B = 3,
        PICTURE_BI = 4,
        PICTURE_SKIPPED = 5,
    };

    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    // A picture header means nothing without its sequence layer.
    virtual bool Read(const BYTE*, UINT32) { return false; }
    // Needs a valid sequence layer. A header whose fields run past size does not read (IsCut then tells so).
    virtual bool Read(const BYTE* data, UINT32 size, const VC1HdrSequenceLayer& sequence);
    // I, P and skipped pictures are references (a skipped picture repeats the one before); B and BI are not.
    bool IsReference() const;
    bool IsCut() const { return m_bCut != 0; }

    BYTE INTERPFRM = 0;
    BYTE FRMCNT = 0;
    UINT32 FCM = FCM_PROGRESSIVE;
    BYTE RANGEREDFRM = 0;
    // For field pictures, the type of the first field.
    UINT32 picture_type = PICTURE_NONE;
    BYTE TFCNTR = 0;
    BYTE RPTFRM = 0;
    BYTE TFF = 0;
    BYTE RFF = 0;

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_VC1
