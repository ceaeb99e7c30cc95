/*
 * Builds the media type of an MPEG-1 or MPEG-2 video stream from its sequence header. MakeType
 * picks the format and passes the work to MakeTypeMPEG1 or MakeTypeMPEG2, which can also be called
 * directly and so check their pointers again. Both allocate the block, let FillVideoInfo write the
 * common fields through references, since their header structures differ, and then add their own
 * fields. The offer is the last step, once the block is complete.
 */
#include "streamlib/mediatype/VESMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_VES
{
namespace
{
// biXPelsPerMeter of both formats; biYPelsPerMeter carries the pel aspect on that scale.
constexpr double kPelsPerMeter = 2000.0;

// The fields both formats share, from the sequence header.
void FillVideoInfo(const VESSeqHdr& seq, RECT& source, RECT& target, DWORD& bitRate, REFERENCE_TIME& timePerFrame,
                   BITMAPINFOHEADER& bmi)
{
    source = target = SPL::PictureRect(seq.m_wWidth, seq.m_wHeight);
    bitRate = seq.m_dwBitRate;
    timePerFrame = seq.m_llFrameDuration;
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biWidth = seq.m_wWidth;
    bmi.biHeight = seq.m_wHeight;
    bmi.biXPelsPerMeter = static_cast<LONG>(kPelsPerMeter);
    // The fraction is cut off: a pel aspect of 1.0 gives 2000, one of 0.9375 gives 1875.
    bmi.biYPelsPerMeter = static_cast<LONG>(seq.m_dPelAspect * kPelsPerMeter);
}

// ISO/IEC 13818-2 table 6-3: the display aspect of aspect_ratio_information; 1 (square samples) is the frame's
// own W:H. The reserved codes are taken as the nearest common ones.
SPL::PictAspect DisplayAspect(const VESSeqHdr& seq)
{
    // The ratio comes from the code, not from the pel aspect that FillVideoInfo uses.
    switch (seq.aspect_ratio_information)
    {
    case 0:
        return {1, 1};
    case 1:
        // A 720x480 frame gives 3:2.
        return SPL::ReducedAspect(seq.m_wWidth, seq.m_wHeight);
    case 2:
        return {4, 3};
    case 3:
        return {16, 9};
    // The 2.21:1 aspect in whole numbers.
    case 4:
        return {221, 100};
    case 5:
    case 6:
    case 7:
        return {16, 9};
    default:
        return {4, 3};
    }
}
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const VESStreamDetector* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    if (!descriptor->IsDetected())
    {
        // No format block is allocated for an undetected descriptor, and both pointers were
        // checked above, so the builder's answer can be dropped. S_FALSE tells the caller that the
        // offered type has no format.
        MakeTypeMPEG2(handler, descriptor);
        return S_FALSE;
    }
    // The sequence extension exists in MPEG-2 only, so its absence marks the stream as MPEG-1.
    if (!descriptor->m_SeqExt.IsValid())
        return MakeTypeMPEG1(handler, descriptor);
    return MakeTypeMPEG2(handler, descriptor);
}

HRESULT MakeTypeMPEG1(DMX::IMediaTypeHandler* handler, const VESStreamDetector* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
    if (descriptor->IsDetected())
    {
        // The block is sized by the whole structure plus the data, but the bytes are copied to
        // where the structure's trailing array starts. The block may therefore end in a few unused
        // zero bytes.
        auto* vi = SPL::AllocFormatWithConfigAs<MPEG1VIDEOINFO>(mt, FORMAT_MPEGVideo, sizeof(MPEG1VIDEOINFO),
                                                                *descriptor, MPEG1VIDEOINFO_HEADER_OFFSET);
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        VIDEOINFOHEADER& hdr = vi->hdr;
        FillVideoInfo(descriptor->m_SeqHdr, hdr.rcSource, hdr.rcTarget, hdr.dwBitRate, hdr.AvgTimePerFrame,
                      hdr.bmiHeader);
        vi->dwStartTimeCode = 0;
        // The length of the copied bytes; a reader should go by this count, as the block can be
        // longer.
        vi->cbSequenceHeader = descriptor->GetDataSize();
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_VES::MakeTypeMPEG1 MPEG1VIDEOINFO");
    return S_OK;
}

HRESULT MakeTypeMPEG2(DMX::IMediaTypeHandler* handler, const VESStreamDetector* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
    if (descriptor->IsDetected())
    {
        auto* vi = SPL::AllocFormatWithConfigAs<MPEG2VIDEOINFO>(mt, FORMAT_MPEG2Video, sizeof(MPEG2VIDEOINFO),
                                                                *descriptor, MPEG2VIDEOINFO_HEADER_OFFSET);
        if (vi == nullptr)
            return E_OUTOFMEMORY;
        const VESSeqHdr& seq = descriptor->m_SeqHdr;
        VIDEOINFOHEADER2& hdr = vi->hdr;
        FillVideoInfo(seq, hdr.rcSource, hdr.rcTarget, hdr.dwBitRate, hdr.AvgTimePerFrame, hdr.bmiHeader);
        // A progressive_sequence of 0 allows interlaced pictures, so the whole stream is flagged
        // as interlaced.
        hdr.dwInterlaceFlags = descriptor->m_SeqExt.progressive_sequence == 0 ? AMINTERLACE_IsInterlaced : 0;
        const SPL::PictAspect aspect = DisplayAspect(seq);
        hdr.dwPictAspectRatioX = aspect.x;
        hdr.dwPictAspectRatioY = aspect.y;
        vi->dwStartTimeCode = 0;
        vi->cbSequenceHeader = descriptor->GetDataSize();
        // Profile and level come from the sequence extension, which is not checked here. MakeType
        // sends a detected descriptor this way when the extension is valid; a direct caller has to
        // see to that itself.
        vi->dwProfile = descriptor->m_SeqExt.m_dwProfile;
        vi->dwLevel = descriptor->m_SeqExt.m_dwLevel;
        vi->dwFlags = 0;
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_VES::MakeTypeMPEG2 MPEG2VIDEOINFO");
    return S_OK;
}
} // namespace SPL_VES
