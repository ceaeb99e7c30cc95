/*
 * Turns a media type identifier into readable text through a fixed table that pairs constants with
 * their own spelling. MediaGuidName searches the table, and MediaGuidText builds on it, writing
 * out the identifier itself when the search finds nothing. The table is constant, so the search
 * changes no state.
 */
#include "platform/MediaGuidNames.h"

#include "platform/MediaGuids.h"

namespace kolbrin
{
namespace
{
struct GuidName
{
    // Points at the constant itself, which has static storage, so the address stays valid for the
    // whole run.
    const GUID* guid;
    const char* name;
};

// The # operator spells the argument as written: MEDIASUBTYPE_MP3 becomes &MEDIASUBTYPE_MP3 and
// "MEDIASUBTYPE_MP3", so value and name cannot drift apart.
#define KOLBRIN_GUID_NAME(g)                                                                                           \
    {                                                                                                                  \
        &g, #g                                                                                                         \
    }
// A constant added to MediaGuids.h needs an entry here too; without one it still compiles but has
// no name.
const GuidName kGuidNames[] = {
    KOLBRIN_GUID_NAME(MEDIATYPE_Video),
    KOLBRIN_GUID_NAME(MEDIATYPE_Audio),
    KOLBRIN_GUID_NAME(MEDIATYPE_Stream),
    KOLBRIN_GUID_NAME(MEDIATYPE_MPEG2_PES),
    KOLBRIN_GUID_NAME(MEDIATYPE_PresentationGraphics),
    KOLBRIN_GUID_NAME(FORMAT_VideoInfo),
    KOLBRIN_GUID_NAME(FORMAT_WaveFormatEx),
    KOLBRIN_GUID_NAME(FORMAT_MPEGVideo),
    KOLBRIN_GUID_NAME(FORMAT_VideoInfo2),
    KOLBRIN_GUID_NAME(FORMAT_MPEG2Video),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG1Payload),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG1Video),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG2_VIDEO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVD_SUBPICTURE),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_AVC1),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_H264),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_H264_2),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_HEVC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_HEVC_2),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_WVC1),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_h263),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_divx),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG1Audio),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG2_AUDIO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DOLBY_AC3),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVD_LPCM_AUDIO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DTS),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG1AudioPayload),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MP3),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_RAW_AAC1),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_LATM_AAC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG_ADTS_AAC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_MPEG_HEAAC),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_WAVE_DTS),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_dtsh),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DOLBY_TRUEHD),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_AES3),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVBT),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_DVBS),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_SPLICE_INFO),
    KOLBRIN_GUID_NAME(MEDIASUBTYPE_PresentationGraphics),
};
#undef KOLBRIN_GUID_NAME

} // namespace

const char* MediaGuidName(const GUID& guid)
{
    // Compares whole GUIDs in table order and stops at the first match. The result is a string
    // literal, which the caller must not free.
    for (const GuidName& n : kGuidNames)
        if (*n.guid == guid)
            return n.name;
    return nullptr;
}

std::string MediaGuidText(const GUID& guid)
{
    const char* name = MediaGuidName(guid);
    // The null test is needed because a std::string cannot be built from a null pointer.
    return name != nullptr ? std::string(name) : GuidToString(guid);
}
} // namespace kolbrin
