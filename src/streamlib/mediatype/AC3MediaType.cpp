/*
 * Builds one audio type for an AC-3 family stream and offers it to the handler. The stream kind
 * picks the subtype, and a detected header fills the WAVEFORMATEX; an undetected descriptor still
 * leads to an offer, but without a format block.
 */
#include "streamlib/mediatype/AC3MediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_AC3
{
namespace
{
constexpr WORD kWaveFormatDolbyAC3 = 0x2000;
// Five zero bytes follow the WAVEFORMATEX.
constexpr WORD kExtraBytes = 5;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const AC3StreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    // Only the TrueHD kind gets its own subtype; every other kind goes out as AC-3.
    mt.SetSubtype(descriptor->GetStreamKind() == AC3StreamDescriptor::kKindTrueHD ? &MEDIASUBTYPE_DOLBY_TRUEHD
                                                                                  : &MEDIASUBTYPE_DOLBY_AC3);
    if (descriptor->IsDetected())
    {
        auto* wfx =
            SPL::AllocFormatAs<WAVEFORMATEX>(mt, FORMAT_WaveFormatEx, UINT64{sizeof(WAVEFORMATEX)} + kExtraBytes);
        if (wfx == nullptr)
            return E_OUTOFMEMORY;
        // The tag and these fields are filled the same way for each kind, so a TrueHD type differs
        // in its subtype alone.
        const AC3Hdr& h = descriptor->GetHeader();
        wfx->wFormatTag = kWaveFormatDolbyAC3;
        wfx->nChannels = static_cast<WORD>(h.GetChannels());
        wfx->nSamplesPerSec = h.GetSamplingRate();
        wfx->nAvgBytesPerSec = h.GetBitrate() / 8;
        wfx->nBlockAlign = static_cast<WORD>(h.GetFrameSize());
        wfx->wBitsPerSample = 0;
        wfx->cbSize = kExtraBytes;
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_AC3::MakeType");
    return S_OK;
}
} // namespace SPL_AC3
