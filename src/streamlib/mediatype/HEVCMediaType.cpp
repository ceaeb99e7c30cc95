/*
 * Describes an HEVC stream as one video type and offers it twice, under two subtypes. For a
 * detected stream the sequence parameter set supplies size, frame time and aspect, and the
 * descriptor's bytes are placed behind the VIDEOINFOHEADER2. An undetected stream gets both offers
 * without a format block.
 */
#include "streamlib/mediatype/HEVCMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"
#include "streamlib/mediatype/PictureAspect.h"

namespace SPL_HEVC
{
namespace
{
constexpr LONG kPelsPerMeter = 2000;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const HEVCDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_HEVC);
    // These two settings are made ahead of the detection test, so they hold for a type without a
    // format as well.
    mt.SetVariableSize();
    mt.SetTemporalCompression(TRUE);
    // With 80 configuration bytes the block is the structure plus 81 bytes, and biSize becomes 40
    // + 1 + 80 = 121.
    if (descriptor->IsDetected())
    {
        // The configuration bytes follow the structure, and one byte 0 follows them.
        auto* vi = SPL::AllocFormatWithConfigAs<VIDEOINFOHEADER2>(mt, FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2) + 1,
                                                                  *descriptor, sizeof(VIDEOINFOHEADER2));
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        const HEVCHdrSPS& sps = descriptor->m_SPS;
        const UINT32 width = sps.pic_width_in_luma_samples;
        const UINT32 height = sps.pic_height_in_luma_samples;
        vi->rcSource = vi->rcTarget = SPL::PictureRect(width, height);
        vi->AvgTimePerFrame = sps.GetTimePerFrame();
        // The sample aspect counts only when both the VUI and its aspect part are present; the
        // flag passed on tells PictureAspect so.
        const SPL::PictAspect aspect =
            SPL::PictureAspect(width, height, sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag,
                               sps.aspect_ratio_idc, sps.sar_width, sps.sar_height);
        vi->dwPictAspectRatioX = aspect.x;
        vi->dwPictAspectRatioY = aspect.y;
        vi->dwControlFlags = 0;
        // The bitmap header reaches over the configuration bytes and the byte after them.
        vi->bmiHeader.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + 1 + descriptor->GetDataSize());
        vi->bmiHeader.biWidth = SPL::ClampLong(width);
        vi->bmiHeader.biHeight = SPL::ClampLong(height);
        vi->bmiHeader.biPlanes = 1;
        vi->bmiHeader.biCompression = MAKEFOURCC('H', 'E', 'V', 'C');
        vi->bmiHeader.biSizeImage = 0;
        vi->bmiHeader.biXPelsPerMeter = kPelsPerMeter;
        vi->bmiHeader.biYPelsPerMeter = kPelsPerMeter;
    }
    SPL::Offer(handler, mt);
    // Only the subtype changes between the offers. The format block is shared, so biCompression
    // still reads HEVC in the second one.
    mt.SetSubtype(&MEDIASUBTYPE_HEVC_2);
    SPL::Offer(handler, mt);
    // This builder writes no line of its own.
    return S_OK;
}
} // namespace SPL_HEVC
