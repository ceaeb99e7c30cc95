/*
 * Decodes a VOP header bit by bit, with the layer's fields deciding which elements are present and
 * how wide they are. ReadWithVOL does the parse and tells a complete header from an unusable one
 * and from one cut short; Read reduces that answer to a bool. The layer must be read first, since
 * an invalid one makes ReadWithVOL refuse the data. ReadCodingType needs no layer, because the
 * type sits at a fixed place after the start code.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrVidObjPlane.h"

#include "streamlib/formats/mpeg4/MPEG4HdrVidObjLayer.h"
#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
namespace
{
// Bytes that must be left before each bit of modulo_time_base: they hold the rest of a rectangular layer's
// header.
constexpr INT32 kModuloReserve = 4;
constexpr UINT32 kMaxVopIdBits = 15;
} // namespace

bool MPEG4HdrVidObjPlane::Read(const BYTE* data, UINT32 size, const MPEG4HdrVidObjLayer& vol)
{
    return ReadWithVOL(data, size, vol) == VOP_CODED;
}

bool MPEG4HdrVidObjPlane::ReadCodingType(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_VOP) || size < 5)
        return false;
    // The type is the top two bits of the byte after the start code: 0x50 gives 1, a P-VOP.
    vop_coding_type = data[4] >> 6;
    m_bCodingType = static_cast<BYTE>(vop_coding_type);
    m_bValid = 1;
    return true;
}

INT32 MPEG4HdrVidObjPlane::ReadWithVOL(const BYTE* data, UINT32 size, const MPEG4HdrVidObjLayer& vol)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_VOP) || !vol.IsValid())
        return VOP_NONE;
    SPL::BitstreamReader br;
    InitReader(br, data, size);
    vop_coding_type = br.ReadBits(2);
    m_bCodingType = static_cast<BYTE>(vop_coding_type);
    modulo_time_base = 0;
    for (;;)
    {
        // Tested before each bit, the closing 0 included: bits past the data read as zero, so a
        // cut run would otherwise look finished.
        if (br.GetBytesLeft() < kModuloReserve)
            return VOP_INCOMPLETE;
        if (br.ReadBit() == 0)
            break;
        // Sixty 1-bits are still accepted; the 61st ends the read.
        if (++modulo_time_base > MAX_MODULO_TIME_BASE)
            return VOP_NONE;
    }
    if (br.ReadBit() == 0)
        return VOP_NONE;
    vop_time_increment = br.ReadBits(vol.m_dwTimeIncrementBits);
    br.SkipBits(1); // marker_bit, not tested
    // Both go back to ABSENT before the first exit that leaves a valid record, so an uncoded VOP
    // shows no values from an earlier read.
    vop_rounding_type = ABSENT;
    intra_dc_vlc_thr = ABSENT;
    vop_coded = static_cast<BYTE>(br.ReadBit());
    if (!vop_coded)
    {
        m_bValid = 1;
        return VOP_NONE;
    }
    const BYTE shape = vol.video_object_layer_shape;
    const bool binaryOnly = shape == MPEG4HdrVidObjLayer::SHAPE_BINARY_ONLY;
    if (vol.newpred_enable)
    {
        // vop_id is three bits wider than the time increment, up to the cap: 5 increment bits give
        // 8, and 16 give 15 instead of 19.
        const UINT32 bits =
            vol.m_dwTimeIncrementBits + 3 < kMaxVopIdBits ? vol.m_dwTimeIncrementBits + 3 : kMaxVopIdBits;
        vop_id = static_cast<UINT16>(br.ReadBits(bits));
        vop_id_for_prediction_indication = static_cast<BYTE>(br.ReadBit());
        if (vop_id_for_prediction_indication)
            vop_id_for_prediction = static_cast<UINT16>(br.ReadBits(bits));
        br.SkipBits(1); // marker_bit
    }
    if (!binaryOnly && (vop_coding_type == VOP_P ||
                        (vop_coding_type == VOP_S && vol.sprite_enable == MPEG4HdrVidObjLayer::SPRITE_GMC)))
        vop_rounding_type = static_cast<BYTE>(br.ReadBit());
    if (vol.reduced_resolution_vop_enable && shape == MPEG4HdrVidObjLayer::SHAPE_RECTANGULAR &&
        (vop_coding_type == VOP_I || vop_coding_type == VOP_P))
        vop_reduced_resolution = static_cast<BYTE>(br.ReadBit());
    if (shape != MPEG4HdrVidObjLayer::SHAPE_RECTANGULAR)
    {
        // The I-VOP of a static sprite carries no size or position of its own; the layer header
        // has the sprite's.
        if (!(vol.sprite_enable == MPEG4HdrVidObjLayer::SPRITE_STATIC && vop_coding_type == VOP_I))
        {
            vop_width = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
            vop_height = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
            vop_horizontal_mc_spatial_ref = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
            vop_vertical_mc_spatial_ref = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
        }
        if (!binaryOnly && vol.scalability && vol.enhancement_type)
            background_composition = static_cast<BYTE>(br.ReadBit());
        change_conv_ratio_disable = static_cast<BYTE>(br.ReadBit());
        vop_constant_alpha = static_cast<BYTE>(br.ReadBit());
        if (vop_constant_alpha)
            vop_constant_alpha_value = static_cast<BYTE>(br.ReadBits(8));
    }
    // A binary-only layer codes shape without texture, so the threshold is not in its header and
    // stays ABSENT.
    if (!binaryOnly)
        intra_dc_vlc_thr = static_cast<BYTE>(br.ReadBits(3));
    // Only a layer with NEWPRED or a non-rectangular shape has a header longer than the reserve kept inside
    // modulo_time_base; cut by the end of the data, it waits for more as well.
    if (RanOut(br))
        return VOP_INCOMPLETE;
    // Set only after the overrun test, so that fields filled from zeros past the end do not make a
    // valid record.
    m_bValid = 1;
    return VOP_CODED;
}
} // namespace SPL_MPEG4
