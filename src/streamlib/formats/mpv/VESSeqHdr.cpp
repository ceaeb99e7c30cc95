#include "streamlib/formats/mpv/VESSeqHdr.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
namespace
{
// ISO/IEC 13818-2 table 6-4. Code 0 is forbidden and 9 to 15 are reserved: 9 is taken as the 15 fps some MPEG-1
// encoders write it for, the others as 30, and so is 0, so that no frame duration divides by zero.
constexpr double kFrameRates[16] = {30, 23.976, 24, 25, 29.97, 30, 50, 59.94, 60, 15, 30, 30, 30, 30, 30, 30};

constexpr double kPelAspects[15] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                    0.9157, 0.9815, 1.0255, 1.0695, 1.095,  1.1575, 1.2015};

// ISO/IEC 11172-2 2.4.3.2: the intra quantiser matrix is 64 bytes.
constexpr UINT32 kQuantiserMatrixBits = 64 * 8;
} // namespace

double VESSeqHdr::FrameRate(BYTE code)
{
    return kFrameRates[code & 0x0F];
}

LONGLONG VESSeqHdr::FrameDuration(BYTE code)
{
    return static_cast<INT32>(10000000.0 / FrameRate(code));
}

double VESSeqHdr::PelAspect(BYTE aspect)
{
    return aspect >= 1 && aspect <= 14 ? kPelAspects[aspect] : 0;
}

bool VESSeqHdr::IsStartCode(const BYTE* data)
{
    return HasStartCode(data, 4, VES_SEQUENCE_HEADER_CODE);
}

bool VESSeqHdr::Read(const BYTE* data, UINT32 size, bool strict)
{
    Reset();
    if (!HasStartCode(data, size, VES_SEQUENCE_HEADER_CODE))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32);
    horizontal_size_value = static_cast<UINT16>(br.ReadBits(12));
    vertical_size_value = static_cast<UINT16>(br.ReadBits(12));
    aspect_ratio_information = static_cast<BYTE>(br.ReadBits(4));
    frame_rate_code = static_cast<BYTE>(br.ReadBits(4));
    bit_rate_value = br.ReadBits(18);
    marker_bit = static_cast<BYTE>(br.ReadBit());
    if (strict && marker_bit == 0)
        return false;
    vbv_buffer_size_value = static_cast<UINT16>(br.ReadBits(10));
    constrained_parameters_flag = static_cast<BYTE>(br.ReadBit());
    load_intra_quantiser_matrix = static_cast<BYTE>(br.ReadBit());
    if (load_intra_quantiser_matrix)
        br.SkipBits(kQuantiserMatrixBits);
    load_non_intra_quantiser_matrix = static_cast<BYTE>(br.ReadBit());

    m_dFrameRate = FrameRate(frame_rate_code);
    m_llFrameDuration = FrameDuration(frame_rate_code);
    // ISO/IEC 13818-2 table 6-3: 0 is forbidden and 15 reserved.
    if (aspect_ratio_information < 1 || aspect_ratio_information > 14)
        return false;
    m_dPelAspect = PelAspect(aspect_ratio_information);
    m_dwBitRate = bit_rate_value * 400;
    m_wWidth = horizontal_size_value;
    m_wHeight = vertical_size_value;
    m_bValid = 1;
    return true;
}
} // namespace SPL_VES
