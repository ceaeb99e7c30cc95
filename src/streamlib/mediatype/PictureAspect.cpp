/*
 * Works out a picture's display aspect from its coded size and sample aspect. PictureAspect asks
 * GetSampleAspect for the sample shape, scales the height by it and leaves the width alone, then
 * snaps the ratio to a common one or hands it to ReducedAspect.
 */
#include "streamlib/mediatype/PictureAspect.h"

namespace SPL
{
namespace
{
// ITU-T H.264 Table E-1 (the same in ITU-T H.265): aspect_ratio_idc 0 to 14.
constexpr UINT32 kSampleAspects[15][2] = {{1, 1},   {1, 1},   {12, 11}, {10, 11},  {16, 11},
                                          {40, 33}, {24, 11}, {20, 11}, {32, 11},  {80, 33},
                                          {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3}};
} // namespace

bool GetSampleAspect(UINT32 aspect_ratio_idc, UINT32 sar_width, UINT32 sar_height, SampleAspect& sar)
{
    if (aspect_ratio_idc == kExtendedSAR)
    {
        if (sar_width == 0 || sar_height == 0)
            sar = {};
        else
            sar = {sar_width, sar_height};
        return true;
    }
    if (aspect_ratio_idc < 15)
    {
        sar = {kSampleAspects[aspect_ratio_idc][0], kSampleAspects[aspect_ratio_idc][1]};
        return true;
    }
    // On false sar keeps what it held; PictureAspect then falls back to the plain coded size.
    return false;
}

PictAspect PictureAspect(UINT64 width, UINT64 height, bool aspectInfo, UINT32 aspect_ratio_idc, UINT32 sar_width,
                         UINT32 sar_height)
{
    SampleAspect sar;
    if (!aspectInfo || !GetSampleAspect(aspect_ratio_idc, sar_width, sar_height, sar))
        return ReducedAspect(width, height);
    const UINT64 x = width;
    // The divisor is not 0, since the table holds no 0 and a zero extended side became 1:1.
    // 1440x1080 with index 14 (4:3) gives 3 * 1080 / 4 = 810, and 1440 / 810 is about 1.78, so
    // 16:9.
    const UINT64 y = static_cast<UINT64>(sar.height) * height / sar.width;
    if (x == 0 || y == 0)
        return {};
    // The quotient is taken in double precision and kept in single precision; the bounds stay doubles.
    const float ratio = static_cast<float>(static_cast<double>(x) / static_cast<double>(y));
    if (ratio > 1.111 && ratio < 1.999)
        return ratio > 1.555 ? PictAspect{16, 9} : PictAspect{4, 3};
    // Wide pictures land here: 1920x800 with square samples has the ratio 2.4 and becomes 12:5.
    return ReducedAspect(x, y);
}
} // namespace SPL
