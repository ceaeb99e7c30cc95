// The picture coding extension of MPEG-2 video (ISO/IEC 13818-2 6.2.3.1).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESPictureCodingExt : public SPL::BaseHeaderSimple
{
public:
    virtual bool Read(const BYTE* data, UINT32 size);

    BYTE f_code[2][2] = {};
    BYTE intra_dc_precision = 0;
    // 1 top field, 2 bottom field, 3 frame picture.
    BYTE picture_structure = 0;
    BYTE top_field_first = 0;
    BYTE frame_pred_frame_dct = 0;
    BYTE concealment_motion_vectors = 0;
    BYTE q_scale_type = 0;
    BYTE intra_vlc_format = 0;
    BYTE alternate_scan = 0;
    BYTE repeat_first_field = 0;
    BYTE chroma_420_type = 0;
    BYTE progressive_frame = 0;
    BYTE composite_display_flag = 0;
    // Read only when composite_display_flag is set.
    BYTE v_axis = 0;
    BYTE field_sequence = 0;
    BYTE sub_carrier = 0;
    BYTE burst_amplitude = 0;
    BYTE sub_carrier_phase = 0;
};
} // namespace SPL_VES
