// The picture header of H.263 (ITU-T H.263 5.1), with the extended PLUSPTYPE header of H.263 version 2.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_H263
{
class H263HdrPicture : public SPL::BaseHeaderSimple
{
public:
    // ITU-T H.263 table 6: source format.
    enum ESourceFormat : BYTE
    {
        FORMAT_SUB_QCIF = 1,
        FORMAT_QCIF = 2,
        FORMAT_CIF = 3,
        FORMAT_4CIF = 4,
        FORMAT_16CIF = 5,
        FORMAT_CUSTOM = 6, // in OPPTYPE only
        FORMAT_EXTENDED = 7,
    };
    enum EPictureType : UINT32
    {
        PICTURE_NONE = 0,
        PICTURE_I = 1,
        PICTURE_P = 2,
        PICTURE_IMPROVED_PB = 3,
        PICTURE_B = 4,
        PICTURE_EI = 5,
        PICTURE_EP = 6,
    };

    H263HdrPicture() = default;
    // Field by field, the valid flag included.
    H263HdrPicture(const H263HdrPicture& other) = default;
    H263HdrPicture& operator=(const H263HdrPicture& other) = default;

    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    // The reader starts at the 22-bit picture start code. Only the valid flag is cleared first: a PLUSPTYPE
    // header without OPPTYPE (UFEP 0) leaves the OPPTYPE fields as the last header that carried them set them.
    // A header whose fields run past size does not read (IsCut then tells so).
    virtual bool Read(const BYTE* data, UINT32 size);
    // Pixels; 0 when the header gives no size of its own.
    INT32 GetWidth() const;
    INT32 GetHeight() const;
    // 100-ns units per picture: from a custom picture clock, else the 30000/1001 Hz of ITU-T H.263 4.1.
    LONGLONG GetTimePerFrame() const;
    bool IsCut() const { return m_bCut != 0; }

    BYTE TR = 0;
    BYTE split_screen_indicator = 0;
    BYTE document_camera_indicator = 0;
    BYTE full_picture_freeze_release = 0;
    BYTE source_format = 0;
    BYTE picture_coding_type = 0;
    BYTE UMV = 0;
    BYTE SAC = 0;
    BYTE AP = 0;
    BYTE PB_frames = 0;
    BYTE UFEP = 0;
    BYTE OPPTYPE_source_format = 0;
    BYTE custom_PCF = 0;
    BYTE OPPTYPE_UMV = 0;
    BYTE OPPTYPE_SAC = 0;
    BYTE OPPTYPE_AP = 0;
    BYTE AIC = 0;
    BYTE DF = 0;
    BYTE SS = 0;
    BYTE RPS = 0;
    BYTE ISD = 0;
    BYTE AIV = 0;
    BYTE MQ = 0;
    BYTE MPPTYPE_picture_coding_type = 0;
    BYTE RPR = 0;
    BYTE RRU = 0;
    BYTE rounding_type = 0;
    BYTE pixel_aspect_ratio_code = 0;
    UINT16 picture_width_indication = 0;
    UINT16 picture_height_indication = 0;
    BYTE PAR_width = 0;
    BYTE PAR_height = 0;
    BYTE clock_conversion_code = 0;
    BYTE clock_divisor = 0;
    UINT32 picture_type = PICTURE_NONE;

protected:
    BYTE m_bCut = 0;
};
} // namespace SPL_H263
