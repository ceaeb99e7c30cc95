/*
 * Turns the parsed units of each stream format into lines of named fields for the dump. A
 * printer's Notify casts the source to its own stream type, lets the stream's state tell which
 * event type is pending, fills a Fields from that event's header and passes it to Emit with the
 * event's position and a flag for the start of a picture or audio unit. Units must arrive in
 * stream order, because the H.264 and HEVC printers keep picture state between slices and the MPEG
 * video printer keeps the last frame duration. The frame-line functions only build and return
 * fields, and the detect functions append to fields the caller has begun. The unit name is put
 * first in a line because UnitKind later reads it back from the text.
 */
#include "UnitPrinters.h"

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
namespace
{
// SMPTE 421M 6.1.7: coded sizes count in pairs of pixels from 2.
long long Pixels(UINT16 coded)
{
    // The 1ll widens the sum before the doubling, so that even 65535 gives 131072. A coded 959
    // gives 1920 and a coded 539 gives 1080.
    return (coded + 1ll) * 2;
}

// An element the VOP header does not carry prints as -1.
long long Optional(BYTE value)
{
    // A BYTE holds 0 to 255, so -1 cannot be mistaken for a value that was really coded, 0
    // included.
    return value == SPL_MPEG4::MPEG4HdrVidObjPlane::ABSENT ? -1 : value;
}

// Begins the line of an H.264 unit. It takes the header by its base type, so one helper serves
// parameter sets, slices and the rest, and it returns f so that a slice can chain its further
// fields. "unit" has to stay the first field for UnitKind.
Fields& NalUnit(Fields& f, const char* name, const SPL_H264::H264HdrNU& header)
{
    return f.Str("unit", name).Int("nal_unit_type", header.nal_unit_type);
}

// The HEVC counterpart of NalUnit. It is kept apart because the header type differs and because
// the two standards number nal_unit_type differently: the same number names different units in
// each.
Fields& HevcUnit(Fields& f, const char* name, const SPL_HEVC::HEVCNalUnit& header)
{
    return f.Str("unit", name).Int("nal_unit_type", header.nal_unit_type);
}
} // namespace

// Only the single channel mode carries one channel. Stereo, joint stereo and dual channel all
// count as 2.
long long MpaChannels(const SPL_AES::AESHdr& h)
{
    return h.mode == SPL_AES::AESHdr::kModeSingleChannel ? 1 : 2;
}

// Prints MPEG-1 and MPEG-2 video units. The sequence header leaves its frame duration in
// m_llFrameDuration for the GOP lines that follow, so the printer has to see the units in stream
// order.
void MpvPrinter::Notify(SPL::StreamStateHelper* source)
{
    using namespace SPL_VES;
    // The cast is not checked at run time: this printer may be subscribed to a VESStream only. The
    // same holds for the other printers and their streams.
    auto* stream = static_cast<VESStream*>(source);
    SPL::BaseEvent* event = stream->GetEvent();
    Fields f;
    // The state is the only sign of the event's real type, so each case must cast to the event
    // class that belongs to its state. A new case has to keep that pairing.
    switch (stream->GetState())
    {
    case VES_STATE_SEQ_HDR:
    {
        const VESSeqHdr& h = *static_cast<VESEventSeqHdr*>(event)->GetHeader();
        // Kept beyond this call: a GOP header has no frame duration of its own, and its time is
        // computed with this one.
        m_llFrameDuration = h.m_llFrameDuration;
        f.Str("unit", "sequence")
            .Int("width", h.m_wWidth)
            .Int("height", h.m_wHeight)
            .Int("frame_rate_code", h.frame_rate_code)
            .Int("frame_duration", h.m_llFrameDuration)
            .Int("bit_rate", h.m_dwBitRate);
        break;
    }
    case VES_STATE_SEQ_EXT:
        f.Str("unit", "sequence_ext");
        break;
    case VES_STATE_SEQ_DISPLAY_EXT:
        f.Str("unit", "display_ext");
        break;
    case VES_STATE_GOP:
    {
        const VESGop& h = *static_cast<VESEventGop*>(event)->GetHeader();
        // GetTime takes the duration as an INT32, hence the cast. The value is that of the latest
        // sequence header seen, not something read from the GOP.
        f.Str("unit", "gop")
            .Int("time", h.GetTime(static_cast<INT32>(m_llFrameDuration)))
            .Int("closed", h.closed_gop)
            .Int("broken", h.broken_link);
        break;
    }
    case VES_STATE_PICTURE_HDR:
    {
        // Indexed by the coded value itself, so the forbidden value 0 takes up an empty slot and 1
        // gives "I", 3 gives "B".
        static const char* const kTypes[] = {"", "I", "P", "B", "D"};
        const VESPictureHdr& h = *static_cast<VESEventPictureHdr*>(event)->GetHeader();
        f.Str("unit", "picture").Str("type", kTypes[h.picture_coding_type]).Int("temporal_reference",
                                                                                  h.temporal_reference);
        break;
    }
    case VES_STATE_PICTURE_CODING_EXT:
    {
        const VESPictureCodingExt& h = *static_cast<VESEventPictureCodingExt*>(event)->GetHeader();
        f.Str("unit", "picture_ext")
            .Int("picture_structure", h.picture_structure)
            .Int("top_field_first", h.top_field_first)
            .Int("repeat_first_field", h.repeat_first_field)
            .Int("progressive_frame", h.progressive_frame);
        break;
    }
    case VES_STATE_USER_DATA:
        f.Str("unit", "user_data");
        break;
    }
    // The flag is set for the picture header alone. The coding extension that follows it in MPEG-2
    // describes the same picture and must not mark it a second time.
    Emit(event->m_llPosition, f, stream->GetState() == VES_STATE_PICTURE_HDR);
}

// Prints H.264 units. Only slices and access unit delimiters touch m_State, which carries what is
// known of the current picture from one call to the next; the other units are printed from their
// own header alone.
void H264Printer::Notify(SPL::StreamStateHelper* source)
{
    using namespace SPL_H264;
    auto* stream = static_cast<H264Stream*>(source);
    SPL::BaseEvent* event = stream->GetEvent();
    Fields f;
    bool accessUnit = false;
    switch (stream->GetState())
    {
    case H264_STATE_SPS:
        NalUnit(f, "sps", *static_cast<H264EventSeqParSet*>(event)->GetHeader());
        break;
    case H264_STATE_PPS:
        NalUnit(f, "pps", *static_cast<H264EventPictParSet*>(event)->GetHeader());
        break;
    case H264_STATE_SEI:
        NalUnit(f, "sei", *static_cast<H264EventSEI*>(event)->GetHeader());
        break;
    case H264_STATE_SLICE:
    {
        const H264HdrSlice& h = *static_cast<H264EventSlice*>(event)->GetHeader();
        // The slice has to enter m_State before IsNewFrame and GetPOC are asked, since their
        // answers are printed as those of this slice. Asked earlier, they would speak of the slice
        // before it.
        m_State.AddSlice(h);
        // A picture may be cut into several slices. Only the one that opens a new frame sets the
        // flag, so later slices of the same picture print a line without marking another access
        // unit.
        accessUnit = m_State.IsNewFrame();
        NalUnit(f, h.IsIDR() ? "idr" : "slice", h)
            .Bool("first_in_picture", m_State.IsNewFrame())
            .Int("slice_type", h.slice_type)
            .Int("frame_num", h.frame_num)
            .Int("poc", m_State.GetPOC());
        break;
    }
    case H264_STATE_ACCESS_UD:
        // The delimiter carries no picture data, but m_State is told of it before the next slice
        // is added, so it must not be dropped even if its line were no longer wanted.
        m_State.OnAccessUnitDelimiter();
        NalUnit(f, "aud", *static_cast<H264EventAccessUD*>(event)->GetHeader());
        break;
    case H264_STATE_FILLER:
        NalUnit(f, "filler", *static_cast<H264EventFiller*>(event)->GetHeader());
        break;
    case H264_STATE_SUBSET_SPS:
        NalUnit(f, "subset_sps", *static_cast<H264EventSubSetSPS*>(event)->GetHeader());
        break;
    case H264_STATE_SLICE_EXT:
        // Extension slices, as used for further views or layers, are not added to m_State. They
        // print no frame number or picture order count and leave accessUnit false.
        NalUnit(f, "slice_ext", *static_cast<H264EventSliceExt*>(event)->GetHeader());
        break;
    case H264_STATE_NAL_PREV:
        NalUnit(f, "prefix", *static_cast<H264EventNalPrev*>(event)->GetHeader());
        break;
    }
    Emit(event->m_llPosition, f, accessUnit);
}

// Prints HEVC units in the way of H264Printer, with a picture state of its own type. The flag
// passed to Emit can become true in the slice case only.
void HevcPrinter::Notify(SPL::StreamStateHelper* source)
{
    using namespace SPL_HEVC;
    auto* stream = static_cast<HEVCStream*>(source);
    SPL::BaseEvent* event = stream->GetEvent();
    Fields f;
    bool accessUnit = false;
    switch (stream->GetState())
    {
    case HEVC_STATE_VPS:
        HevcUnit(f, "vps", *static_cast<HEVCEventVPS*>(event)->GetHeader());
        break;
    case HEVC_STATE_SPS:
        HevcUnit(f, "sps", *static_cast<HEVCEventSPS*>(event)->GetHeader());
        break;
    case HEVC_STATE_PPS:
        HevcUnit(f, "pps", *static_cast<HEVCEventPPS*>(event)->GetHeader());
        break;
    case HEVC_STATE_SLICE:
    {
        const HEVCHdrSlice& h = *static_cast<HEVCEventSlice*>(event)->GetHeader();
        // As with H.264, the slice is added first and the new-picture test and the order count are
        // read afterwards.
        m_State.AddSlice(h);
        accessUnit = m_State.IsNewPicture();
        HevcUnit(f, HEVCHdrSlice::IsIDR(h.nal_unit_type) ? "idr" : "slice", h)
            .Bool("first_in_picture", m_State.IsNewPicture())
            .Int("slice_type", h.slice_type)
            .Int("poc", m_State.GetPOC());
        break;
    }
    case HEVC_STATE_ACCESS_UD:
        // Unlike the H.264 printer, this one does not pass the delimiter to m_State: new pictures
        // are told from the slices alone.
        HevcUnit(f, "aud", *static_cast<HEVCEventAccessUD*>(event)->GetHeader());
        break;
    case HEVC_STATE_SEI:
        HevcUnit(f, "sei", *static_cast<HEVCEventSEI*>(event)->GetHeader());
        break;
    }
    Emit(event->m_llPosition, f, accessUnit);
}

// Builds the line of one MPEG audio frame from its header. The event's position is not among the
// fields, so a caller that wants it has to take it from the event.
Fields MpaFrameLine(const SPL::BaseEventParser<SPL_AES::AESHdr>& event)
{
    const SPL_AES::AESHdr& h = *event.GetHeader();
    return Fields()
        .Str("unit", "frame")
        .UInt("frame_size", h.GetFrameSize())
        .Int("sample_rate", h.GetSamplingRate())
        .Int("channels", MpaChannels(h))
        .Int("duration", h.GetFrameDuration())
        .UInt("layer", h.layer)
        .UInt("bitrate", h.GetBitrate());
}

// Builds the line of one AC-3 or E-AC-3 frame. The fields up to bsid are common to both; what
// follows depends on the syntax.
Fields Ac3FrameLine(const SPL::BaseEventParser<SPL_AC3::AC3Hdr>& event)
{
    const SPL_AC3::AC3Hdr& h = *event.GetHeader();
    Fields f;
    f.Str("unit", "frame")
        .UInt("frame_size", h.GetFrameSize())
        .UInt("sample_rate", h.GetSamplingRate())
        .UInt("channels", h.GetChannels())
        .Int("duration", h.GetFrameDuration())
        .UInt("bsid", h.bsid);
    // The two syntaxes code different elements: stream type, substream and block count belong to
    // E-AC-3, frmsizecod to AC-3. The key "fscod" appears in both lines but is filled from a
    // different member in each.
    if (h.IsEAC3())
        f.UInt("strmtyp", h.strmtyp)
            .UInt("substreamid", h.substreamid)
            .UInt("fscod", h.eac3_fscod)
            .UInt("blocks", h.GetBlocks());
    else
        f.UInt("fscod", h.fscod).UInt("frmsizecod", h.frmsizecod);
    return f;
}

Fields DtsFrameLine(const SPL::BaseEventParser<SPL_DTS::DTSHdr>& event)
{
    const SPL_DTS::DTSHdr& h = *event.GetHeader();
    // The record keeps no duration: a frame is NBLKS + 1 blocks of 32 samples (ETSI TS 102 114 5.3.1).
    const long long samples = (static_cast<long long>(h.NBLKS) + 1) * 32;
    // The duration is in units of 100 ns. Multiplying before dividing keeps the precision and
    // needs the 64 bits of samples: NBLKS 15 gives 16 * 32 = 512 samples, and at 48000 Hz
    // 5120000000 / 48000 = 106666, the fraction cut off.
    return Fields()
        .Str("unit", "frame")
        .UInt("frame_size", h.GetFrameSize())
        .UInt("sample_rate", h.GetSamplingRate())
        .UInt("channels", h.GetChannels())
        .Int("duration", samples * 10000000 / h.GetSamplingRate())
        .UInt("FSIZE", h.FSIZE)
        .UInt("AMODE", h.AMODE)
        .UInt("SFREQ", h.SFREQ);
}

// Builds the fields of one ADTS frame. There is no "unit" field among them, and UnitKind answers
// "frame" for such a line.
Fields AdtsFrameLine(const SPL::BaseEventParser<SPL_AAC::AACHdr>& event)
{
    const SPL_AAC::AACHdr& hdr = *event.GetHeader();
    // The ADTS header codes the audio object type less one, so a profile of 1 prints as object
    // type 2, AAC LC.
    return Fields()
        .UInt("sample_rate", hdr.m_dwSamplingRate)
        .UInt("channels", hdr.m_bChannels)
        .UInt("object_type", hdr.profile + 1)
        .Int("duration", hdr.m_rtFrameDuration);
}

// Prints MPEG-4 Visual units. Each line comes from the current event's header alone; nothing is
// kept from the layer header for the planes that follow it.
void Mpeg4vPrinter::Notify(SPL::StreamStateHelper* source)
{
    using namespace SPL_MPEG4;
    auto* stream = static_cast<MPEG4Stream*>(source);
    SPL::BaseEvent* event = stream->GetEvent();
    Fields f;
    switch (stream->GetState())
    {
    case MPEG4_STATE_VIS_OBJ_SEQ_START:
        f.Str("unit", "visual_object_sequence")
            .Int("profile_and_level_indication",
                 static_cast<MPEG4EventVisObjSeqStart*>(event)->GetHeader()->profile_and_level_indication);
        break;
    case MPEG4_STATE_VIS_OBJ_START:
    {
        const MPEG4HdrVisObjStart& h = *static_cast<MPEG4EventVisObjStart*>(event)->GetHeader();
        f.Str("unit", "visual_object").Int("verid", h.visual_object_verid).Int("type", h.visual_object_type);
        break;
    }
    case MPEG4_STATE_VID_OBJ:
        f.Str("unit", "video_object").Int("id", static_cast<MPEG4EventVidObj*>(event)->GetHeader()->video_object_id);
        break;
    case MPEG4_STATE_VID_OBJ_LAYER:
    {
        const MPEG4HdrVidObjLayer& h = *static_cast<MPEG4EventVidObjLayer*>(event)->GetHeader();
        // Elements that depend on a flag print as 0 when the flag is off: the fixed increment
        // without fixed_vop_rate, the warping points without sprite_enable. The flag stands in the
        // same line, so a reader can tell such a 0 from a coded one.
        f.Str("unit", "vol")
            .Int("video_object_type_indication", h.video_object_type_indication)
            .Int("verid", h.video_object_layer_verid)
            .Int("shape", h.video_object_layer_shape)
            .Int("width", h.video_object_layer_width)
            .Int("height", h.video_object_layer_height)
            .Int("aspect_ratio_info", h.aspect_ratio_info)
            .Int("low_delay", h.low_delay)
            .Int("vop_time_increment_resolution", h.vop_time_increment_resolution)
            .Int("time_increment_bits", h.m_dwTimeIncrementBits)
            .Int("fixed_vop_rate", h.fixed_vop_rate)
            .Int("fixed_vop_time_increment", h.fixed_vop_rate ? h.fixed_vop_time_increment : 0)
            .Int("interlaced", h.interlaced)
            .Int("sprite_enable", h.sprite_enable)
            .Int("sprite_warping_points", h.sprite_enable ? h.no_of_sprite_warping_points : 0)
            .Int("quant_type", h.quant_type)
            .Int("quarter_sample", h.quarter_sample)
            .Int("data_partitioned", h.data_partitioned);
        break;
    }
    case MPEG4_STATE_GOV:
    {
        const MPEG4HdrGOV& h = *static_cast<MPEG4EventGOV*>(event)->GetHeader();
        f.Str("unit", "gov").Int("time", h.GetSeconds()).Int("closed", h.closed_gov).Int("broken", h.broken_link);
        break;
    }
    case MPEG4_STATE_VID_OBJ_PLANE:
    {
        // The coding type has two bits, 0 to 3, and the mask at the lookup keeps the index within
        // these four entries. Here 0 is already "I", unlike in the MPEG-1/2 table above.
        static const char* const kTypes[] = {"I", "P", "B", "S"};
        const MPEG4HdrVidObjPlane& h = *static_cast<MPEG4EventVidObjPlane*>(event)->GetHeader();
        // The last two elements go through Optional, so that a plane without them prints -1 and
        // not a 0 that looks coded.
        f.Str("unit", "vop")
            .Str("type", kTypes[h.vop_coding_type & 3])
            .Int("modulo_time_base", h.modulo_time_base)
            .Int("vop_time_increment", h.vop_time_increment)
            .Int("vop_rounding_type", Optional(h.vop_rounding_type))
            .Int("intra_dc_vlc_thr", Optional(h.intra_dc_vlc_thr));
        break;
    }
    case MPEG4_STATE_UD:
        f.Str("unit", "user_data");
        break;
    }
    // Only a video object plane is a picture; the sequence, object, layer and group headers before
    // it leave the flag false.
    Emit(event->m_llPosition, f, stream->GetState() == MPEG4_STATE_VID_OBJ_PLANE);
}

// Prints VC-1 headers: sequence, entry point and picture. Sizes are turned from coded units into
// pixels by Pixels, and elements behind a flag get a fixed value when the flag is off.
void Vc1Printer::Notify(SPL::StreamStateHelper* source)
{
    using namespace SPL_VC1;
    auto* stream = static_cast<VC1Stream*>(source);
    SPL::BaseEvent* event = stream->GetEvent();
    Fields f;
    switch (stream->GetState())
    {
    case VC1_STATE_SEQUENCE_LAYER:
    {
        const VC1HdrSequenceLayer& h = *static_cast<VC1EventSequenceLayer*>(event)->GetHeader();
        // The frame rate elements are printed as the header holds them, whatever FRAMERATE_FLAG
        // says, so they should be read together with framerate_flag. The bucket count, by
        // contrast, is forced to 0 without HRD_PARAM_FLAG.
        f.Str("unit", "sequence")
            .Int("profile", h.PROFILE)
            .Int("level", h.LEVEL)
            .Int("width", Pixels(h.MAX_CODED_WIDTH))
            .Int("height", Pixels(h.MAX_CODED_HEIGHT))
            .Int("interlace", h.INTERLACE)
            .Int("pulldown", h.PULLDOWN)
            .Int("tfcntrflag", h.TFCNTRFLAG)
            .Int("psf", h.PSF)
            .Int("aspect_horiz", h.ASPECT_HORIZ_SIZE)
            .Int("aspect_vert", h.ASPECT_VERT_SIZE)
            .Int("framerate_flag", h.FRAMERATE_FLAG)
            .Int("framerateind", h.FRAMERATEIND)
            .Int("frameratenr", h.FRAMERATENR)
            .Int("frameratedr", h.FRAMERATEDR)
            .Int("framerateexp", h.FRAMERATEEXP)
            .Int("hrd_buckets", h.HRD_PARAM_FLAG ? h.HRD_NUM_LEAKY_BUCKETS : 0)
            .Int("frame_duration", h.GetTimePerFrame());
        break;
    }
    case VC1_STATE_ENTRY_POINT:
    {
        const VC1HdrEntryPoint& h = *static_cast<VC1EventEntryPoint*>(event)->GetHeader();
        f.Str("unit", "entry_point")
            .Int("broken_link", h.BROKEN_LINK)
            .Int("closed_entry", h.CLOSED_ENTRY)
            .Int("coded_size_flag", h.CODED_SIZE_FLAG)
            .Int("coded_width", h.CODED_SIZE_FLAG ? Pixels(h.CODED_WIDTH) : 0)
            .Int("coded_height", h.CODED_SIZE_FLAG ? Pixels(h.CODED_HEIGHT) : 0)
            .Int("range_mapy", h.RANGE_MAPY_FLAG ? h.RANGE_MAPY : -1)
            .Int("range_mapuv", h.RANGE_MAPUV_FLAG ? h.RANGE_MAPUV : -1);
        break;
    }
    case VC1_STATE_PICTURE_LAYER:
    {
        // Indexed by picture_type: 1 gives "I", 4 gives "BI", 5 gives "skipped". The order of the
        // entries must follow the values of that member.
        static const char* const kTypes[] = {"", "I", "P", "B", "BI", "skipped"};
        const VC1HdrPictureLayer& h = *static_cast<VC1EventPictureLayer*>(event)->GetHeader();
        f.Str("unit", "picture")
            .Str("type", kTypes[h.picture_type])
            .Int("fcm", h.FCM)
            .Int("tfcntr", h.TFCNTR)
            .Int("tff", h.TFF)
            .Int("rff", h.RFF)
            .Int("rptfrm", h.RPTFRM);
        break;
    }
    }
    Emit(event->m_llPosition, f, stream->GetState() == VC1_STATE_PICTURE_LAYER);
}

// Prints LPCM headers, which come in two layouts with different members. The state decides which
// of the two the event is cast to.
void LpcmPrinter::Notify(SPL::StreamStateHelper* source)
{
    using namespace SPL_LPCM;
    auto* stream = static_cast<LPCMStream*>(source);
    SPL::BaseEvent* event = stream->GetEvent();
    Fields f;
    // Any state other than Header is read as the HDMV layout, so a further state would need its
    // own branch before the else.
    if (stream->GetState() == E_LPCMStreamState::Header)
    {
        const LPCMHdr& h = *static_cast<SPL::BaseEventParser<LPCMHdr>*>(event)->GetHeader();
        f.Str("unit", "header")
            .UInt("sample_rate", h.m_dwSamplingRate)
            .UInt("channels", h.m_bChannels)
            .UInt("bits", h.m_dwBitsPerSample)
            .UInt("frames", h.number_of_frame_headers)
            .UInt("first_access_unit_pointer", h.first_access_unit_pointer);
    }
    else
    {
        const LPCMHDMVHdr& h = *static_cast<SPL::BaseEventParser<LPCMHDMVHdr>*>(event)->GetHeader();
        f.Str("unit", "hdmv_header")
            .UInt("sample_rate", h.m_dwSamplingRate)
            .UInt("channels", h.m_bChannels)
            .UInt("bits", h.m_bBitsPerSample)
            .UInt("payload_size", h.audio_data_payload_size);
    }
    // Each header of either layout sets the flag, since an audio header has no lesser units beside
    // it as video has.
    Emit(event->m_llPosition, f, true);
}

// Prints AES3 headers. The state is not looked at: the event is taken as an AES3Hdr event in every
// call, so a stream that gains a second event type would need a switch here.
void Aes3Printer::Notify(SPL::StreamStateHelper* source)
{
    using SPL_AES3::AES3Hdr;
    auto* event =
        static_cast<SPL::BaseEventParser<AES3Hdr>*>(static_cast<SPL_AES3::AES3Stream*>(source)->GetEvent());
    const AES3Hdr& h = *event->GetHeader();
    Fields f;
    f.Str("unit", "header")
        .UInt("channels", h.m_bChannels)
        .UInt("bits", h.m_bBitsPerSample)
        .UInt("audio_packet_size", h.audio_packet_size);
    Emit(event->m_llPosition, f, true);
}

// Appends what detection found in an MPEG video stream. A valid sequence extension is what tells
// MPEG-2 from MPEG-1, and profile and level are taken from it, so both print as 0 for MPEG-1.
void AddMpvDetect(Fields& f, const SPL_VES::VESStreamDetector& detector)
{
    const SPL_VES::VESSeqHdr& seq = detector.m_SeqHdr;
    f.Int("mpeg", detector.m_SeqExt.IsValid() ? 2 : 1)
        .Int("width", seq.m_wWidth)
        .Int("height", seq.m_wHeight)
        .Int("frame_duration", seq.m_llFrameDuration)
        .Int("bit_rate", seq.m_dwBitRate)
        .Int("profile", detector.m_SeqExt.IsValid() ? detector.m_SeqExt.m_dwProfile : 0)
        .Int("level", detector.m_SeqExt.IsValid() ? detector.m_SeqExt.m_dwLevel : 0)
        .Int("config_size", detector.GetDataSize());
}

void AddH264Detect(Fields& f, const SPL_H264::H264StreamDescriptor& descriptor)
{
    const SPL_H264::H264HdrSeqParSet& sps = descriptor.m_SPS;
    const SPL_H264::H264PictureRect picture = sps.GetPictureRect();
    // Profile and level are the raw idc values: a level_idc of 41 stands for level 4.1. In the
    // HEVC line the same key uses another scale.
    f.Int("profile", sps.profile_idc)
        .Int("level", sps.level_idc)
        .Int("width", picture.Width())
        .Int("height", picture.Height())
        .Int("frame_duration", sps.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}

// Appends what detection found in an MPEG-4 Visual stream. The layer header supplies all but the
// last two fields: the frame duration and the configuration size are the descriptor's own.
void AddMpeg4vDetect(Fields& f, const SPL_MPEG4::MPEG4StreamDescriptor& descriptor)
{
    const SPL_MPEG4::MPEG4HdrVidObjLayer& vol = descriptor.m_VOL;
    f.Int("width", vol.video_object_layer_width)
        .Int("height", vol.video_object_layer_height)
        .Int("vop_time_increment_resolution", vol.vop_time_increment_resolution)
        .Int("fixed_vop_rate", vol.fixed_vop_rate)
        .Int("video_object_type_indication", vol.video_object_type_indication)
        .Int("frame_duration", descriptor.m_dwFrameDuration)
        .Int("config_size", descriptor.GetDataSize());
}

// Appends what detection found in a VC-1 stream. Width, height and frame duration are derived
// exactly as in the sequence line of Vc1Printer, so the two lines can be compared directly.
void AddVc1Detect(Fields& f, const SPL_VC1::VC1StreamDescriptor& descriptor)
{
    const SPL_VC1::VC1HdrSequenceLayer& seq = descriptor.m_VC1HdrSequenceLayer;
    f.Int("profile", seq.PROFILE)
        .Int("level", seq.LEVEL)
        .Int("width", Pixels(seq.MAX_CODED_WIDTH))
        .Int("height", Pixels(seq.MAX_CODED_HEIGHT))
        .Int("interlace", seq.INTERLACE)
        .Int("frame_duration", seq.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}

// Appends what detection found in an HEVC stream. The size printed is that of the conformance
// window, the coded size less the cropped borders, so it can be smaller than the size in the SPS.
void AddHevcDetect(Fields& f, const SPL_HEVC::HEVCDescriptor& descriptor)
{
    const SPL_HEVC::HEVCHdrSPS& sps = descriptor.m_SPS;
    // ITU-T H.265 Table 6-1: the window offsets count chroma samples, SubWidthC and SubHeightC luma samples each.
    const long long subWidth = sps.chroma_format_idc == 1 || sps.chroma_format_idc == 2 ? 2 : 1;
    // Only 4:2:0 (1) halves chroma vertically, while 4:2:2 (2) halves it horizontally as well as
    // 4:2:0 does. Monochrome (0) and 4:4:4 (3) count in single luma samples both ways.
    const long long subHeight = sps.chroma_format_idc == 1 ? 2 : 1;
    // The casts make the whole calculation signed and 64 bits wide, so neither the sum of the
    // offsets nor the subtraction can wrap.
    const long long width = static_cast<long long>(sps.pic_width_in_luma_samples) -
                            subWidth * (static_cast<long long>(sps.conf_win_left_offset) + sps.conf_win_right_offset);
    // For 4:2:0 with 1088 coded rows, a top offset of 0 and a bottom offset of 4, this gives 1088
    // - 2 * (0 + 4) = 1080.
    const long long height = static_cast<long long>(sps.pic_height_in_luma_samples) -
                             subHeight * (static_cast<long long>(sps.conf_win_top_offset) + sps.conf_win_bottom_offset);
    // general_level_idc is thirty times the level: 120 is level 4 and 123 is level 4.1.
    f.Int("profile", sps.profile_tier_level.general_profile_idc)
        .Int("level", sps.profile_tier_level.general_level_idc)
        .Int("width", width)
        .Int("height", height)
        .Int("frame_duration", sps.GetTimePerFrame())
        .Int("config_size", descriptor.GetDataSize());
}
} // namespace dump

namespace dump
{
// Reads the unit name back out of a finished line. It works only while "unit" is the first field
// and Fields writes it with exactly this spacing; a line that begins otherwise, or is empty,
// counts as "frame".
std::string UnitKind(const Fields& line)
{
    static const std::string kUnit = "\"unit\": \"";
    const std::string& text = line.Text();
    // compare stops at the end of a text shorter than the prefix and reports a difference, so
    // short lines need no length check of their own.
    if (text.compare(0, kUnit.size(), kUnit) != 0)
        return "frame";
    // The search starts behind the nine characters of the prefix. For "unit": "sps" the closing
    // quote is found at index 12, and the three characters from index 9 are returned. With no
    // closing quote the rest of the text is taken.
    const size_t end = text.find('"', kUnit.size());
    return text.substr(kUnit.size(), end == std::string::npos ? std::string::npos : end - kUnit.size());
}
} // namespace dump
