/*
 * Offers one H.263 video type. For a detected stream the format block holds a VIDEOINFOHEADER2,
 * one lead byte and then the descriptor's configuration bytes, with the picture size taken from
 * the picture header. An undetected stream is offered with the subtype alone.
 */
#include "streamlib/mediatype/H263MediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_H263
{
namespace
{
// The output's frame time is fixed; the picture clock of the stream is not looked at.
constexpr REFERENCE_TIME kTimePerFrame = 333333;
constexpr ULONG kSampleSize = 65535;
constexpr WORD kBitCount = 24;
constexpr LONG kPelsPerMeter = 2000;
// The byte ahead of the configuration bytes.
constexpr BYTE kConfigLead = 1;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const H263StreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_h263);
    if (descriptor->IsDetected())
    {
        // The lead byte stands between the structure and the configuration bytes.
        constexpr UINT32 kConfigOffset = sizeof(VIDEOINFOHEADER2) + 1;
        // The third argument is the block's size without the configuration, the last one where the
        // configuration goes. They are equal here because nothing follows those bytes.
        auto* vi = SPL::AllocFormatWithConfigAs<VIDEOINFOHEADER2>(mt, FORMAT_VideoInfo2, kConfigOffset, *descriptor,
                                                                  kConfigOffset);
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        mt.SetSampleSize(kSampleSize);
        const LONG width = descriptor->m_H263HdrPicture.GetWidth();
        const LONG height = descriptor->m_H263HdrPicture.GetHeight();
        vi->rcSource = vi->rcTarget = SPL::PictureRect(width, height);
        vi->dwBitRate = 0;
        vi->AvgTimePerFrame = kTimePerFrame;
        vi->dwControlFlags = 0;
        vi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vi->bmiHeader.biWidth = width;
        vi->bmiHeader.biHeight = height;
        vi->bmiHeader.biPlanes = 1;
        vi->bmiHeader.biBitCount = kBitCount;
        vi->bmiHeader.biCompression = MAKEFOURCC('H', '2', '6', '3');
        // The size of an uncompressed picture at 24 bits per pixel: 352 by 288 gives 304128 bytes.
        // The product is taken in 64 bits before it is cut to a DWORD.
        vi->bmiHeader.biSizeImage = static_cast<DWORD>(static_cast<LONGLONG>(width) * height * kBitCount / 8);
        vi->bmiHeader.biXPelsPerMeter = kPelsPerMeter;
        vi->bmiHeader.biYPelsPerMeter = kPelsPerMeter;
        // The lead byte lies just past the structure, so it is reached through the block's bytes
        // and not through vi. The offset has to match kConfigOffset less one.
        mt.Format()[sizeof(VIDEOINFOHEADER2)] = kConfigLead;
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_H263::MakeType");
    return S_OK;
}
} // namespace SPL_H263
