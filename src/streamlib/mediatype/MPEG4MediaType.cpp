/*
 * Builds the one video type offered for an MPEG-4 Part 2 descriptor. A detected stream gets a
 * format block filled from the layer's width and height and from fixed values; an undetected one
 * is offered with major type and subtype alone. The offer comes last, after the block is complete,
 * because the handler takes its copy at that moment.
 */
#include "streamlib/mediatype/MPEG4MediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_MPEG4
{
namespace
{
// The output's frame time is fixed; the layer's time increments are not looked at.
constexpr REFERENCE_TIME kTimePerFrame = 333333;
constexpr ULONG kSampleSize = 65535;
constexpr LONG kPelsPerMeter = 2000;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const MPEG4StreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_divx);
    if (descriptor->IsDetected())
    {
        // Fixed size and offset are equal, so the configuration bytes start right behind the
        // structure.
        auto* vi = SPL::AllocFormatWithConfigAs<VIDEOINFOHEADER>(mt, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER),
                                                                 *descriptor, sizeof(VIDEOINFOHEADER));
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        mt.SetSampleSize(kSampleSize);
        const LONGLONG width = descriptor->m_VOL.video_object_layer_width;
        const LONGLONG height = descriptor->m_VOL.video_object_layer_height;
        vi->rcSource = vi->rcTarget = SPL::PictureRect(width, height);
        vi->dwBitRate = 0;
        // REFERENCE_TIME counts units of 100 ns, so this is about 33.3 ms, or 30 frames per
        // second.
        vi->AvgTimePerFrame = kTimePerFrame;
        // The block arrives zero-filled, so the header fields not assigned here stay 0.
        vi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vi->bmiHeader.biWidth = SPL::ClampLong(width);
        vi->bmiHeader.biHeight = SPL::ClampLong(height);
        vi->bmiHeader.biPlanes = 1;
        vi->bmiHeader.biXPelsPerMeter = kPelsPerMeter;
        vi->bmiHeader.biYPelsPerMeter = kPelsPerMeter;
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_MPEG4::MakeType");
    return S_OK;
}
} // namespace SPL_MPEG4
