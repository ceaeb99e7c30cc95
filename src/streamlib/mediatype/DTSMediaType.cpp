/*
 * Builds one audio type with a WAVEFORMATEX from the DTS header and offers it under one or two
 * subtypes. Both offers for DTS-HD share the same CMediaType, so they differ in the subtype only.
 */
#include "streamlib/mediatype/DTSMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"
#include "streamlib/mediatype/PCMWaveFormat.h"

namespace SPL_DTS
{
namespace
{
constexpr WORD kWaveFormatDTS = 0x2001;
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const DTSStreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    if (descriptor->IsDetected())
    {
        auto* wfx = SPL::AllocFormatAs<WAVEFORMATEX>(mt, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX));
        if (wfx == nullptr)
            return E_OUTOFMEMORY;
        const DTSHdr& h = descriptor->GetHeader();
        SPL::FillPCMWaveFormat(*wfx, kWaveFormatDTS, h.GetChannels(), h.GetSamplingRate(), h.m_dwBitsPerSample);
    }
    // Asked whether or not the stream was detected, so each path sets a subtype before it offers;
    // an undetected stream goes out without a format block.
    if (descriptor->IsDTSHD())
    {
        mt.SetSubtype(&MEDIASUBTYPE_dtsh);
        SPL::Offer(handler, mt);
        mt.SetSubtype(&MEDIASUBTYPE_WAVE_DTS);
        SPL::Offer(handler, mt);
    }
    else
    {
        mt.SetSubtype(&MEDIASUBTYPE_DTS);
        SPL::Offer(handler, mt);
    }
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_DTS::MakeType");
    return S_OK;
}
} // namespace SPL_DTS
