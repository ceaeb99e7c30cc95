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
// The streams are those that type detection builds over a program stream or an MPEG-1 system stream (in the
// order their stream_ids first appear, the sub-streams of private_stream_1 by sub-stream id), those the
// transport stream container builds as the "demux" format runs it (by PID), or the one stream of a bare
// elementary stream, decided from its first bytes as the core decides a bare stream; a stream of no
// known format, or built without a descriptor, has no line.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dump.h"
#include "PesRouting.h"
#include "TransportDemux.h"
#include "containers/ESType.h"
#include "containers/mediatype/MakeMediaType.h"
#include "containers/templates/CommonStreamDetector.h"
#include "platform/FormatStructs.h"
#include "platform/MediaGuids.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"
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

// A bare stream: the audio the core takes on its own (AC-3, AAC, MPEG audio), the video formats, then the other
// audio formats that the dump's own formats read.
DescriptorPtr DetectBare(const dump::FileBytes& file)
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

// Stands in for the program or system stream container while it finds its streams: every stream_id met gets a
// stream detector, asked after each of its packets whether it has decided; at the end of the file detection is
// completed and the streams it builds are kept, in the order their stream_ids first came.
template <class Carrier> class StreamFinder : public SPL::BaseEventConsumer
{
public:
    using Detector = SPL::CommonStreamDetector<StreamFinder, Carrier>;

    StreamFinder() = default;
    StreamFinder(const StreamFinder&) = delete;
    StreamFinder& operator=(const StreamFinder&) = delete;
    ~StreamFinder() override
    {
        for (Detector* d : m_Detectors)
            delete d;
        for (Carrier* c : m_Streams)
            delete c;
    }

    void SetMPEG1(bool mpeg1) { m_bMPEG1 = mpeg1; }

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        auto* packet = dynamic_cast<typename Carrier::PacketEvent*>(event);
        if (packet == nullptr)
        {
            // Without a skip the processor counts a header as processed only up to its start.
            info->skip = 1;
            return true;
        }
        const SPL::StreamKey key = dump::PacketKey(*packet->GetHeader());
        auto found = m_ByKey.find(key);
        if (found == m_ByKey.end())
        {
            const UINT32 hint = SPL::StreamIdESType(key.m_bStreamId, m_bMPEG1);
            Detector* detector = nullptr;
            if (hint != SPL::ES_TYPE_NONE || !m_bMPEG1)
            {
                detector = new Detector(key, this, hint);
                m_Detectors.push_back(detector);
            }
            found = m_ByKey.emplace(key, detector).first;
        }
        if (found->second == nullptr)
            return m_Skipper.OnEvent(event, info);
        const bool answer = found->second->OnEvent(event, info);
        found->second->Detect(false);
        return answer;
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override { m_Skipper.Reset(); }
    void EndOfStream() {}

    void CompleteDetection()
    {
        for (Detector* d : m_Detectors)
            d->CreateStream();
    }
    void OnStreamDetected(Carrier* stream) { m_Streams.push_back(stream); }

    const std::vector<Carrier*>& GetStreams() const { return m_Streams; }

private:
    bool m_bMPEG1 = false;
    // Null for a stream_id that gets no detector.
    std::map<SPL::StreamKey, Detector*> m_ByKey;
    std::vector<Detector*> m_Detectors;
    std::vector<Carrier*> m_Streams;
    Carrier m_Skipper{SPL::StreamKey(), nullptr};
};

// Runs the container's parse over the whole file and prints every stream detection built with a descriptor.
template <class Consumer, class Carrier>
void PrintContainerStreams(const dump::Options& options, const dump::FileBytes& file, dump::Output& out,
                           bool mpeg1)
{
    SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, Consumer, StreamFinder<Carrier>> processor;
    StreamFinder<Carrier>& finder = processor.GetStream();
    finder.SetMPEG1(mpeg1);
    dump::FeedPlain(processor, file, options);
    finder.CompleteDetection();
    for (const Carrier* stream : finder.GetStreams())
        if (const SPL::BaseStreamDescriptor* d = stream->GetDescriptor())
            PrintStream(out, stream->GetKey(), *d);
}

// The streams of a transport stream, by PID, each built with the descriptor detection gave it.
void PrintTransportStreams(const dump::Options& options, const dump::FileBytes& file, dump::Output& out,
                           BYTE packetSize)
{
    dump::TransportDemux<> demux(packetSize);
    demux.Detect(options, file);
    for (SPL_TS::TSStreamPID* pid : demux.PIDStreams())
        for (const auto& entry : pid->GetProgramStream().GetStreams())
            if (const SPL::BaseStreamDescriptor* d = entry.second->GetDescriptor())
                PrintStream(out, entry.first, *d);
}

// A pack header first tells a program or system stream.
bool StartsWithPack(const dump::FileBytes& file)
{
    return file.size() >= 4 && file[0] == 0 && file[1] == 0 && file[2] == 1 && file[3] == 0xBA;
}

class MediaTypesFormat : public dump::Format
{
public:
    const char* Name() const override { return "mediatypes"; }
    const char* Help() const override { return "the media types offered for each stream found"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        BYTE packetSize = 0;
        if (dump::IsTransportStream(file, &packetSize))
        {
            if (dump::RefuseInPlace(options))
                return 2;
            PrintTransportStreams(options, file, out, packetSize);
            return 0;
        }
        if (!StartsWithPack(file))
        {
            if (DescriptorPtr d = DetectBare(file))
                PrintStream(out, SPL::StreamKey(), *d);
            return 0;
        }
        if (dump::RefuseInPlace(options))
            return 2;
        if (dump::IsMPEG1SystemStream(file))
            PrintContainerStreams<SPL_SS::SSParserConsumer, SPL_SS::SSESStream>(options, file, out, true);
        else
            PrintContainerStreams<SPL_PS::PSProgramStreamParserConsumer, SPL_PS::PSPESStream>(options, file, out,
                                                                                              false);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(MediaTypesFormat);
} // namespace
