#include "streamlib/formats/vc1/VC1HdrPictureLayer.h"

#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"
#include "streamlib/formats/vc1/VC1StartCode.h"

namespace SPL_VC1
{
namespace
{
// SMPTE 421M table 33: FPTYPE, the types of the two fields; the first field's is kept.
constexpr UINT32 kFieldTypes[8] = {VC1HdrPictureLayer::PICTURE_I,  VC1HdrPictureLayer::PICTURE_I,
                                   VC1HdrPictureLayer::PICTURE_P,  VC1HdrPictureLayer::PICTURE_P,
                                   VC1HdrPictureLayer::PICTURE_B,  VC1HdrPictureLayer::PICTURE_B,
                                   VC1HdrPictureLayer::PICTURE_BI, VC1HdrPictureLayer::PICTURE_BI};
} // namespace

bool VC1HdrPictureLayer::Read(const BYTE* data, UINT32 size, const VC1HdrSequenceLayer& sequence)
{
    Reset();
    if (!HasStartCode(data, size, VC1_FRAME) || !sequence.IsValid())
        return false;
    picture_type = PICTURE_NONE;
    RPTFRM = TFF = RFF = 0;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32);
    UINT32 type = PICTURE_NONE;
    if (sequence.PROFILE != VC1HdrSequenceLayer::PROFILE_ADVANCED)
    {
        // SMPTE 421M 7.1.1.1 to 7.1.1.4, the simple and main profile picture header.
        if (sequence.FINTERPFLAG)
            INTERPFRM = static_cast<BYTE>(br.ReadBit());
        FRMCNT = static_cast<BYTE>(br.ReadBits(2));
        if (sequence.RANGERED)
            RANGEREDFRM = static_cast<BYTE>(br.ReadBit());
        if (sequence.MAXBFRAMES == 0)
            type = br.ReadBit() ? PICTURE_P : PICTURE_I;
        else if (br.ReadBit())
            type = PICTURE_P;
        else
            type = br.ReadBit() ? PICTURE_I : PICTURE_B;
    }
    else
    {
        // SMPTE 421M table 18: FCM is 0 progressive, 10 frame interlace, 11 field interlace.
        FCM = FCM_PROGRESSIVE;
        if (sequence.INTERLACE && br.ReadBit())
            FCM = FCM_FRAME_INTERLACE + br.ReadBit();
        if (FCM == FCM_FIELD_INTERLACE)
            type = kFieldTypes[br.ReadBits(3)];
        else if (!br.ReadBit())
            type = PICTURE_P; // 0
        else if (!br.ReadBit())
            type = PICTURE_B; // 10
        else if (!br.ReadBit())
            type = PICTURE_I; // 110
        else
            type = br.ReadBit() ? PICTURE_SKIPPED : PICTURE_BI; // 1111, 1110
        // SMPTE 421M 7.1.1.16: TFCNTR stands in every picture header of a sequence with TFCNTRFLAG.
        if (sequence.TFCNTRFLAG)
            TFCNTR = static_cast<BYTE>(br.ReadBits(8));
        if (sequence.PULLDOWN)
        {
            if (sequence.INTERLACE && sequence.PSF != 1)
            {
                TFF = static_cast<BYTE>(br.ReadBit());
                RFF = static_cast<BYTE>(br.ReadBit());
            }
            else
                RPTFRM = static_cast<BYTE>(br.ReadBits(2));
        }
    }
    // A header that ends past the data read zeros for its last fields: it is left for the whole unit.
    if (RanOut(br))
    {
        m_bCut = 1;
        return false;
    }
    picture_type = type;
    m_bValid = 1;
    return true;
}

bool VC1HdrPictureLayer::IsReference() const
{
    return picture_type == PICTURE_I || picture_type == PICTURE_P || picture_type == PICTURE_SKIPPED;
}
} // namespace SPL_VC1
