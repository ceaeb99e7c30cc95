// The sequence header of MPEG-1 and MPEG-2 video (ISO/IEC 11172-2 2.4.2.3, ISO/IEC 13818-2 6.2.2.1).
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESSeqHdr : public SPL::BaseHeaderSimple
{
public:
    // Strict: a marker_bit of 0 fails the read.
    virtual bool Read(const BYTE* data, UINT32 size, bool strict = false);
    // The four bytes at data are 00 00 01 B3.
    static bool IsStartCode(const BYTE* data);

    // Frames per second for a frame_rate_code.
    static double FrameRate(BYTE frame_rate_code);
    // 100-ns units per frame for a frame_rate_code, truncated.
    static LONGLONG FrameDuration(BYTE frame_rate_code);
    // The pel aspect ratio for aspect_ratio_information 1 to 14 (ISO/IEC 11172-2 table 2-D.1); 0 otherwise.
    static double PelAspect(BYTE aspect_ratio_information);

    UINT16 horizontal_size_value = 0;
    UINT16 vertical_size_value = 0;
    BYTE aspect_ratio_information = 0;
    BYTE frame_rate_code = 0;
    UINT32 bit_rate_value = 0;
    UINT16 vbv_buffer_size_value = 0;
    BYTE constrained_parameters_flag = 0;
    BYTE marker_bit = 0;
    BYTE load_intra_quantiser_matrix = 0;
    BYTE load_non_intra_quantiser_matrix = 0;

    UINT16 m_wWidth = 0;
    UINT16 m_wHeight = 0;
    double m_dFrameRate = 0;
    double m_dPelAspect = 0;
    LONGLONG m_llFrameDuration = 0;
    // Bits per second.
    UINT32 m_dwBitRate = 0;
};
} // namespace SPL_VES
