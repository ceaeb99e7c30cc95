/*
 * Turns an LPCM descriptor into one audio media type and offers it to the handler. The format
 * block is allocated and filled from a valid header before the offer, so a failed allocation
 * leaves the handler untouched.
 */
#include "streamlib/mediatype/LPCMMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"
#include "streamlib/mediatype/PCMWaveFormat.h"

namespace SPL_LPCM
{
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const LPCMStreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_DVD_LPCM_AUDIO);
    const LPCMHdr& dvd = descriptor->m_Hdr;
    const LPCMHDMVHdr& hdmv = descriptor->m_HDMVHdr;
    if (dvd.IsValid() || hdmv.IsValid())
    {
        auto* wfx = SPL::AllocFormatAs<WAVEFORMATEX>(mt, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX));
        if (wfx == nullptr)
            return E_OUTOFMEMORY;
        // The DVD header wins when both are valid. With 2 channels of 16 bits at 48000 Hz the fill
        // gives a block size of 4 bytes and 192000 bytes per second.
        if (dvd.IsValid())
            SPL::FillPCMWaveFormat(*wfx, 0, dvd.m_bChannels, dvd.m_dwSamplingRate, dvd.m_dwBitsPerSample);
        else
            SPL::FillPCMWaveFormat(*wfx, 0, hdmv.m_bChannels, hdmv.m_dwSamplingRate, hdmv.m_bBitsPerSample);
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_LPCM::MakeType");
    return S_OK;
}
} // namespace SPL_LPCM
