// The video object layer header (ISO/IEC 14496-2 6.2.3): the configuration every VOP of the layer is read with.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL
{
class BitstreamReader;
}

namespace SPL_MPEG4
{
class MPEG4HdrVisObjStart;

class MPEG4HdrVidObjLayer : public SPL::BaseHeaderSimple
{
public:
    // ISO/IEC 14496-2 table 6-14: video_object_layer_shape.
    enum EShape : BYTE
    {
        SHAPE_RECTANGULAR = 0,
        SHAPE_BINARY = 1,
        SHAPE_BINARY_ONLY = 2,
        SHAPE_GRAYSCALE = 3,
    };
    // ISO/IEC 14496-2 table V2-2: sprite_enable.
    enum ESprite : BYTE
    {
        SPRITE_NONE = 0,
        SPRITE_STATIC = 1,
        SPRITE_GMC = 2,
    };
    // ISO/IEC 14496-2 table 6-10: the Fine Granularity Scalable object type, read by a syntax of its own.
    static constexpr BYTE TYPE_FGS = 18;
    // ISO/IEC 14496-2 table 6-12: aspect_ratio_info that carries par_width and par_height.
    static constexpr BYTE ASPECT_EXTENDED_PAR = 15;

    void Reset() override
    {
        m_bValid = 0;
        m_bCut = 0;
    }
    // After the start code, in the syntax of ISO/IEC 14496-2 6.2.3; the visual object gives the version when the
    // layer names none (none given: version 1). Only the valid flag is cleared: a field whose syntax element is
    // absent keeps its value. A header that runs past size does not read (IsCut then tells so).
    virtual bool Read(const BYTE* data, UINT32 size, const MPEG4HdrVisObjStart* visualObject = nullptr);
    // The four bytes at data are 00 00 01 20 to 2F.
    static bool IsStartCode(const BYTE* data);
    bool IsCut() const { return m_bCut != 0; }

    BYTE video_object_layer_id = 0;
    BYTE random_accessible_vol = 0;
    BYTE video_object_type_indication = 0;
    BYTE is_object_layer_identifier = 0;
    BYTE video_object_layer_verid = 1;
    BYTE video_object_layer_priority = 0;
    BYTE aspect_ratio_info = 0;
    BYTE par_width = 0;
    BYTE par_height = 0;
    BYTE vol_control_parameters = 0;
    BYTE chroma_format = 0;
    BYTE low_delay = 0;
    BYTE vbv_parameters = 0;
    BYTE video_object_layer_shape = SHAPE_RECTANGULAR;
    UINT16 vop_time_increment_resolution = 0;
    BYTE fixed_vop_rate = 0;
    // The bits of vop_time_increment: those of vop_time_increment_resolution - 1.
    UINT32 m_dwTimeIncrementBits = 0;
    UINT32 fixed_vop_time_increment = 0;
    UINT32 video_object_layer_width = 0;
    UINT32 video_object_layer_height = 0;
    BYTE interlaced = 0;
    BYTE obmc_disable = 0;
    BYTE sprite_enable = SPRITE_NONE;
    BYTE sadct_disable = 0;
    BYTE not_8_bit = 0;
    BYTE quant_precision = 0;
    BYTE bits_per_pixel = 0;
    BYTE no_gray_quant_update = 0;
    BYTE composition_method = 0;
    BYTE linear_composition = 0;
    BYTE quant_type = 0;
    BYTE quarter_sample = 0;
    BYTE complexity_estimation_disable = 0;
    BYTE resync_marker_disable = 0;
    BYTE data_partitioned = 0;
    BYTE reversible_vlc = 0;
    BYTE newpred_enable = 0;
    BYTE scalability = 0;
    BYTE fgs_layer_type = 0;
    BYTE fgs_priority = 0;
    BYTE fgs_ref_layer_id = 0;
    BYTE fgs_flags[5] = {};
    UINT16 first_half_bit_rate = 0;
    UINT16 latter_half_bit_rate = 0;
    UINT16 first_half_vbv_buffer_size = 0;
    BYTE latter_half_vbv_buffer_size = 0;
    UINT16 first_half_vbv_occupancy = 0;
    UINT16 latter_half_vbv_occupancy = 0;
    BYTE video_object_layer_shape_extension = 0;
    UINT16 sprite_width = 0;
    UINT16 sprite_height = 0;
    UINT16 sprite_left_coordinate = 0;
    UINT16 sprite_top_coordinate = 0;
    BYTE no_of_sprite_warping_points = 0;
    BYTE sprite_warping_accuracy = 0;
    BYTE sprite_brightness_change = 0;
    BYTE low_latency_sprite_enable = 0;
    BYTE load_intra_quant_mat = 0;
    BYTE load_nonintra_quant_mat = 0;
    BYTE requested_upstream_message_type = 0;
    BYTE newpred_segment_type = 0;
    BYTE reduced_resolution_vop_enable = 0;
    BYTE estimation_method = 0;
    BYTE shape_complexity_estimation_disable = 0;
    BYTE opaque = 0;
    BYTE transparent = 0;
    BYTE intra_cae = 0;
    BYTE inter_cae = 0;
    BYTE no_update = 0;
    BYTE upsampling = 0;
    BYTE texture_complexity_estimation_set_1_disable = 0;
    BYTE intra_blocks = 0;
    BYTE inter_blocks = 0;
    BYTE inter4v_blocks = 0;
    BYTE not_coded_blocks = 0;
    BYTE texture_complexity_estimation_set_2_disable = 0;
    BYTE dct_coefs = 0;
    BYTE dct_lines = 0;
    BYTE vlc_symbols = 0;
    BYTE vlc_bits = 0;
    BYTE motion_compensation_complexity_disable = 0;
    BYTE apm = 0;
    BYTE npm = 0;
    BYTE interpolate_mc_q = 0;
    BYTE forw_back_mc_q = 0;
    BYTE halfpel2 = 0;
    BYTE halfpel4 = 0;
    BYTE version2_complexity_estimation_disable = 0;
    BYTE sadct = 0;
    BYTE quarterpel = 0;
    BYTE hierarchy_type = 0;
    BYTE ref_layer_id = 0;
    BYTE ref_layer_sampling_direc = 0;
    BYTE hor_sampling_factor_n = 0;
    BYTE hor_sampling_factor_m = 0;
    BYTE vert_sampling_factor_n = 0;
    BYTE vert_sampling_factor_m = 0;
    BYTE enhancement_type = 0;
    BYTE use_ref_shape = 0;
    BYTE use_ref_texture = 0;
    BYTE shape_hor_sampling_factor_n = 0;
    BYTE shape_hor_sampling_factor_m = 0;
    BYTE shape_vert_sampling_factor_n = 0;
    BYTE shape_vert_sampling_factor_m = 0;

protected:
    bool ReadFGS(SPL::BitstreamReader& br);
    void ReadComplexityEstimation(SPL::BitstreamReader& br);

    BYTE m_bCut = 0;
};
} // namespace SPL_MPEG4
