/*
 * Turns the result of type detection into members of a JSON line, and hooks a unit printer to an
 * elementary stream. The decided type or kind selects one descriptor of the detector, and the
 * helpers for AC-3, DTS and LPCM serve both the whole-stream detector and the sub-stream detector,
 * so both show the same members. Values are appended to the Fields the caller passes, after
 * whatever it already holds. The printer side goes by the stream's dynamic class instead of a
 * detector.
 */
#include "DetectFields.h"

#include "BareStream.h"
#include "containers/ESType.h"
#include "streamlib/formats/aac/AACStream.h"
#include "streamlib/formats/ac3/AC3Stream.h"
#include "streamlib/formats/aes3/AES3Stream.h"
#include "streamlib/formats/dts/DTSStream.h"
#include "streamlib/formats/h264/H264Stream.h"
#include "streamlib/formats/hevc/HEVCStream.h"
#include "streamlib/formats/lpcm/LPCMStream.h"
#include "streamlib/formats/mpa/AESStream.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpv/VESStream.h"
#include "streamlib/formats/vc1/VC1Stream.h"

namespace dump
{
using SPL::DetectPrivatePS;

namespace
{
void AddAudio(Fields& f, long long rate, long long channels)
{
    f.Int("sample_rate", rate).Int("channels", channels);
}

// The descriptor has a separate header for each of the two layouts and nothing in here tells which
// one applies, so hdmv must follow the decided type.
void AddLPCM(Fields& f, const SPL_LPCM::LPCMStreamDescriptor& d, bool hdmv)
{
    if (hdmv)
        f.Int("sample_rate", d.m_HDMVHdr.m_dwSamplingRate)
            .Int("channels", d.m_HDMVHdr.m_bChannels)
            .Int("bits", d.m_HDMVHdr.m_bBitsPerSample);
    else
        f.Int("sample_rate", d.m_Hdr.m_dwSamplingRate)
            .Int("channels", d.m_Hdr.m_bChannels)
            .Int("bits", d.m_Hdr.m_dwBitsPerSample);
}

void AddAC3(Fields& f, const SPL_AC3::AC3StreamDescriptor& d)
{
    AddAudio(f, d.GetHeader().GetSamplingRate(), d.GetHeader().GetChannels());
    f.Int("bsid", d.GetHeader().bsid).Int("stream_kind", d.GetStreamKind());
}

void AddDTS(Fields& f, const SPL_DTS::DTSStreamDescriptor& d)
{
    AddAudio(f, d.GetHeader().GetSamplingRate(), d.GetHeader().GetChannels());
    f.Bool("dts_hd", d.IsDTSHD());
}
} // namespace

std::string KeyText(const SPL::StreamKey& key)
{
    char text[SPL::STREAM_KEY_TEXT_SIZE];
    return key.ToString(text);
}

// A descriptor is read only under the type that was decided for it. A type without a case leaves f
// unchanged.
void AddDetectedValues(Fields& f, const SPL::DetectStreams& d)
{
    switch (d.GetDecidedType())
    {
    case SPL::ES_TYPE_MPEG_VIDEO:
        return AddMpvDetect(f, d.m_VES);
    case SPL::ES_TYPE_MPEG_AUDIO:
        AddAudio(f, d.m_AES.GetHeader().GetSamplingRate(), MpaChannels(d.m_AES.GetHeader()));
        f.Int("layer", d.m_AES.GetHeader().layer).Int("bitrate", d.m_AES.GetHeader().GetBitrate());
        return;
    case SPL::ES_TYPE_AC3:
        return AddAC3(f, d.m_AC3);
    // Both DTS codes share one descriptor; dts_hd is asked of the descriptor, not derived from the
    // code.
    case SPL::ES_TYPE_DTS:
    case SPL::ES_TYPE_DTS_86:
        return AddDTS(f, d.m_DTS);
    // ADTS and LATM also share a descriptor, and the "latm" member tells them apart.
    case SPL::ES_TYPE_AAC_ADTS:
    case SPL::ES_TYPE_AAC_LATM:
        AddAudio(f, d.m_AAC.m_Hdr.m_dwSamplingRate, d.m_AAC.m_Hdr.m_bChannels);
        f.Bool("latm", d.m_AAC.IsLATM()).Int("config_size", d.m_AAC.GetDataSize());
        return;
    case SPL::ES_TYPE_MPEG4_VISUAL:
        return AddMpeg4vDetect(f, d.m_MPEG4);
    case SPL::ES_TYPE_H264:
        return AddH264Detect(f, d.m_H264);
    case SPL::ES_TYPE_VC1:
        return AddVc1Detect(f, d.m_VC1);
    case SPL::ES_TYPE_HEVC:
        // A stream detected from its slices alone has no parameter sets to show.
        if (d.m_HEVC.IsDetected())
            AddHevcDetect(f, d.m_HEVC);
        return;
    case SPL::ES_TYPE_AES3:
        f.Int("channels", d.m_AES3.m_Hdr.m_bChannels).Int("bits", d.m_AES3.m_Hdr.m_bBitsPerSample);
        return;
    case SPL::ES_TYPE_LPCM_HDMV:
    case SPL::ES_TYPE_LPCM_DVD:
        // Both LPCM types arrive here, and the comparison picks the header: ES_TYPE_LPCM_HDMV
        // gives true and reads m_HDMVHdr, ES_TYPE_LPCM_DVD gives false and reads m_Hdr.
        return AddLPCM(f, d.m_LPCM, d.GetDecidedType() == SPL::ES_TYPE_LPCM_HDMV);
    default:
        return;
    }
}

// The member is written in every case, but its JSON type varies: a number for audio and for an
// undecided kind, a string for a subpicture. A reader of the lines has to accept both.
void AddSubStreamType(Fields& f, const DetectPrivatePS& sub)
{
    switch (sub.GetDecidedKind())
    {
    case DetectPrivatePS::KIND_AC3:
        f.Int("es_type", SPL::ES_TYPE_AC3);
        break;
    case DetectPrivatePS::KIND_DTS:
        f.Int("es_type", SPL::ES_TYPE_DTS);
        break;
    case DetectPrivatePS::KIND_LPCM:
        f.Int("es_type", SPL::ES_TYPE_LPCM_DVD);
        break;
    case DetectPrivatePS::KIND_SUBPICTURE:
        f.Str("es_type", "subpicture");
        break;
    default:
        f.Int("es_type", SPL::ES_TYPE_NONE);
        break;
    }
}

// Switches on the same decided kind as AddSubStreamType, so the values fit the type shown. An
// undecided kind adds nothing.
void AddSubStreamValues(Fields& f, const DetectPrivatePS& sub)
{
    switch (sub.GetDecidedKind())
    {
    case DetectPrivatePS::KIND_AC3:
        return AddAC3(f, sub.m_AC3);
    case DetectPrivatePS::KIND_DTS:
        return AddDTS(f, sub.m_DTS);
    case DetectPrivatePS::KIND_LPCM:
        // False selects the m_Hdr header, in step with the ES_TYPE_LPCM_DVD that AddSubStreamType
        // reports for this kind.
        return AddLPCM(f, sub.m_LPCM, false);
    case DetectPrivatePS::KIND_SUBPICTURE:
        f.Int("unit_size", sub.m_SUBP.m_wUnitSize).Int("control_offset", sub.m_SUBP.m_wControlOffset);
        return;
    default:
        return;
    }
}

namespace
{
// S and H are named by the caller because S cannot be deduced from the arguments; decltype(line)
// then passes the function pointer's type on to EventPrinter.
template <class S, class H>
std::unique_ptr<SPL::BaseNotify> Frames(Fields (*line)(const SPL::BaseEventParser<H>&), Output& out, int lane,
                                        UnitSink* sink)
{
    return std::make_unique<EventPrinter<S, H, decltype(line)>>(out, line, true, lane, sink);
}
} // namespace

// The caller owns the printer, while the stream is handed only a raw pointer to it. A stream of a
// class not listed gives null and nothing is subscribed.
std::unique_ptr<SPL::BaseNotify> MakeUnitPrinter(SPL::BaseStream* es, Output& out, int lane, UnitSink* sink)
{
    if (es == nullptr)
        return nullptr;
    std::unique_ptr<SPL::BaseNotify> printer;
    // The first match wins, so a class derived from another one in this chain would have to be
    // tested before its base.
    if (dynamic_cast<SPL_VES::VESStream*>(es) != nullptr)
        printer = std::make_unique<MpvPrinter>(out, true, lane, sink);
    else if (dynamic_cast<SPL_H264::H264Stream*>(es) != nullptr)
        printer = std::make_unique<H264Printer>(out, true, lane, sink);
    else if (dynamic_cast<SPL_HEVC::HEVCStream*>(es) != nullptr)
        printer = std::make_unique<HevcPrinter>(out, true, lane, sink);
    else if (dynamic_cast<SPL_AES::AESStream*>(es) != nullptr)
        printer = Frames<SPL_AES::AESStream, SPL_AES::AESHdr>(&MpaFrameLine, out, lane, sink);
    else if (dynamic_cast<SPL_AC3::AC3Stream*>(es) != nullptr)
        printer = Frames<SPL_AC3::AC3Stream, SPL_AC3::AC3Hdr>(&Ac3FrameLine, out, lane, sink);
    else if (dynamic_cast<SPL_DTS::DTSStream*>(es) != nullptr)
        printer = Frames<SPL_DTS::DTSStream, SPL_DTS::DTSHdr>(&DtsFrameLine, out, lane, sink);
    else if (dynamic_cast<SPL_AAC::AACStream*>(es) != nullptr)
        printer = Frames<SPL_AAC::AACStream, SPL_AAC::AACHdr>(&AdtsFrameLine, out, lane, sink);
    else if (dynamic_cast<SPL_MPEG4::MPEG4Stream*>(es) != nullptr)
        printer = std::make_unique<Mpeg4vPrinter>(out, true, lane, sink);
    else if (dynamic_cast<SPL_VC1::VC1Stream*>(es) != nullptr)
        printer = std::make_unique<Vc1Printer>(out, true, lane, sink);
    else if (dynamic_cast<SPL_LPCM::LPCMStream*>(es) != nullptr)
        printer = std::make_unique<LpcmPrinter>(out, true, lane, sink);
    else if (dynamic_cast<SPL_AES3::AES3Stream*>(es) != nullptr)
        printer = std::make_unique<Aes3Printer>(out, true, lane, sink);
    // A cast across the class hierarchy, from BaseStream to the base that takes subscribers. The
    // result is used untested, so a class added to the chain above must derive from
    // StreamStateHelper too.
    if (printer != nullptr)
        dynamic_cast<SPL::StreamStateHelper*>(es)->Subscribe(printer.get());
    return printer;
}
} // namespace dump
