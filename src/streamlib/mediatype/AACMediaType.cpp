/*
 * Turns an AAC stream's parameters into media types and offers them to a handler one after
 * another. MakeTypeFromDescriptor derives the bitrate and picks the configuration bytes, then
 * MakeType builds each type in its own block with a fresh CMediaType. The latm flag decides the
 * payload type, the subtype and tag of the last offer, and whether the ADTS offer is made.
 */
#include "streamlib/mediatype/AACMediaType.h"

#include <cstring>
#include <cwchar>
#include <limits>

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/ConfigAAC.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_AAC
{
namespace
{
// HEAACWAVEINFO's fields behind its WAVEFORMATEX count into cbSize as well.
constexpr UINT32 kHeaacExtra = sizeof(HEAACWAVEINFO) - sizeof(WAVEFORMATEX);
constexpr WORD kWaveFormatLATM = 0x01FF;

// Takes the bitrate in bits per second and stores bytes: 128000 becomes 16000. cbSize has to fit
// 16 bits, which MakeType checks before its first call.
void FillWaveFormat(WAVEFORMATEX& wfx, WORD tag, UINT32 samplingRate, UINT32 channels, UINT32 bitrate, UINT32 cbSize)
{
    wfx.wFormatTag = tag;
    wfx.nChannels = static_cast<WORD>(channels);
    wfx.nSamplesPerSec = samplingRate;
    wfx.nAvgBytesPerSec = bitrate / 8;
    wfx.nBlockAlign = 1;
    wfx.wBitsPerSample = 0;
    wfx.cbSize = static_cast<WORD>(cbSize);
}
} // namespace

HRESULT MakeTypeFromDescriptor(DMX::IMediaTypeHandler* handler, const AACStreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    // Without a header there is no rate or channel count to state, so the type goes out bare and
    // the call still succeeds.
    if (!descriptor->IsDetected())
    {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG_HEAAC);
        SPL::Offer(handler, mt);
        return S_OK;
    }
    // The factor 80000000 is 8 bits times 10000000 units per second. A frame of 400 bytes lasting
    // 213333 units gives 150000 bits per second. The product is taken in 64 bits because 400 times
    // the factor already exceeds 32, and a duration of 0 gives bitrate 0 instead of a division by
    // zero.
    const AACHdr& h = descriptor->GetHeader();
    // Bits of the frame over its duration in 100-ns units.
    const UINT32 bitrate =
        h.m_rtFrameDuration > 0
            ? static_cast<UINT32>(static_cast<LONGLONG>(h.aac_frame_length) * 80000000LL / h.m_rtFrameDuration)
            : 0;
    if (descriptor->IsLATM())
        return MakeType(handler, h.m_dwSamplingRate, h.m_bChannels, bitrate, descriptor->GetData(),
                        descriptor->GetDataSize(), 1);
    BYTE config[DMX::kConfigAACBufferSize];
    // A size of 0 is not treated as an error: the offers are then made without configuration
    // bytes.
    const UINT32 size = DMX::ConfigAAC(h, config);
    return MakeType(handler, h.m_dwSamplingRate, h.m_bChannels, bitrate, config, size, 0);
}

HRESULT MakeType(DMX::IMediaTypeHandler* handler, UINT32 samplingRate, UINT32 channels, UINT32 bitrate,
                 const BYTE* config, UINT32 size, BYTE latm)
{
    if (handler == nullptr || (config == nullptr && size != 0))
        return E_POINTER;
    wchar_t head[32] = L"";
    if (size > 2)
        std::swprintf(head, sizeof(head) / sizeof(head[0]), L"0x%X 0x%X", config[0], config[1]);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_AAC::MakeType freq %d, chan %d, latm %d, data %d ( %s )", samplingRate,
                   channels, latm, size, head);
    // cbSize is 16 bits: more configuration bytes than it can count would make a block that misstates itself.
    if (size > std::numeric_limits<WORD>::max() - kHeaacExtra)
        return E_INVALIDARG;

    // 1. HE-AAC, the configuration behind HEAACWAVEINFO.
    {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG_HEAAC);
        // The sum is formed in 64 bits, so adding the configuration size cannot wrap.
        auto* wf = SPL::AllocFormatAs<HEAACWAVEINFO>(mt, FORMAT_WaveFormatEx, UINT64{sizeof(HEAACWAVEINFO)} + size);
        if (wf == nullptr)
            return E_OUTOFMEMORY;
        FillWaveFormat(wf->wfx, WAVE_FORMAT_MPEG_HEAAC, samplingRate, channels, bitrate, size + kHeaacExtra);
        wf->wPayloadType = latm ? HEAAC_PAYLOAD_LOAS : HEAAC_PAYLOAD_ADTS;
        wf->wAudioProfileLevelIndication = 0;
        wf->wStructType = 0;
        // config may be null when size is 0, and memcpy must not be given a null pointer.
        if (size != 0)
            std::memcpy(mt.Format() + HEAACWAVEFORMAT_CONFIG_OFFSET, config, size);
        SPL::Offer(handler, mt);
    }
    // 2. ADTS frames as they stand.
    if (!latm)
    {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG_ADTS_AAC);
        // This type carries no configuration, so the block is the bare structure and cbSize is 0.
        auto* wfx = SPL::AllocFormatAs<WAVEFORMATEX>(mt, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX));
        if (wfx == nullptr)
            return E_OUTOFMEMORY;
        FillWaveFormat(*wfx, WAVE_FORMAT_RAW_AAC1, samplingRate, channels, bitrate, 0);
        SPL::Offer(handler, mt);
    }
    // 3. Raw AAC of the transport, the configuration behind WAVEFORMATEX.
    {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(latm ? &MEDIASUBTYPE_LATM_AAC : &MEDIASUBTYPE_RAW_AAC1);
        auto* wfx = SPL::AllocFormatAs<WAVEFORMATEX>(mt, FORMAT_WaveFormatEx, UINT64{sizeof(WAVEFORMATEX)} + size);
        if (wfx == nullptr)
            return E_OUTOFMEMORY;
        // Here cbSize is the configuration size alone, since the bytes follow the WAVEFORMATEX
        // directly. Tag and subtype both follow latm and have to agree.
        FillWaveFormat(*wfx, latm ? kWaveFormatLATM : WAVE_FORMAT_RAW_AAC1, samplingRate, channels, bitrate, size);
        if (size != 0)
            std::memcpy(mt.Format() + sizeof(WAVEFORMATEX), config, size);
        SPL::Offer(handler, mt);
    }
    return S_OK;
}
} // namespace SPL_AAC
