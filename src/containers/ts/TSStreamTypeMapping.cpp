/*
 * Decides which PMT entries are taken and which elementary-stream code each one gets. MapPMTEntry
 * runs the PMT level: it parses the entry's descriptors, asks IsStreamTypeSupported and, when the
 * entry passes, lets ChooseESTypePMT pick the code. ChooseESTypePES works later, when a stream_id
 * is known, and falls back on stream_id and stream_type if the PMT level left the code at
 * ES_TYPE_NONE.
 */
#include "containers/ts/TSStreamTypeMapping.h"

#include "containers/ESType.h"
#include "containers/ts/TSTablePMTDescriptors.h"

namespace SPL_TS
{
using namespace SPL;

// The PID is ignored and the type comes back unchanged; MapPMTEntry still reports the result as
// the mapped type.
BYTE TSStreamTypeMapping::MapStreamType(BYTE stream_type, WORD)
{
    return stream_type;
}

bool TSStreamTypeMapping::IsStreamTypeSupported(BYTE stream_type, const TSTablePMTDescriptors& d)
{
    // Accepted on the number alone, which does not promise a code at the PMT level: 0x10 without
    // descriptors gets ES_TYPE_NONE there, and ChooseESTypePES then makes it ES_TYPE_MPEG4_VISUAL.
    if ((stream_type >= 0x01 && stream_type <= 0x04) || (stream_type >= 0x0F && stream_type <= 0x13) ||
        stream_type == 0x1B || stream_type == 0x1C || stream_type == 0x24)
        return true;
    switch (stream_type)
    {
    case 0x80:
        // This answer is final: a 0x80 entry with neither registration is refused and does not
        // reach the descriptor search below.
        return d.HasKind(PMT_DESC_REG_HDMV_LPCM) || d.HasKind(PMT_DESC_REG_HDPR);
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x85:
    case 0x86:
    case 0x90:
    case 0xEA:
        return true;
    default:
        break;
    }
    // Private data (0x06) and the user-private range say nothing by themselves: a descriptor must tell what
    // they carry.
    if (stream_type == 0x06 || stream_type >= 0x87)
    {
        static const UINT32 telling[] = {PMT_DESC_REG_AC3,     PMT_DESC_REG_EAC3,    PMT_DESC_REG_BSSD,
                                         PMT_DESC_REG_SCTE35,  PMT_DESC_REG_HEVC,    PMT_DESC_LANGUAGE,
                                         PMT_DESC_MPEG4_AUDIO, PMT_DESC_TELETEXT,    PMT_DESC_SUBTITLING,
                                         PMT_DESC_AC3,         PMT_DESC_ENHANCED_AC3};
        for (UINT32 kind : telling)
            if (d.HasKind(kind))
                return true;
    }
    return false;
}

UINT32 TSStreamTypeMapping::ChooseESTypePMT(BYTE s, const TSTablePMTDescriptors& d, UINT32 requested)
{
    // A requested code wins over descriptors and stream_type, but through MapPMTEntry the entry
    // must still have passed the support check.
    if (requested != ES_TYPE_NONE)
        return requested;

    // The descriptors give a default; a later rule that applies replaces an earlier one.
    UINT32 def = ES_TYPE_NONE;
    if (d.HasKind(PMT_DESC_SUBTITLING))
        def = ES_TYPE_SUBTITLING;
    if (d.HasKind(PMT_DESC_TELETEXT))
        def = ES_TYPE_TELETEXT;
    if (d.HasKind(PMT_DESC_REG_BSSD))
        def = ES_TYPE_AES3;
    if (d.HasKind(PMT_DESC_REG_AC3) || d.HasKind(PMT_DESC_AC3) || d.HasKind(PMT_DESC_ENHANCED_AC3) ||
        d.HasKind(PMT_DESC_REG_EAC3))
        def = ES_TYPE_AC3;
    // A language descriptor alone on private data is taken for AC-3, as DVB broadcasters often leave out the
    // AC-3 descriptor. Beside a teletext, subtitling or AAC descriptor it only names the language of that stream.
    if (d.HasKind(PMT_DESC_LANGUAGE) && !d.HasKind(PMT_DESC_TELETEXT) && !d.HasKind(PMT_DESC_SUBTITLING) &&
        !d.HasKind(PMT_DESC_AAC))
        def = ES_TYPE_AC3;
    if (d.HasKind(PMT_DESC_REG_DTS))
        def = ES_TYPE_DTS;
    if (d.HasKind(PMT_DESC_REG_HEVC))
        def = ES_TYPE_HEVC;
    if (d.HasKind(PMT_DESC_REG_VC1))
        def = ES_TYPE_VC1;
    if (d.HasKind(PMT_DESC_MPEG4_AUDIO))
        def = ES_TYPE_AAC_ADTS;
    // The MPEG types come last among the defaults and so override the descriptors: 0x03 with an
    // AC-3 descriptor ends as ES_TYPE_MPEG_AUDIO.
    if (s == 0x01 || s == 0x02)
        def = ES_TYPE_MPEG_VIDEO;
    if (s == 0x03 || s == 0x04)
        def = ES_TYPE_MPEG_AUDIO;

    // The types listed here ignore def. It decides for the rest, such as 0x06: with teletext and
    // language descriptors it remains ES_TYPE_TELETEXT.
    switch (s)
    {
    case 0x11:
        return ES_TYPE_AAC_LATM;
    case 0x24:
        return ES_TYPE_HEVC;
    case 0x80:
        return d.HasKind(PMT_DESC_REG_HDMV_LPCM) || d.HasKind(PMT_DESC_REG_HDPR) ? ES_TYPE_LPCM_HDMV
                                                                                 : ES_TYPE_VIDEO_DETECT;
    case 0x0F:
        return ES_TYPE_AAC_ADTS;
    case 0x1B:
        return ES_TYPE_H264;
    case 0x81:
        return ES_TYPE_AC3;
    case 0x82:
        return ES_TYPE_DTS;
    case 0x83:
        return ES_TYPE_LPCM_DVD;
    case 0x85:
        return ES_TYPE_DTS;
    case 0x86:
        // 0x86 has two uses, told apart by descriptors: any one of these three means DTS audio,
        // none of them means splice information.
        return d.HasKind(PMT_DESC_REG_HDMV) || d.HasKind(PMT_DESC_REG_DTS) || d.HasKind(PMT_DESC_LANGUAGE)
                   ? ES_TYPE_DTS_86
                   : ES_TYPE_SPLICE_INFO;
    case 0x90:
        return ES_TYPE_STREAM_TYPE_90;
    default:
        return def;
    }
}

UINT32 TSStreamTypeMapping::ChooseESTypePES(BYTE stream_id, BYTE stream_type, UINT32 pmtType)
{
    // The stream_id gives a first guess that a known stream_type replaces: 0xE0 starts as
    // ES_TYPE_VIDEO_DETECT and becomes ES_TYPE_H264 with 0x1B, while 0xBD with 0x06 stays
    // ES_TYPE_AC3.
    UINT32 type = ES_TYPE_NONE;
    if (stream_id >= 0xE0 && stream_id <= 0xEF)
        type = ES_TYPE_VIDEO_DETECT;
    else if (stream_id >= 0xC0 && stream_id <= 0xDF)
        type = ES_TYPE_MPEG_AUDIO;
    else if (stream_id == 0xBD)
        type = ES_TYPE_AC3;

    switch (stream_type)
    {
    case 0x01:
    case 0x02:
        type = ES_TYPE_MPEG_VIDEO;
        break;
    case 0x03:
    case 0x04:
        type = ES_TYPE_MPEG_AUDIO;
        break;
    case 0x0F:
        type = ES_TYPE_AAC_ADTS;
        break;
    case 0x10:
        type = ES_TYPE_MPEG4_VISUAL;
        break;
    case 0x1B:
        type = ES_TYPE_H264;
        break;
    case 0x24:
        type = ES_TYPE_HEVC;
        break;
    case 0x1C:
        type = ES_TYPE_AAC_LATM;
        break;
    case 0x81:
        type = ES_TYPE_AC3;
        break;
    case 0x82:
        type = ES_TYPE_DTS;
        break;
    case 0xEA:
        type = ES_TYPE_VC1;
        break;
    default:
        break;
    }
    // The PMT level's code outranks both guesses, since it may rest on descriptors that are not
    // seen here: 0xBD with 0x06 is ES_TYPE_TELETEXT if that was passed in.
    return pmtType != ES_TYPE_NONE ? pmtType : type;
}

bool TSStreamTypeMapping::MapPMTEntry(BYTE stream_type, WORD PID, const BYTE* ES_info, INT32 ES_info_length,
                                      UINT32 requested, TSTablePMTDescriptors& descriptors, BYTE* mappedStreamType,
                                      UINT32* esType)
{
    const BYTE s = MapStreamType(stream_type, PID);
    *mappedStreamType = s;
    *esType = ES_TYPE_NONE;
    // Parsing has to precede the support check, which reads the descriptors. With a null ES_info
    // the choice goes by whatever the caller's object already holds.
    if (ES_info != nullptr)
        descriptors.Parse(ES_info, ES_info_length);
    // A refused entry still reports its mapped type, together with ES_TYPE_NONE.
    if (!IsStreamTypeSupported(s, descriptors))
        return false;
    *esType = ChooseESTypePMT(s, descriptors, requested);
    return true;
}
} // namespace SPL_TS
