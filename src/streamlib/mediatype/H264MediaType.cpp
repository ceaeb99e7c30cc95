/*
 * Builds an MPEG2VIDEOINFO from the sequence parameter set of a detected H.264 stream and offers
 * it. The NAL length size then picks the subtypes: one for length-prefixed units, two for start
 * codes. SetPelsPerMeter and PictureAspect each express the sample aspect in their own fields,
 * from the same VUI values.
 */
#include "streamlib/mediatype/H264MediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"
#include "streamlib/mediatype/PictureAspect.h"

namespace SPL_H264
{
namespace
{
// The pels-per-metre pair without a sample aspect; with one, one side stays at kPelsPerMeter and the other
// carries the aspect.
constexpr LONG kPelsPerMeter = 2868;
constexpr LONG kDefaultYPelsPerMeter = 3128;

// The ratio of Y to X pels equals sample width to height. An extended aspect of 4:3 keeps X at
// 2868 and gives Y 4 * 2868 / 3 = 3824.
void SetPelsPerMeter(const H264HdrSeqParSet& sps, BITMAPINFOHEADER& bmi)
{
    // Set first, so that the early return below leaves this pair in place.
    bmi.biXPelsPerMeter = kPelsPerMeter;
    bmi.biYPelsPerMeter = kDefaultYPelsPerMeter;
    SPL::SampleAspect sar;
    if (!sps.vui_parameters_present_flag || !sps.aspect_ratio_info_present_flag ||
        !SPL::GetSampleAspect(sps.aspect_ratio_idc, sps.sar_width, sps.sar_height, sar))
        return;
    // The extended SAR is the one taken as 1:1 when a side of it is 0, so neither quotient divides by zero.
    if (sps.aspect_ratio_idc == SPL::kExtendedSAR)
        bmi.biYPelsPerMeter = SPL::ClampLong(LONGLONG{sar.width} * kPelsPerMeter / sar.height);
    else
    {
        // Other aspects scale X instead: 4:3 gives 3 * 2868 / 4 = 2151, the same ratio as in the
        // extended case.
        bmi.biYPelsPerMeter = kPelsPerMeter;
        bmi.biXPelsPerMeter = SPL::ClampLong(LONGLONG{sar.height} * kPelsPerMeter / sar.width);
    }
}
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const H264StreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    if (descriptor->IsDetected())
    {
        // The configuration starts at the structure's sequence header member, inside the
        // structure, and not behind it. The block is still sized as the whole structure plus the
        // configuration.
        auto* vi = SPL::AllocFormatWithConfigAs<MPEG2VIDEOINFO>(mt, FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO),
                                                                *descriptor, MPEG2VIDEOINFO_HEADER_OFFSET);
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        const H264HdrSeqParSet& sps = descriptor->m_SPS;
        // The coded size goes into the bitmap header and the aspect, while the rectangles come
        // from the picture rectangle. Both are held wide and clamped when stored in LONG fields.
        const LONGLONG width = sps.GetCodedWidth();
        const LONGLONG height = sps.GetCodedHeight();
        const H264PictureRect picture = sps.GetPictureRect();
        VIDEOINFOHEADER2& hdr = vi->hdr;
        hdr.rcSource = {SPL::ClampLong(picture.left), SPL::ClampLong(picture.top), SPL::ClampLong(picture.right),
                        SPL::ClampLong(picture.bottom)};
        hdr.rcTarget = hdr.rcSource;
        hdr.AvgTimePerFrame = sps.GetTimePerFrame();
        hdr.dwInterlaceFlags = descriptor->m_bInterlaced != 0 ? AMINTERLACE_IsInterlaced : 0;
        const SPL::PictAspect aspect =
            SPL::PictureAspect(static_cast<UINT64>(width), static_cast<UINT64>(height),
                               sps.vui_parameters_present_flag && sps.aspect_ratio_info_present_flag,
                               sps.aspect_ratio_idc, sps.sar_width, sps.sar_height);
        hdr.dwPictAspectRatioX = aspect.x;
        hdr.dwPictAspectRatioY = aspect.y;
        hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        hdr.bmiHeader.biWidth = SPL::ClampLong(width);
        hdr.bmiHeader.biHeight = SPL::ClampLong(height);
        SetPelsPerMeter(sps, hdr.bmiHeader);
        vi->dwStartTimeCode = 0;
        vi->dwProfile = sps.profile_idc;
        vi->dwLevel = sps.level_idc;
        // For this format dwFlags carries the bytes of each NAL length prefix; 0 goes with start
        // codes.
        vi->dwFlags = descriptor->m_dwNALLengthSize;
        vi->cbSequenceHeader = descriptor->GetDataSize();
    }
    // Not tied to detection: an undetected descriptor gets its subtypes the same way, without a
    // format block.
    if (descriptor->m_dwNALLengthSize != 0)
    {
        mt.SetSubtype(&MEDIASUBTYPE_AVC1);
        SPL::Offer(handler, mt);
    }
    else
    {
        mt.SetSubtype(&MEDIASUBTYPE_H264_2);
        SPL::Offer(handler, mt);
        // The same type goes out again with only the subtype changed, so the order of the offers
        // is the order of the two subtypes.
        mt.SetSubtype(&MEDIASUBTYPE_H264);
        SPL::Offer(handler, mt);
    }
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_H264::MakeType MPEG2VIDEOINFO");
    return S_OK;
}
} // namespace SPL_H264
