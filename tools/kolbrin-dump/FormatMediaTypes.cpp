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
// The streams are those the demultiplexer's core offers when it connects the file, sub-pictures included, in key
// order (a transport stream's by PID): the streams of a container or the one stream of a bare video stream; a
// bare audio stream the demultiplexer refuses is taken as the stream parser takes it (MPEG audio, AC-3, AAC), and
// one that neither takes (DTS, LATM) as its format's detection over the first 2 MiB decides it; a stream offered
// without a descriptor has no line.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreDetection.h"
#include "Dump.h"
#include "PesRouting.h"
#include "containers/mediatype/MakeMediaType.h"
#include "platform/FormatStructs.h"
#include "platform/MediaGuids.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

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

dump::Fields StreamLine(const SPL::StreamKey& key, const SPL::BaseStreamDescriptor& descriptor)
{
    TypeList types;
    SPL::MakeMediaType(&types, &descriptor);
    std::vector<dump::Fields> offers;
    for (const CMediaType& mt : types.m_Types)
        offers.push_back(OfferFields(mt));
    char text[SPL::STREAM_KEY_TEXT_SIZE];
    return dump::Fields().Str("stream", key.ToString(text)).Arr("offers", offers);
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

// A bare audio stream the core takes in neither kind, of a format the dump's own formats read.
DescriptorPtr DetectOtherAudio(const dump::FileBytes& file)
{
    const UINT32 size = static_cast<UINT32>(std::min(file.size(), kDetectBytes));
    DescriptorPtr d;
    if ((d = Detected<SPL_DTS::DTSStreamDescriptor>(file.data(), size, true)) || (d = DetectLATM(file.data(), size)))
        return d;
    return nullptr;
}

class MediaTypesFormat : public dump::Format
{
public:
    const char* Name() const override { return "mediatypes"; }
    const char* Help() const override { return "the media types offered for each stream found"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        std::vector<std::pair<SPL::StreamKey, dump::Fields>> lines;
        const auto collect = [&](const dump::CoreOffer& o)
        {
            if (o.descriptor != nullptr)
                lines.emplace_back(o.key, StreamLine(o.key, *o.descriptor));
        };
        dump::CoreDetection detection;
        HRESULT hr = detection.Run(options.file, false, collect);
        if (FAILED(hr))
        {
            lines.clear();
            hr = detection.Run(options.file, true, collect);
        }
        if (FAILED(hr))
        {
            if (DescriptorPtr d = DetectOtherAudio(file))
                out.Line(StreamLine(SPL::StreamKey(), *d));
            return 0;
        }
        if (dump::IsContainerType(detection.GetTypeCode()) && dump::RefuseInPlace(options))
            return 2;
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : lines)
            out.Line(entry.second);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MediaTypesFormat);
} // namespace
