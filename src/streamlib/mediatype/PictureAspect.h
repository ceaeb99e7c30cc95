// The picture aspect ratio of the H.264 and HEVC builders, from the coded size and the VUI's sample aspect ratio
// (ITU-T H.264 E.2.1 and ITU-T H.265 E.3.1, Table E-1): display aspects near the common ones are taken as 16:9 or
// 4:3, every other is kept as the reduced ratio.
#pragma once

#include "platform/Types.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL
{
// aspect_ratio_idc 255: the sample aspect is sar_width:sar_height.
constexpr UINT32 kExtendedSAR = 255;

struct SampleAspect
{
    UINT32 width = 1;
    UINT32 height = 1;
};

// The sample aspect of aspect_ratio_idc 0 to 14 (Table E-1; 0, unspecified, as square samples) and, for 255, of
// sar_width:sar_height with both taken as 1 when either is 0. False for the reserved 15 to 254.
bool GetSampleAspect(UINT32 aspect_ratio_idc, UINT32 sar_width, UINT32 sar_height, SampleAspect& sar);

// width:height reduced, or, with aspectInfo (the VUI is present and aspect_ratio_info_present_flag set) and a
// known aspect_ratio_idc, width : sar_height x height / sar_width, rounded to 16:9 or 4:3 when it lies between
// 1.111 and 1.999, reduced otherwise. No side is 0: a size or a quotient of 0 gives 1:1.
PictAspect PictureAspect(UINT64 width, UINT64 height, bool aspectInfo, UINT32 aspect_ratio_idc, UINT32 sar_width,
                         UINT32 sar_height);
} // namespace SPL
