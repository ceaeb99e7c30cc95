#include "streamlib/formats/h263/H263HdrPicture.h"

#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/h263/H263Parser.h"

namespace SPL_H263
{
namespace
{
// ITU-T H.263 table 6: sub-QCIF, QCIF, CIF, 4CIF, 16CIF.
constexpr INT32 kWidths[6] = {0, 128, 176, 352, 704, 1408};
constexpr INT32 kHeights[6] = {0, 96, 144, 288, 576, 1152};
// ITU-T H.263 5.1.5: the extended pixel aspect ratio.
constexpr BYTE kExtendedPAR = 15;
// ITU-T H.263 5.1.4.3: MPPTYPE picture coding types 0 to 5; 6 and 7 are reserved.
constexpr UINT32 kPlusTypes[8] = {H263HdrPicture::PICTURE_I,           H263HdrPicture::PICTURE_P,
                                  H263HdrPicture::PICTURE_IMPROVED_PB, H263HdrPicture::PICTURE_B,
                                  H263HdrPicture::PICTURE_EI,          H263HdrPicture::PICTURE_EP,
                                  H263HdrPicture::PICTURE_NONE,        H263HdrPicture::PICTURE_NONE};
// ITU-T H.263 4.1: the picture clock is 30000/1001 Hz unless a custom one is given.
constexpr LONGLONG kDefaultTimePerFrame = 333666;
} // namespace

bool H263HdrPicture::Read(const BYTE* data, UINT32 size)
{
    Reset();
    picture_type = PICTURE_NONE;
    if (size < 3 || !H263Parser::IsPictureStartCode(data))
        return false;
    SPL::BitstreamReader br;
    br.Init(data, size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<INT32>(size));
    br.SkipBits(22);
    // A failure after reading past the data may be the cut's doing, not the header's: it is left for the whole
    // unit.
    auto fail = [this, &br]()
    {
        m_bCut = br.GetBitsLeft() < 0 ? 1 : 0;
        return false;
    };
    TR = static_cast<BYTE>(br.ReadBits(8));
    // PTYPE bit 1 is always 1 (no start-code emulation), bit 2 always 0 (distinction with H.261).
    if (br.ReadBit() != 1 || br.ReadBit() != 0)
        return fail();
    split_screen_indicator = static_cast<BYTE>(br.ReadBit());
    document_camera_indicator = static_cast<BYTE>(br.ReadBit());
    full_picture_freeze_release = static_cast<BYTE>(br.ReadBit());
    source_format = static_cast<BYTE>(br.ReadBits(3));
    if (source_format == 0 || source_format == FORMAT_CUSTOM)
        return fail();
    UINT32 type = PICTURE_NONE;
    if (source_format != FORMAT_EXTENDED)
    {
        picture_coding_type = static_cast<BYTE>(br.ReadBit());
        UMV = static_cast<BYTE>(br.ReadBit());
        SAC = static_cast<BYTE>(br.ReadBit());
        AP = static_cast<BYTE>(br.ReadBit());
        PB_frames = static_cast<BYTE>(br.ReadBit());
        type = picture_coding_type ? PICTURE_P : PICTURE_I;
        br.SkipBits(5); // PQUANT
    }
    else
    {
        UFEP = static_cast<BYTE>(br.ReadBits(3));
        if (UFEP == 1)
        {
            // ITU-T H.263 5.1.4.2, OPPTYPE.
            OPPTYPE_source_format = static_cast<BYTE>(br.ReadBits(3));
            custom_PCF = static_cast<BYTE>(br.ReadBit());
            OPPTYPE_UMV = static_cast<BYTE>(br.ReadBit());
            OPPTYPE_SAC = static_cast<BYTE>(br.ReadBit());
            OPPTYPE_AP = static_cast<BYTE>(br.ReadBit());
            AIC = static_cast<BYTE>(br.ReadBit());
            DF = static_cast<BYTE>(br.ReadBit());
            SS = static_cast<BYTE>(br.ReadBit());
            RPS = static_cast<BYTE>(br.ReadBit());
            ISD = static_cast<BYTE>(br.ReadBit());
            AIV = static_cast<BYTE>(br.ReadBit());
            MQ = static_cast<BYTE>(br.ReadBit());
            if (br.ReadBits(4) != 0x8) // 1 000
                return fail();
        }
        // ITU-T H.263 5.1.4.3, MPPTYPE.
        MPPTYPE_picture_coding_type = static_cast<BYTE>(br.ReadBits(3));
        RPR = static_cast<BYTE>(br.ReadBit());
        RRU = static_cast<BYTE>(br.ReadBit());
        rounding_type = static_cast<BYTE>(br.ReadBit());
        if (br.ReadBits(3) != 0x1) // 0 0 1
            return fail();
        type = kPlusTypes[MPPTYPE_picture_coding_type];
    }
    if (br.ReadBit())   // CPM
        br.SkipBits(2); // PSBI
    if (source_format == FORMAT_EXTENDED && UFEP == 1)
    {
        if (OPPTYPE_source_format == FORMAT_CUSTOM)
        {
            // ITU-T H.263 5.1.5, CPFMT.
            pixel_aspect_ratio_code = static_cast<BYTE>(br.ReadBits(4));
            picture_width_indication = static_cast<UINT16>(br.ReadBits(9));
            if (br.ReadBit() != 1)
                return fail();
            picture_height_indication = static_cast<UINT16>(br.ReadBits(9));
            if (pixel_aspect_ratio_code == kExtendedPAR)
            {
                PAR_width = static_cast<BYTE>(br.ReadBits(8));
                PAR_height = static_cast<BYTE>(br.ReadBits(8));
            }
        }
        if (custom_PCF)
        {
            // ITU-T H.263 5.1.7, CPCFC.
            clock_conversion_code = static_cast<BYTE>(br.ReadBit());
            clock_divisor = static_cast<BYTE>(br.ReadBits(7));
        }
    }
    if (br.GetBitsLeft() < 0)
        return fail();
    picture_type = type;
    m_bValid = 1;
    return true;
}

INT32 H263HdrPicture::GetWidth() const
{
    if (source_format >= FORMAT_SUB_QCIF && source_format <= FORMAT_16CIF)
        return kWidths[source_format];
    if (source_format == FORMAT_EXTENDED && UFEP == 1)
    {
        if (OPPTYPE_source_format >= FORMAT_SUB_QCIF && OPPTYPE_source_format <= FORMAT_16CIF)
            return kWidths[OPPTYPE_source_format];
        if (OPPTYPE_source_format == FORMAT_CUSTOM)
            return (picture_width_indication + 1) * 4;
    }
    return 0;
}

INT32 H263HdrPicture::GetHeight() const
{
    if (source_format >= FORMAT_SUB_QCIF && source_format <= FORMAT_16CIF)
        return kHeights[source_format];
    if (source_format == FORMAT_EXTENDED && UFEP == 1)
    {
        if (OPPTYPE_source_format >= FORMAT_SUB_QCIF && OPPTYPE_source_format <= FORMAT_16CIF)
            return kHeights[OPPTYPE_source_format];
        if (OPPTYPE_source_format == FORMAT_CUSTOM)
            return picture_height_indication * 4;
    }
    return 0;
}

LONGLONG H263HdrPicture::GetTimePerFrame() const
{
    // ITU-T H.263 5.1.7: the custom clock is 1800000 / (clock divisor x conversion factor) Hz; a divisor of 0 is
    // forbidden and falls back to the default.
    if (source_format != FORMAT_EXTENDED || UFEP != 1 || !custom_PCF || clock_divisor == 0)
        return kDefaultTimePerFrame;
    // Both divisions are on integers; with a 7-bit divisor the rate is at least 14.
    const LONGLONG rate = 1800000 / (static_cast<LONGLONG>(clock_divisor) * (clock_conversion_code ? 1001 : 1000));
    return 10000000 / rate;
}
} // namespace SPL_H263
