/*
 * Offers a single AES3 audio type, with a PCM style WAVEFORMATEX once the stream is detected and
 * without a format block before that.
 */
#include "streamlib/mediatype/AES3MediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"
#include "streamlib/mediatype/PCMWaveFormat.h"

namespace SPL_AES3
{
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const AES3StreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_AES3);
    if (descriptor->IsDetected())
    {
        auto* wfx = SPL::AllocFormatAs<WAVEFORMATEX>(mt, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX));
        if (wfx == nullptr)
            return E_OUTOFMEMORY;
        // Channels and sample bits come from the stream's header, while the sampling rate is a
        // constant of AES3Hdr. The format tag passed is 0.
        const AES3Hdr& h = descriptor->m_Hdr;
        SPL::FillPCMWaveFormat(*wfx, 0, h.m_bChannels, AES3Hdr::SAMPLING_RATE, h.m_bBitsPerSample);
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_AES3::MakeType");
    return S_OK;
}
} // namespace SPL_AES3
