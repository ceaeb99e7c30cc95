// The video object plane header (ISO/IEC 14496-2 6.2.5), read with the layer it belongs to, up to
// intra_dc_vlc_thr.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class MPEG4HdrVidObjLayer;

class MPEG4HdrVidObjPlane : public SPL::BaseHeaderSimple
{
public:
    // ISO/IEC 14496-2 table 6-24: vop_coding_type.
    enum ECodingType : UINT32
    {
        VOP_I = 0,
        VOP_P = 1,
        VOP_B = 2,
        VOP_S = 3,
    };
    // ReadWithVOL's answers.
    static constexpr INT32 VOP_CODED = 0;
    static constexpr INT32 VOP_NONE = -1;
    static constexpr INT32 VOP_INCOMPLETE = -2;
    // More 1-bits of modulo_time_base than a minute's: no stream puts VOPs that far apart, and a run of 1-bits
    // must not keep a unit waiting for more data.
    static constexpr UINT32 MAX_MODULO_TIME_BASE = 60;
    // The field values of an element the header does not carry.
    static constexpr BYTE ABSENT = 0xFF;

    // True exactly when ReadWithVOL answers VOP_CODED.
    virtual bool Read(const BYTE* data, UINT32 size, const MPEG4HdrVidObjLayer& vol);
    // A VOP means nothing without its layer.
    virtual bool Read(const BYTE*, UINT32) { return false; }
    // VOP_CODED for a coded VOP. VOP_NONE when the data is no VOP, the layer is not valid, the marker after
    // modulo_time_base is 0, modulo_time_base counts more than a minute, or the VOP is not coded (the record is
    // then valid with vop_coded 0). VOP_INCOMPLETE when fewer than 4 bytes are left inside modulo_time_base, or
    // the header runs past size: more data may complete it.
    virtual INT32 ReadWithVOL(const BYTE* data, UINT32 size, const MPEG4HdrVidObjLayer& vol);
    // Only vop_coding_type.
    virtual bool ReadCodingType(const BYTE* data, UINT32 size);

    UINT32 vop_coding_type = VOP_I;
    BYTE m_bCodingType = VOP_I;
    UINT32 vop_time_increment = 0;
    // The number of its 1-bits: whole seconds since the time base.
    UINT32 modulo_time_base = 0;
    BYTE vop_coded = 0;
    BYTE vop_rounding_type = ABSENT;
    BYTE intra_dc_vlc_thr = ABSENT;
    UINT16 vop_id = 0;
    BYTE vop_id_for_prediction_indication = 0;
    UINT16 vop_id_for_prediction = 0;
    BYTE vop_reduced_resolution = 0;
    UINT16 vop_width = 0;
    UINT16 vop_height = 0;
    UINT16 vop_horizontal_mc_spatial_ref = 0;
    UINT16 vop_vertical_mc_spatial_ref = 0;
    BYTE background_composition = 0;
    BYTE change_conv_ratio_disable = 0;
    BYTE vop_constant_alpha = 0;
    BYTE vop_constant_alpha_value = 0;
};
} // namespace SPL_MPEG4
