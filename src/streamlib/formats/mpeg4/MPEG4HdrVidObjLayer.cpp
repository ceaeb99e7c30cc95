/*
 * Parses a video object layer header bit by bit; earlier fields decide which later ones are
 * present, so the reads must keep their order. Read handles the start code and object type, then
 * either hands over to ReadFGS or goes on itself, calling ReadComplexityEstimation for that
 * optional block. Failures behind the start code go through one lambda that records in m_bCut
 * whether the data ran out. m_bValid is set only after a last check for that, so fields of a
 * failed read may be partly filled and must not be used.
 */
#include "streamlib/formats/mpeg4/MPEG4HdrVidObjLayer.h"

#include "streamlib/formats/mpeg4/MPEG4HdrVisObjStart.h"
#include "streamlib/formats/mpeg4/MPEG4StartCode.h"

namespace SPL_MPEG4
{
namespace
{
// ISO/IEC 14496-2 table V2-1: the auxiliary components of a grayscale shape by video_object_layer_shape_extension
// (alpha alone, then disparity, depth and texture, each alone, with alpha, twice, and twice with alpha); 13 to
// 15 are reserved.
constexpr BYTE kAuxCompCount[13] = {1, 1, 2, 2, 3, 1, 2, 2, 3, 1, 2, 2, 3};

// The bits of value: 0 for 0.
UINT32 BitLength(UINT32 value)
{
    // Counts shifts until nothing is left: 24 is 11000 in binary and gives 5.
    UINT32 bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// ISO/IEC 14496-2 6.3.3: a quantiser matrix is up to 64 8-bit values in zigzag order; a 0 ends it early.
void SkipQuantMatrix(SPL::BitstreamReader& br)
{
    // The ending 0 is consumed as part of the matrix, so the reader stands on the next field
    // either way. The values themselves are not kept.
    for (int i = 0; i < 64; ++i)
        if (br.ReadBits(8) == 0)
            break;
}

// A flag and the matrix it announces.
BYTE ReadQuantMatrix(SPL::BitstreamReader& br)
{
    // The flag is returned so that the caller can store it; the matrix is read only to move past
    // it.
    const BYTE load = static_cast<BYTE>(br.ReadBit());
    if (load)
        SkipQuantMatrix(br);
    return load;
}

BYTE Bit(SPL::BitstreamReader& br)
{
    return static_cast<BYTE>(br.ReadBit());
}
} // namespace

bool MPEG4HdrVidObjLayer::IsStartCode(const BYTE* data)
{
    // The size is given as 4 without being known here, so the caller must guarantee four readable
    // bytes.
    return HasStartCode(data, 4, MPEG4_VOL_FIRST, MPEG4_VOL_LAST);
}

// visualObject may be null; it only supplies the version for a layer that does not name its own.
bool MPEG4HdrVidObjLayer::Read(const BYTE* data, UINT32 size, const MPEG4HdrVisObjStart* visualObject)
{
    Reset();
    if (!HasStartCode(data, size, MPEG4_VOL_FIRST, MPEG4_VOL_LAST))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size);
    // A failure after reading past the data may be the cut's doing, not the header's: it is left for the whole
    // unit.
    auto fail = [this, &br]()
    {
        // Reads past the end give 0, so a cut header usually shows up as a failed marker or a zero
        // resolution. Asking the reader here tells that apart from a header that is wrong in
        // itself.
        m_bCut = RanOut(br) ? 1 : 0;
        return false;
    };
    // The id is the low four bits of the start code's last byte, so it ranges from 0 to 15.
    video_object_layer_id = data[3] & 0x0F;
    random_accessible_vol = Bit(br);
    video_object_type_indication = static_cast<BYTE>(br.ReadBits(8));
    // An FGS layer shares only the two fields above with the others. ReadFGS sets m_bValid itself,
    // and its failures still pass through the lambda to set m_bCut.
    if (video_object_type_indication == TYPE_FGS)
        return ReadFGS(br) ? true : fail();

    // The layer's own version wins; without one it takes that of the visual object, and without
    // that it counts as version 1.
    is_object_layer_identifier = Bit(br);
    if (is_object_layer_identifier)
    {
        video_object_layer_verid = static_cast<BYTE>(br.ReadBits(4));
        video_object_layer_priority = static_cast<BYTE>(br.ReadBits(3));
    }
    else
        video_object_layer_verid = visualObject != nullptr ? visualObject->visual_object_verid : 1;
    // Decides the presence or width of many later fields. A wrong value here would shift every
    // read behind the first such field.
    const bool version1 = video_object_layer_verid == 1;

    aspect_ratio_info = static_cast<BYTE>(br.ReadBits(4));
    if (aspect_ratio_info == ASPECT_EXTENDED_PAR)
    {
        par_width = static_cast<BYTE>(br.ReadBits(8));
        par_height = static_cast<BYTE>(br.ReadBits(8));
    }
    vol_control_parameters = Bit(br);
    if (vol_control_parameters)
    {
        chroma_format = static_cast<BYTE>(br.ReadBits(2));
        low_delay = Bit(br);
        vbv_parameters = Bit(br);
        if (vbv_parameters)
        {
            // The markers between the halves are passed over untested.
            first_half_bit_rate = static_cast<UINT16>(br.ReadBits(15));
            br.SkipBits(1);
            latter_half_bit_rate = static_cast<UINT16>(br.ReadBits(15));
            br.SkipBits(1);
            first_half_vbv_buffer_size = static_cast<UINT16>(br.ReadBits(15));
            br.SkipBits(1);
            latter_half_vbv_buffer_size = static_cast<BYTE>(br.ReadBits(3));
            first_half_vbv_occupancy = static_cast<UINT16>(br.ReadBits(11));
            br.SkipBits(1);
            latter_half_vbv_occupancy = static_cast<UINT16>(br.ReadBits(15));
            br.SkipBits(1);
        }
    }
    video_object_layer_shape = static_cast<BYTE>(br.ReadBits(2));
    if (video_object_layer_shape == SHAPE_GRAYSCALE && !version1)
    {
        video_object_layer_shape_extension = static_cast<BYTE>(br.ReadBits(4));
        // Refusing 13 to 15 here keeps the later lookup in kAuxCompCount within its 13 entries.
        if (video_object_layer_shape_extension >= sizeof(kAuxCompCount))
            return fail();
    }
    // A marker bit, which must be 1. Testing it catches a reader that has lost its place as well
    // as a damaged header.
    if (br.ReadBit() != 1)
        return fail();
    vop_time_increment_resolution = static_cast<UINT16>(br.ReadBits(16));
    // The zero test must come before the subtraction below, which would wrap to 0xFFFFFFFF and
    // give a width of 32 bits.
    if (br.ReadBit() != 1 || vop_time_increment_resolution == 0)
        return fail();
    // Enough bits for the increments 0 to resolution - 1: a resolution of 25 gives 5 bits, 30000
    // gives 15, and 1 gives 0.
    m_dwTimeIncrementBits = BitLength(vop_time_increment_resolution - 1u);
    fixed_vop_rate = Bit(br);
    if (fixed_vop_rate)
        fixed_vop_time_increment = br.ReadBits(m_dwTimeIncrementBits);

    // A binary-only layer has a shape but no texture, so its header ends here, without size,
    // sprite, quantiser or prediction fields. It needs its own check for running out because it
    // returns before the common one.
    if (video_object_layer_shape == SHAPE_BINARY_ONLY)
    {
        if (!version1)
        {
            scalability = Bit(br);
            if (scalability)
            {
                ref_layer_id = static_cast<BYTE>(br.ReadBits(4));
                shape_hor_sampling_factor_n = static_cast<BYTE>(br.ReadBits(5));
                shape_hor_sampling_factor_m = static_cast<BYTE>(br.ReadBits(5));
                shape_vert_sampling_factor_n = static_cast<BYTE>(br.ReadBits(5));
                shape_vert_sampling_factor_m = static_cast<BYTE>(br.ReadBits(5));
            }
        }
        resync_marker_disable = Bit(br);
        if (RanOut(br))
            return fail();
        m_bValid = 1;
        return true;
    }

    // Only a rectangular layer states its size in this header. Each 13-bit value, at most 8191,
    // stands between marker bits that are tested.
    if (video_object_layer_shape == SHAPE_RECTANGULAR)
    {
        if (br.ReadBit() != 1)
            return fail();
        video_object_layer_width = br.ReadBits(13);
        if (br.ReadBit() != 1)
            return fail();
        video_object_layer_height = br.ReadBits(13);
        if (br.ReadBit() != 1)
            return fail();
    }
    interlaced = Bit(br);
    obmc_disable = Bit(br);
    // One bit in version 1 and two otherwise. Reading the wrong width would misplace everything
    // that follows.
    sprite_enable = static_cast<BYTE>(br.ReadBits(version1 ? 1 : 2));
    // Both sprite kinds carry warping parameters, but only a static sprite has a size and position
    // of its own and the low latency flag.
    if (sprite_enable == SPRITE_STATIC || sprite_enable == SPRITE_GMC)
    {
        if (sprite_enable == SPRITE_STATIC)
        {
            // The markers after each coordinate are passed over untested.
            sprite_width = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
            sprite_height = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
            sprite_left_coordinate = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
            sprite_top_coordinate = static_cast<UINT16>(br.ReadBits(13));
            br.SkipBits(1);
        }
        no_of_sprite_warping_points = static_cast<BYTE>(br.ReadBits(6));
        sprite_warping_accuracy = static_cast<BYTE>(br.ReadBits(2));
        sprite_brightness_change = Bit(br);
        if (sprite_enable == SPRITE_STATIC)
            low_latency_sprite_enable = Bit(br);
    }
    // Absent for rectangular layers and for version 1, so nothing may be read for them.
    if (!version1 && video_object_layer_shape != SHAPE_RECTANGULAR)
        sadct_disable = Bit(br);
    not_8_bit = Bit(br);
    if (not_8_bit)
    {
        quant_precision = static_cast<BYTE>(br.ReadBits(4));
        bits_per_pixel = static_cast<BYTE>(br.ReadBits(4));
    }
    if (video_object_layer_shape == SHAPE_GRAYSCALE)
    {
        no_gray_quant_update = Bit(br);
        composition_method = Bit(br);
        linear_composition = Bit(br);
    }
    // Matrices follow only when this flag is 1. Each has its own load flag, so a layer can set it
    // and still send none.
    quant_type = Bit(br);
    if (quant_type)
    {
        load_intra_quant_mat = ReadQuantMatrix(br);
        load_nonintra_quant_mat = ReadQuantMatrix(br);
        if (video_object_layer_shape == SHAPE_GRAYSCALE)
        {
            // A version 1 layer names no extension: its one auxiliary component is alpha.
            const BYTE components = version1 ? 1 : kAuxCompCount[video_object_layer_shape_extension];
            // Each auxiliary component has an intra and a non-intra matrix. Their flags are not
            // kept, but the bits must be consumed to reach the next field. Extension 4 names 3
            // components and so takes 6 flags.
            for (BYTE i = 0; i < components; ++i)
            {
                ReadQuantMatrix(br);
                ReadQuantMatrix(br);
            }
        }
    }
    if (!version1)
        quarter_sample = Bit(br);
    complexity_estimation_disable = Bit(br);
    // The flag is inverted: 0 means that the estimation block follows. The call returns no result;
    // if it runs past the data, the check at the end of this method notices.
    if (!complexity_estimation_disable)
        ReadComplexityEstimation(br);
    resync_marker_disable = Bit(br);
    data_partitioned = Bit(br);
    if (data_partitioned)
        reversible_vlc = Bit(br);
    // Cleared explicitly because version 1 has no such bit in the stream.
    newpred_enable = 0;
    if (!version1)
    {
        newpred_enable = Bit(br);
        if (newpred_enable)
        {
            requested_upstream_message_type = static_cast<BYTE>(br.ReadBits(2));
            newpred_segment_type = Bit(br);
        }
        reduced_resolution_vop_enable = Bit(br);
    }
    scalability = Bit(br);
    if (scalability)
    {
        hierarchy_type = Bit(br);
        ref_layer_id = static_cast<BYTE>(br.ReadBits(4));
        ref_layer_sampling_direc = Bit(br);
        hor_sampling_factor_n = static_cast<BYTE>(br.ReadBits(5));
        hor_sampling_factor_m = static_cast<BYTE>(br.ReadBits(5));
        vert_sampling_factor_n = static_cast<BYTE>(br.ReadBits(5));
        vert_sampling_factor_m = static_cast<BYTE>(br.ReadBits(5));
        enhancement_type = Bit(br);
        // These are the same shape factors that a binary-only layer reads in its own branch; here
        // they come only with binary shape and hierarchy_type 0.
        if (video_object_layer_shape == SHAPE_BINARY && hierarchy_type == 0)
        {
            use_ref_shape = Bit(br);
            use_ref_texture = Bit(br);
            shape_hor_sampling_factor_n = static_cast<BYTE>(br.ReadBits(5));
            shape_hor_sampling_factor_m = static_cast<BYTE>(br.ReadBits(5));
            shape_vert_sampling_factor_n = static_cast<BYTE>(br.ReadBits(5));
            shape_vert_sampling_factor_m = static_cast<BYTE>(br.ReadBits(5));
        }
    }
    // Zeros read past the end can pass for ordinary field values, and there are no tested markers
    // in this last stretch. Without this check a truncated header could be taken as valid.
    if (RanOut(br))
        return fail();
    m_bValid = 1;
    return true;
}

// ISO/IEC 14496-2 6.2.3, define_vop_complexity_estimation_header.
void MPEG4HdrVidObjLayer::ReadComplexityEstimation(SPL::BitstreamReader& br)
{
    // Methods 2 and 3 have no fields read here, and the caller goes on with the bit right after
    // these two.
    estimation_method = static_cast<BYTE>(br.ReadBits(2));
    if (estimation_method != 0 && estimation_method != 1)
        return;
    // Each group below is led by a disable flag, so its bits are present when the flag is 0. With
    // all groups disabled, method 0 takes 8 bits: two for the method, four flags and two markers.
    shape_complexity_estimation_disable = Bit(br);
    if (!shape_complexity_estimation_disable)
    {
        opaque = Bit(br);
        transparent = Bit(br);
        intra_cae = Bit(br);
        inter_cae = Bit(br);
        no_update = Bit(br);
        upsampling = Bit(br);
    }
    texture_complexity_estimation_set_1_disable = Bit(br);
    if (!texture_complexity_estimation_set_1_disable)
    {
        intra_blocks = Bit(br);
        inter_blocks = Bit(br);
        inter4v_blocks = Bit(br);
        not_coded_blocks = Bit(br);
    }
    br.SkipBits(1); // marker_bit
    texture_complexity_estimation_set_2_disable = Bit(br);
    if (!texture_complexity_estimation_set_2_disable)
    {
        dct_coefs = Bit(br);
        dct_lines = Bit(br);
        vlc_symbols = Bit(br);
        vlc_bits = Bit(br);
    }
    motion_compensation_complexity_disable = Bit(br);
    if (!motion_compensation_complexity_disable)
    {
        apm = Bit(br);
        npm = Bit(br);
        interpolate_mc_q = Bit(br);
        forw_back_mc_q = Bit(br);
        halfpel2 = Bit(br);
        halfpel4 = Bit(br);
    }
    br.SkipBits(1); // marker_bit
    // Only method 1 carries the version 2 group, itself led by a disable flag.
    if (estimation_method == 1)
    {
        version2_complexity_estimation_disable = Bit(br);
        if (!version2_complexity_estimation_disable)
        {
            sadct = Bit(br);
            quarterpel = Bit(br);
        }
    }
}

// The layer of a Fine Granularity Scalable object (ISO/IEC 14496-2 Amendment 2): its own header after the object
// type.
bool MPEG4HdrVidObjLayer::ReadFGS(SPL::BitstreamReader& br)
{
    // Three runs of 1-bits, each ended by a 0-bit; past the data the reader gives 0 and ends them.
    auto skipRuns = [&br]()
    {
        // The bits 110 0 10, for example, are three runs of lengths 2, 0 and 1. The lengths are
        // not kept.
        for (int run = 0; run < 3; ++run)
            while (br.ReadBit() != 0)
            {
            }
    };
    // The reader stands right behind the object type here. No layer version is read on this path,
    // so no field below depends on one.
    fgs_layer_type = static_cast<BYTE>(br.ReadBits(2));
    fgs_priority = static_cast<BYTE>(br.ReadBits(3));
    aspect_ratio_info = static_cast<BYTE>(br.ReadBits(4));
    if (aspect_ratio_info == ASPECT_EXTENDED_PAR)
    {
        par_width = static_cast<BYTE>(br.ReadBits(8));
        par_height = static_cast<BYTE>(br.ReadBits(8));
    }
    vol_control_parameters = Bit(br);
    if (vol_control_parameters)
    {
        chroma_format = static_cast<BYTE>(br.ReadBits(2));
        low_delay = Bit(br);
    }
    if (br.ReadBit() != 1)
        return false;
    vop_time_increment_resolution = static_cast<UINT16>(br.ReadBits(16));
    if (br.ReadBit() != 1)
        return false;
    // A resolution of 0 is accepted on this path and takes a width of 10 bits. Otherwise the width
    // is that of the resolution itself: 25 gives 5 bits.
    m_dwTimeIncrementBits = vop_time_increment_resolution != 0 ? BitLength(vop_time_increment_resolution) : 10;
    fixed_vop_rate = Bit(br);
    if (fixed_vop_rate)
        fixed_vop_time_increment = br.ReadBits(m_dwTimeIncrementBits);
    if (br.ReadBit() != 1)
        return false;
    video_object_layer_width = br.ReadBits(13);
    if (br.ReadBit() != 1)
        return false;
    video_object_layer_height = br.ReadBits(13);
    if (br.ReadBit() != 1)
        return false;
    interlaced = Bit(br);
    // Types 2 and 3 name a reference layer. Below, types 1 and 3 read the first pair of flags and
    // types 2 and 3 the second, so type 3 reads both and type 0 neither.
    if (fgs_layer_type == 2 || fgs_layer_type == 3)
        fgs_ref_layer_id = static_cast<BYTE>(br.ReadBits(4));
    if (fgs_layer_type == 1 || fgs_layer_type == 3)
    {
        fgs_flags[0] = Bit(br);
        // The second flag exists only if the first is 1, and the runs only if both are.
        if (fgs_flags[0])
        {
            fgs_flags[1] = Bit(br);
            if (fgs_flags[1])
                skipRuns();
        }
    }
    if (fgs_layer_type == 2 || fgs_layer_type == 3)
    {
        fgs_flags[2] = Bit(br);
        if (fgs_flags[2])
        {
            fgs_flags[3] = Bit(br);
            if (fgs_flags[3])
                skipRuns();
        }
    }
    quarter_sample = Bit(br);
    fgs_flags[4] = Bit(br);
    // Returning false is enough: Read then asks the reader again and marks the header as cut.
    if (RanOut(br))
        return false;
    m_bValid = 1;
    return true;
}
} // namespace SPL_MPEG4
