#include "streamlib/mediatype/VC1MediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_VC1
{
namespace
{
// The byte ahead of the configuration bytes: bit 0 set, and 0x20 added for progressive coding.
constexpr BYTE kConfigLeadInterlaced = 0x01;
constexpr BYTE kConfigLeadProgressive = 0x21;
constexpr LONG kPelsPerMeter = 2000;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const VC1StreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_WVC1);
    mt.SetVariableSize();
    mt.SetTemporalCompression(TRUE);
    if (descriptor->IsDetected())
    {
        // The lead byte stands between the structure and the configuration bytes.
        constexpr UINT32 kConfigOffset = sizeof(VIDEOINFOHEADER2) + 1;
        auto* vi = SPL::AllocFormatWithConfigAs<VIDEOINFOHEADER2>(mt, FORMAT_VideoInfo2, kConfigOffset, *descriptor,
                                                                  kConfigOffset);
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        const VC1HdrSequenceLayer& seq = descriptor->m_VC1HdrSequenceLayer;
        // SMPTE 421M 6.1.5, 6.1.6: the coded sizes count pairs of pixels less one.
        const LONGLONG width = 2LL * seq.MAX_CODED_WIDTH + 2;
        const LONGLONG height = 2LL * seq.MAX_CODED_HEIGHT + 2;
        vi->rcSource = vi->rcTarget = SPL::PictureRect(width, height);
        vi->dwBitRate = 0;
        vi->AvgTimePerFrame = seq.GetTimePerFrame();
        // The display aspect is the frame's times the pixel aspect (SMPTE 421M 6.1.14.3).
        const SPL::PictAspect aspect =
            SPL::ReducedAspect(static_cast<UINT64>(seq.ASPECT_HORIZ_SIZE) * static_cast<UINT64>(width),
                               static_cast<UINT64>(seq.ASPECT_VERT_SIZE) * static_cast<UINT64>(height));
        vi->dwPictAspectRatioX = aspect.x;
        vi->dwPictAspectRatioY = aspect.y;
        vi->dwControlFlags = 0;
        // The bitmap header reaches over the lead byte and the configuration bytes that follow it.
        vi->bmiHeader.biSize = static_cast<DWORD>(sizeof(BITMAPINFOHEADER) + 1 + descriptor->GetDataSize());
        vi->bmiHeader.biWidth = SPL::ClampLong(width);
        vi->bmiHeader.biHeight = SPL::ClampLong(height);
        vi->bmiHeader.biPlanes = 1;
        vi->bmiHeader.biCompression = MAKEFOURCC('W', 'V', 'C', '1');
        vi->bmiHeader.biSizeImage = 0;
        vi->bmiHeader.biXPelsPerMeter = kPelsPerMeter;
        vi->bmiHeader.biYPelsPerMeter = kPelsPerMeter;
        mt.Format()[sizeof(VIDEOINFOHEADER2)] = seq.INTERLACE ? kConfigLeadInterlaced : kConfigLeadProgressive;
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_VC1::MakeType");
    return S_OK;
}
} // namespace SPL_VC1
