/*
 * Builds one media type for an MPEG audio stream and offers it. The header's layer decides between
 * the two format structures, whose common WAVEFORMATEX part FillWaveFormat writes; the Head
 * helpers translate header fields into the ACM constants that MPEG1WAVEFORMAT expects. An
 * undetected descriptor is offered with the default subtype and no format block.
 */
#include "streamlib/mediatype/AESMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL_AES
{
namespace
{
// Bytes of MPEG1WAVEFORMAT and MPEGLAYER3WAVEFORMAT behind their WAVEFORMATEX.
constexpr WORD kMpeg1Extra = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
constexpr WORD kLayer3Extra = sizeof(MPEGLAYER3WAVEFORMAT) - sizeof(WAVEFORMATEX);

// extra has to be the size of the enclosing structure beyond its WAVEFORMATEX, because it becomes
// cbSize and tells a reader how far the block goes.
void FillWaveFormat(const AESHdr& h, WORD tag, WORD extra, WAVEFORMATEX& wfx)
{
    wfx.wFormatTag = tag;
    // Dual channel counts as 2 like both stereo modes; only single channel gives 1.
    wfx.nChannels = h.mode == AESHdr::kModeSingleChannel ? 1 : 2;
    wfx.nSamplesPerSec = static_cast<DWORD>(h.GetSamplingRate());
    wfx.nAvgBytesPerSec = h.GetBitrate() / 8;
    wfx.nBlockAlign = static_cast<WORD>(h.GetFrameSize());
    wfx.wBitsPerSample = 0;
    wfx.cbSize = extra;
}

WORD HeadLayer(const AESHdr& h)
{
    switch (h.layer)
    {
    case AESHdr::kLayerI:
        return ACM_MPEG_LAYER1;
    case AESHdr::kLayerII:
        return ACM_MPEG_LAYER2;
    default:
        return ACM_MPEG_LAYER3;
    }
}

// ISO/IEC 11172-3 2.4.2.3: mode 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
WORD HeadMode(const AESHdr& h)
{
    static constexpr WORD kModes[4] = {ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO, ACM_MPEG_DUALCHANNEL,
                                       ACM_MPEG_SINGLECHANNEL};
    // The mask keeps the index within the four entries: 3 gives single channel, and a value of 4
    // would wrap to stereo.
    return kModes[h.mode & 3];
}

WORD HeadFlags(const AESHdr& h)
{
    WORD flags = 0;
    // The padding bit goes where the private bit's flag stands.
    if (h.padding_bit)
        flags |= ACM_MPEG_PRIVATEBIT;
    if (h.copyright)
        flags |= ACM_MPEG_COPYRIGHT;
    if (h.original_home)
        flags |= ACM_MPEG_ORIGINALHOME;
    if (h.protection_bit)
        flags |= ACM_MPEG_PROTECTIONBIT;
    // The flag stands for MPEG-1 alone; other versions leave it clear.
    if (h.version == AESHdr::kVersionMPEG1)
        flags |= ACM_MPEG_ID_MPEG1;
    return flags;
}
} // namespace

HRESULT MakeType(DMX::IMediaTypeHandler* handler, const AESStreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    if (descriptor->IsDetected())
    {
        const AESHdr& h = descriptor->GetHeader();
        if (h.layer == AESHdr::kLayerIII)
        {
            auto* wf = SPL::AllocFormatAs<MPEGLAYER3WAVEFORMAT>(mt, FORMAT_WaveFormatEx, sizeof(MPEGLAYER3WAVEFORMAT));
            if (wf == nullptr)
                return E_OUTOFMEMORY;
            FillWaveFormat(h, WAVE_FORMAT_MPEGLAYER3, kLayer3Extra, wf->wfx);
            wf->wID = MPEGLAYER3_ID_MPEG;
            wf->fdwFlags = 0;
            wf->nBlockSize = 1;
            wf->nFramesPerBlock = 1;
            wf->nCodecDelay = 0;
            mt.SetSubtype(&MEDIASUBTYPE_MP3);
        }
        else
        {
            auto* wf = SPL::AllocFormatAs<MPEG1WAVEFORMAT>(mt, FORMAT_WaveFormatEx, sizeof(MPEG1WAVEFORMAT));
            if (wf == nullptr)
                return E_OUTOFMEMORY;
            FillWaveFormat(h, WAVE_FORMAT_MPEG, kMpeg1Extra, wf->wfx);
            wf->fwHeadLayer = HeadLayer(h);
            // This field is in bits per second, unlike nAvgBytesPerSec: a bitrate of 192000 is
            // stored here as it is and there as 24000.
            wf->dwHeadBitrate = h.GetBitrate();
            wf->fwHeadMode = HeadMode(h);
            wf->fwHeadModeExt = h.mode_extension;
            wf->wHeadEmphasis = 0;
            wf->fwHeadFlags = HeadFlags(h);
            wf->dwPTSLow = 0;
            wf->dwPTSHigh = 0;
            // Tested only for streams outside Layer III, so an MPEG-2 Layer III stream keeps the
            // MP3 subtype.
            if (h.version == AESHdr::kVersionMPEG2)
                mt.SetSubtype(&MEDIASUBTYPE_MPEG2_AUDIO);
        }
    }
    SPL::Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL_AES::MakeType");
    return S_OK;
}
} // namespace SPL_AES
