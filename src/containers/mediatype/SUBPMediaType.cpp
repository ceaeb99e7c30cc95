/*
 * Builds the one media type offered for a DVD sub-picture stream and hands it to the handler in a
 * single offer. The picture values are fixed constants; the descriptor only decides whether a
 * format block is attached.
 */
#include "containers/mediatype/SUBPMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_SUBP
{
namespace
{
// The sub-picture unit does not tell the picture it is drawn on; the output announces the NTSC DVD frame.
constexpr LONG kWidth = 720;
constexpr LONG kHeight = 480;
constexpr DWORD kBitRate = 2000000;
// In 100-ns units: 10,000,000 / 333,333 gives 30 frames per second.
constexpr REFERENCE_TIME kTimePerFrame = 333333;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const SUBPStreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_DVD_SUBPICTURE);
    // A descriptor that has not been detected still gets its type and subtype offered, without a
    // format block, and the answer is S_OK.
    if (descriptor->IsDetected())
    {
        auto* vi = SPL::AllocFormatAs<MPEG2VIDEOINFO>(mt, FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO));
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        vi->hdr.rcSource = SPL::PictureRect(kWidth, kHeight);
        vi->hdr.dwBitRate = kBitRate;
        vi->hdr.AvgTimePerFrame = kTimePerFrame;
        vi->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vi->hdr.bmiHeader.biWidth = kWidth;
        vi->hdr.bmiHeader.biHeight = kHeight;
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_SUBP::MakeType");
    return S_OK;
}
} // namespace SPL_SUBP
