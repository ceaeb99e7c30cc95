// Format "mediatypes": the media types the output of each stream found would be offered, one line a stream:
//   {"stream": "<key text>", "offers": [{"major": "{GUID}", "subtype": "{GUID}", "format": "{GUID}",
//    "format_size": N, "fixed_size": bool, "sample_size": N, "temporal_compression": bool, ...}, ...]}
// with the offers in order of preference and, behind those members, the key fields of the format block:
//   video blocks (VIDEOINFOHEADER, VIDEOINFOHEADER2, MPEG1VIDEOINFO, MPEG2VIDEOINFO): "width", "height"
//     (biWidth, biHeight), "source" [left, top, right, bottom], "frame_duration", "bit_rate"; with a
//     VIDEOINFOHEADER2 also "aspect" ("X:Y") and "interlace_flags"; "compression" (the FOURCC) when biCompression
//     is set; with an MPEG2VIDEOINFO "profile", "level" and "flags"; "config" (hex) the sequence header bytes of
//     the MPEG blocks or the bytes behind the other two;
//   WAVEFORMATEX blocks: "format_tag" ("0xXXXX"), "channels", "sample_rate", "avg_bytes_per_sec", "block_align",
//     "bits_per_sample"; "layer" (fwHeadLayer) of an MPEG1WAVEFORMAT; "payload_type" of an HE-AAC block; "config"
//     (hex) the AudioSpecificConfig or LATM configuration behind the AAC blocks;
//   a block without format type: "config" (hex), the whole block.
// The streams are those of a program stream or an MPEG-1 system stream (in the order they first appear), or the
// one stream of a bare elementary stream, each decided from its first bytes as the core decides a bare stream;
// a stream of no known format has no line.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dump.h"
#include "PesRouting.h"
#include "core/IMediaTypeHandler.h"
#include "platform/FormatStructs.h"
#include "platform/MediaGuids.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"
#include "streamlib/mediatype/MakeMediaType.h"

namespace
{
using DescriptorPtr = std::unique_ptr<SPL::BaseStreamDescriptor>;

// The bytes of a stream that detection looks at, as for a bare stream.
constexpr std::size_t kDetectBytes = 2 << 20;

class TypeList : public DMX::IMediaTypeHandler
{
public:
    HRESULT AddMediaType(AM_MEDIA_TYPE& mt) override
    {
        CMediaType copy;
        if (FAILED(copy.Set(mt)))
            return E_OUTOFMEMORY;
        m_Types.push_back(std::move(copy));
        return S_OK;
    }
    std::vector<CMediaType> m_Types;
};

std::string FourCCText(DWORD fourcc)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    return text;
}

// The size bytes at offset of the block, or fewer where the block ends first.
std::string BlockHex(const CMediaType& mt, std::size_t offset, std::size_t size)
{
    if (offset >= mt.FormatLength())
        return "";
    return dump::HexBytes(mt.Format() + offset, std::min<std::size_t>(size, mt.FormatLength() - offset));
}

template <class T> const T* BlockAs(const CMediaType& mt)
{
    return mt.FormatLength() >= sizeof(T) ? reinterpret_cast<const T*>(mt.Format()) : nullptr;
}

void VideoFields(const CMediaType& mt, dump::Fields& f)
{
    const GUID& type = *mt.FormatType();
    const bool vih2 = type == FORMAT_VideoInfo2 || type == FORMAT_MPEG2Video;
    const bool vih = type == FORMAT_VideoInfo || type == FORMAT_MPEGVideo;
    if ((vih2 && mt.FormatLength() < sizeof(VIDEOINFOHEADER2)) || (vih && mt.FormatLength() < sizeof(VIDEOINFOHEADER)))
        return;
    const RECT* source;
    const BITMAPINFOHEADER* bmi;
    LONGLONG duration;
    DWORD bitRate;
    if (vih2)
    {
        const auto* h = BlockAs<VIDEOINFOHEADER2>(mt);
        source = &h->rcSource;
        bmi = &h->bmiHeader;
        duration = h->AvgTimePerFrame;
        bitRate = h->dwBitRate;
    }
    else
    {
        const auto* h = BlockAs<VIDEOINFOHEADER>(mt);
        source = &h->rcSource;
        bmi = &h->bmiHeader;
        duration = h->AvgTimePerFrame;
        bitRate = h->dwBitRate;
    }
    f.Int("width", bmi->biWidth)
        .Int("height", bmi->biHeight)
        .IntArr("source", {source->left, source->top, source->right, source->bottom})
        .Int("frame_duration", duration)
        .UInt("bit_rate", bitRate);
    if (vih2)
    {
        const auto* h = BlockAs<VIDEOINFOHEADER2>(mt);
        f.Str("aspect", std::to_string(h->dwPictAspectRatioX) + ":" + std::to_string(h->dwPictAspectRatioY))
            .UInt("interlace_flags", h->dwInterlaceFlags);
    }
    if (bmi->biCompression != 0)
        f.Str("compression", FourCCText(bmi->biCompression));
    if (type == FORMAT_MPEG2Video && mt.FormatLength() >= sizeof(MPEG2VIDEOINFO))
    {
        const auto* m = BlockAs<MPEG2VIDEOINFO>(mt);
        f.UInt("profile", m->dwProfile).UInt("level", m->dwLevel).UInt("flags", m->dwFlags);
        f.Str("config", BlockHex(mt, MPEG2VIDEOINFO_HEADER_OFFSET, m->cbSequenceHeader));
    }
    else if (type == FORMAT_MPEGVideo && mt.FormatLength() >= sizeof(MPEG1VIDEOINFO))
        f.Str("config", BlockHex(mt, MPEG1VIDEOINFO_HEADER_OFFSET, BlockAs<MPEG1VIDEOINFO>(mt)->cbSequenceHeader));
    else if (type == FORMAT_VideoInfo2)
        f.Str("config", BlockHex(mt, sizeof(VIDEOINFOHEADER2), mt.FormatLength()));
    else if (type == FORMAT_VideoInfo)
        f.Str("config", BlockHex(mt, sizeof(VIDEOINFOHEADER), mt.FormatLength()));
}

void AudioFields(const CMediaType& mt, dump::Fields& f)
{
    const auto* wfx = BlockAs<WAVEFORMATEX>(mt);
    if (wfx == nullptr)
        return;
    f.Hex("format_tag", wfx->wFormatTag)
        .Int("channels", wfx->nChannels)
        .UInt("sample_rate", wfx->nSamplesPerSec)
        .UInt("avg_bytes_per_sec", wfx->nAvgBytesPerSec)
        .Int("block_align", wfx->nBlockAlign)
        .Int("bits_per_sample", wfx->wBitsPerSample);
    if (wfx->wFormatTag == WAVE_FORMAT_MPEG)
    {
        if (const auto* m = BlockAs<MPEG1WAVEFORMAT>(mt))
            f.Int("layer", m->fwHeadLayer);
    }
    else if (wfx->wFormatTag == WAVE_FORMAT_MPEG_HEAAC)
    {
        if (const auto* h = BlockAs<HEAACWAVEINFO>(mt))
            f.Int("payload_type", h->wPayloadType)
                .Str("config", BlockHex(mt, HEAACWAVEFORMAT_CONFIG_OFFSET, mt.FormatLength()));
    }
    else if (wfx->wFormatTag == WAVE_FORMAT_RAW_AAC1 || wfx->wFormatTag == 0x01FF)
        f.Str("config", BlockHex(mt, sizeof(WAVEFORMATEX), wfx->cbSize));
}

dump::Fields OfferFields(const CMediaType& mt)
{
    dump::Fields f;
    f.Str("major", kolbrin::GuidToString(*mt.Type()))
        .Str("subtype", kolbrin::GuidToString(*mt.Subtype()))
        .Str("format", kolbrin::GuidToString(*mt.FormatType()))
        .UInt("format_size", mt.FormatLength())
        .Bool("fixed_size", mt.IsFixedSize())
        .UInt("sample_size", mt.lSampleSize)
        .Bool("temporal_compression", mt.IsTemporalCompressed());
    const GUID& type = *mt.FormatType();
    if (type == FORMAT_WaveFormatEx)
        AudioFields(mt, f);
    else if (type == FORMAT_VideoInfo || type == FORMAT_VideoInfo2 || type == FORMAT_MPEGVideo ||
             type == FORMAT_MPEG2Video)
        VideoFields(mt, f);
    else if (type == GUID_NULL && mt.FormatLength() != 0)
        f.Str("config", BlockHex(mt, 0, mt.FormatLength()));
    return f;
}

void PrintStream(dump::Output& out, const SPL::StreamKey& key, const SPL::BaseStreamDescriptor& descriptor)
{
    TypeList types;
    SPL::MakeMediaType(&types, &descriptor);
    std::vector<dump::Fields> offers;
    for (const CMediaType& mt : types.m_Types)
        offers.push_back(OfferFields(mt));
    char text[SPL::STREAM_KEY_TEXT_SIZE];
    out.Line(dump::Fields().Str("stream", key.ToString(text)).Arr("offers", offers));
}

// The descriptor D when its Detect takes the bytes with the arguments.
template <class D, class... Args> DescriptorPtr Detected(const BYTE* data, UINT32 size, Args... args)
{
    auto d = std::make_unique<D>();
    if (!d->Detect(data, size, args...))
        return nullptr;
    return d;
}

DescriptorPtr DetectLATM(const BYTE* data, UINT32 size)
{
    auto d = std::make_unique<SPL_AAC::AACStreamDescriptor>();
    if (!d->DetectLATM(data, size, true))
        return nullptr;
    return d;
}

// The video formats in the order the core tries them on a bare stream; atEnd: the bytes are all there are.
DescriptorPtr DetectVideo(const BYTE* data, UINT32 size, bool atEnd)
{
    DescriptorPtr d;
    if ((d = Detected<SPL_VES::VESStreamDetector>(data, size)) ||
        (d = Detected<SPL_H264::H264StreamDescriptor>(data, size, atEnd, true)) ||
        (d = Detected<SPL_MPEG4::MPEG4StreamDescriptor>(data, size, true)) ||
        (d = Detected<SPL_VC1::VC1StreamDescriptor>(data, size)) ||
        (d = Detected<SPL_H263::H263StreamDescriptor>(data, size)))
        return d;
    // HEVC slices without parameter sets are recognised but not detected; the core reads on, the dump stops.
    if ((d = Detected<SPL_HEVC::HEVCDescriptor>(data, size)) && d->IsDetected())
        return d;
    return nullptr;
}

// MPEG audio first, then AAC in either transport.
DescriptorPtr DetectAudio(const BYTE* data, UINT32 size)
{
    DescriptorPtr d;
    if ((d = Detected<SPL_AES::AESStreamDescriptor>(data, size, true)) ||
        (d = Detected<SPL_AAC::AACStreamDescriptor>(data, size, true)) || (d = DetectLATM(data, size)))
        return d;
    return nullptr;
}

// A bare stream: the audio the core takes on its own (AC-3, AAC, MPEG audio), the video formats, then the other
// audio formats that the dump's own formats read.
DescriptorPtr DetectBare(const std::vector<std::uint8_t>& file)
{
    const UINT32 size = static_cast<UINT32>(std::min(file.size(), kDetectBytes));
    const BYTE* data = file.data();
    DescriptorPtr d;
    if ((d = Detected<SPL_AC3::AC3StreamDescriptor>(data, size, true)) ||
        (d = Detected<SPL_AAC::AACStreamDescriptor>(data, size, true)) ||
        (d = Detected<SPL_AES::AESStreamDescriptor>(data, size, true)) ||
        (d = DetectVideo(data, size, size == file.size())) ||
        (d = Detected<SPL_DTS::DTSStreamDescriptor>(data, size, true)) || (d = DetectLATM(data, size)))
        return d;
    return nullptr;
}

// The bytes of private_stream_1 sub-stream headers ahead of the elementary stream in each packet: the sub-stream
// id, and for AC-3 and DTS the frame count and first access unit pointer, for LPCM the audio header too.
UINT32 PrivateHeaderSize(const SPL::StreamKey& key)
{
    if (!key.IsPrivateStream1())
        return 0;
    const BYTE id = key.m_bSubStreamId;
    if (SPL::IsAC3SubStreamId(id) || SPL::IsDTSSubStreamId(id))
        return 4;
    if (SPL::IsLPCMSubStreamId(id))
        return 1 + SPL_LPCM::LPCMHdr::HEADER_SIZE;
    return 1;
}

// One stream of a program or system stream: its elementary-stream bytes up to what detection looks at, and the
// header of its first packet's payload.
class StreamBytes : public SPL::BaseNotify
{
public:
    explicit StreamBytes(const SPL::StreamKey& key) : m_Key(key), m_dwHeaderSize(PrivateHeaderSize(key)) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        int state = -1;
        SPL::BaseEvent* event = nullptr;
        if (auto* ps = dynamic_cast<SPL_PS::PSPESStream*>(source))
        {
            state = static_cast<int>(ps->GetState());
            event = ps->GetEvent();
        }
        else if (auto* ss = dynamic_cast<SPL_SS::SSESStream*>(source))
        {
            state = static_cast<int>(ss->GetState());
            event = ss->GetEvent();
        }
        if (state == 0)
            m_dwSkip = m_dwHeaderSize;
        else if (state == 1 && event != nullptr)
            Take(event->m_pData, event->m_dwLength);
    }

    DescriptorPtr Detect() const
    {
        const BYTE* data = m_Bytes.data();
        const UINT32 size = static_cast<UINT32>(m_Bytes.size());
        const BYTE id = m_Key.m_bSubStreamId;
        if (SPL::IsMPEGVideoStreamId(m_Key.m_bStreamId))
            return DetectVideo(data, size, !m_bFull);
        if (SPL::IsMPEGAudioStreamId(m_Key.m_bStreamId))
            return DetectAudio(data, size);
        if (!m_Key.IsPrivateStream1())
            return nullptr;
        if (SPL::IsAC3SubStreamId(id))
            return Detected<SPL_AC3::AC3StreamDescriptor>(data, size, false);
        if (SPL::IsDTSSubStreamId(id))
            return Detected<SPL_DTS::DTSStreamDescriptor>(data, size, false);
        if (SPL::IsLPCMSubStreamId(id) && m_FirstHeader.size() == m_dwHeaderSize)
        {
            auto d = std::make_unique<SPL_LPCM::LPCMStreamDescriptor>();
            if (d->m_Hdr.Read(m_FirstHeader.data() + 1, SPL_LPCM::LPCMHdr::HEADER_SIZE) && d->m_Hdr.IsPlausible())
            {
                d->SetDetected(true);
                return d;
            }
        }
        return nullptr;
    }

    const SPL::StreamKey& GetKey() const { return m_Key; }

private:
    void Take(const BYTE* data, UINT32 size)
    {
        if (m_dwSkip != 0)
        {
            const UINT32 n = std::min(m_dwSkip, size);
            if (m_FirstHeader.size() < m_dwHeaderSize)
                m_FirstHeader.insert(m_FirstHeader.end(), data,
                                     data + std::min<std::size_t>(n, m_dwHeaderSize - m_FirstHeader.size()));
            data += n;
            size -= n;
            m_dwSkip -= n;
        }
        const std::size_t room = kDetectBytes - m_Bytes.size();
        if (size > room)
            m_bFull = true;
        m_Bytes.insert(m_Bytes.end(), data, data + std::min<std::size_t>(size, room));
    }

    SPL::StreamKey m_Key;
    UINT32 m_dwHeaderSize;
    UINT32 m_dwSkip = 0;
    std::vector<BYTE> m_FirstHeader;
    std::vector<BYTE> m_Bytes;
    bool m_bFull = false;
};

// A pack header first tells a program or system stream.
bool StartsWithPack(const std::vector<std::uint8_t>& file)
{
    return file.size() >= 4 && file[0] == 0 && file[1] == 0 && file[2] == 1 && file[3] == 0xBA;
}

class MediaTypesFormat : public dump::Format
{
public:
    const char* Name() const override { return "mediatypes"; }
    const char* Help() const override { return "the media types offered for each stream found"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        if (!StartsWithPack(file))
        {
            if (DescriptorPtr d = DetectBare(file))
                PrintStream(out, SPL::StreamKey(), *d);
            return 0;
        }
        if (dump::RefuseInPlace(options))
            return 2;
        std::vector<std::unique_ptr<StreamBytes>> streams;
        auto setup = [&](auto& router)
        {
            router.onNewCarrier = [&](auto& carrier)
            {
                streams.push_back(std::make_unique<StreamBytes>(carrier.GetKey()));
                carrier.Subscribe(streams.back().get());
            };
        };
        dump::RunPacketStream(options, file, setup, setup);
        for (const auto& stream : streams)
            if (DescriptorPtr d = stream->Detect())
                PrintStream(out, stream->GetKey(), *d);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MediaTypesFormat);
} // namespace
