/*
 * Checks the media-type GUIDs against what they must be in two ways. The first test turns each
 * listed constant into text and compares it with the identifier written out beside it, which
 * catches a wrong digit anywhere in the 16 bytes. The second takes the subtypes built from a
 * four-character code, lays them out as bytes and compares the code and the fixed remainder
 * separately. The tables are independent, and some subtypes stand in both.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/MediaGuids.h"

namespace
{
// The identifiers as the published media-type tables write them.
TEST(MediaGuids, MatchThePublishedIdentifiers)
{
    // The name only labels a failure; the check itself is between guid and text. The text has to
    // be in the form GuidToString gives: braces, dashes and upper-case hex digits, since the
    // strings are compared exactly.
    struct Case
    {
        const char* name;
        GUID guid;
        const char* text;
    };
    // The text shows Data1 as a number, so a FOURCC reads backwards in it: 34363248 is stored as
    // the bytes 48 32 36 34, which spell "H264". Entries ending in 0000-0010-8000-00AA00389B71
    // differ from each other in Data1 alone.
    const Case cases[] = {
        {"MEDIATYPE_Video", MEDIATYPE_Video, "{73646976-0000-0010-8000-00AA00389B71}"},
        {"MEDIATYPE_Audio", MEDIATYPE_Audio, "{73647561-0000-0010-8000-00AA00389B71}"},
        {"MEDIATYPE_Stream", MEDIATYPE_Stream, "{E436EB83-524F-11CE-9F53-0020AF0BA770}"},
        {"FORMAT_VideoInfo", FORMAT_VideoInfo, "{05589F80-C356-11CE-BF01-00AA0055595A}"},
        {"FORMAT_WaveFormatEx", FORMAT_WaveFormatEx, "{05589F81-C356-11CE-BF01-00AA0055595A}"},
        {"FORMAT_MPEGVideo", FORMAT_MPEGVideo, "{05589F82-C356-11CE-BF01-00AA0055595A}"},
        {"FORMAT_VideoInfo2", FORMAT_VideoInfo2, "{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"},
        {"FORMAT_MPEG2Video", FORMAT_MPEG2Video, "{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_MPEG1Payload", MEDIASUBTYPE_MPEG1Payload, "{E436EB81-524F-11CE-9F53-0020AF0BA770}"},
        {"MEDIASUBTYPE_MPEG2_VIDEO", MEDIASUBTYPE_MPEG2_VIDEO, "{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_MPEG2_AUDIO", MEDIASUBTYPE_MPEG2_AUDIO, "{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_DOLBY_AC3", MEDIASUBTYPE_DOLBY_AC3, "{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_DVD_SUBPICTURE", MEDIASUBTYPE_DVD_SUBPICTURE, "{E06D802D-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_DVD_LPCM_AUDIO", MEDIASUBTYPE_DVD_LPCM_AUDIO, "{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_DTS", MEDIASUBTYPE_DTS, "{E06D8033-DB46-11CF-B4D1-00805F6CBBEA}"},
        {"MEDIASUBTYPE_MPEG1AudioPayload", MEDIASUBTYPE_MPEG1AudioPayload, "{00000050-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_MP3", MEDIASUBTYPE_MP3, "{00000055-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_RAW_AAC1", MEDIASUBTYPE_RAW_AAC1, "{000000FF-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_MPEG_ADTS_AAC", MEDIASUBTYPE_MPEG_ADTS_AAC, "{00001600-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_MPEG_HEAAC", MEDIASUBTYPE_MPEG_HEAAC, "{00001610-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_LATM_AAC", MEDIASUBTYPE_LATM_AAC, "{000001FF-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_WAVE_DTS", MEDIASUBTYPE_WAVE_DTS, "{00002001-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_DOLBY_TRUEHD", MEDIASUBTYPE_DOLBY_TRUEHD, "{EB27CEC4-163E-4CA3-8B74-8E25F91B517E}"},
        {"MEDIASUBTYPE_AES3", MEDIASUBTYPE_AES3, "{028E1122-4387-4870-BAD3-6B1D6578EA1F}"},
        {"MEDIASUBTYPE_H264_2", MEDIASUBTYPE_H264_2, "{8D2D71CB-243F-45E3-B2D8-5FD7967EC09B}"},
        {"MEDIASUBTYPE_HEVC_2", MEDIASUBTYPE_HEVC_2, "{55B845A5-8169-4BE7-BA63-6C4C2C01266D}"},
        {"MEDIASUBTYPE_SPLICE_INFO", MEDIASUBTYPE_SPLICE_INFO, "{C18D7590-832B-4BA2-AA4A-127B45DA06F0}"},
        {"MEDIATYPE_PresentationGraphics", MEDIATYPE_PresentationGraphics, "{E487EB08-6B26-4BE9-9DD3-993434D313FD}"},
        {"MEDIASUBTYPE_PresentationGraphics", MEDIASUBTYPE_PresentationGraphics,
         "{04EBA53E-9330-436C-9133-553EC87031DC}"},
        // The FOURCC subtypes, where the output pins' stream codes name their text.
        {"MEDIASUBTYPE_H264", MEDIASUBTYPE_H264, "{34363248-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_divx", MEDIASUBTYPE_divx, "{78766964-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_h263", MEDIASUBTYPE_h263, "{33363268-0000-0010-8000-00AA00389B71}"},
        {"MEDIASUBTYPE_WVC1", MEDIASUBTYPE_WVC1, "{31435657-0000-0010-8000-00AA00389B71}"},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // wrong entry by name.
    for (const Case& c : cases)
        EXPECT_EQ(kolbrin::GuidToString(c.guid), c.text) << c.name;
}

// A FOURCC subtype carries its four characters, in the case they are written, as the GUID's first four bytes
// (Data1 little-endian), and the rest of the video template.
TEST(MediaGuids, FourCCSubtypesSpellTheirCodeInTheFirstBytes)
{
    struct Case
    {
        GUID guid;
        const char* fourcc;
    };
    const Case cases[] = {
        {MEDIASUBTYPE_AVC1, "AVC1"}, {MEDIASUBTYPE_H264, "H264"}, {MEDIASUBTYPE_HEVC, "HEVC"},
        {MEDIASUBTYPE_WVC1, "WVC1"}, {MEDIASUBTYPE_h263, "h263"}, {MEDIASUBTYPE_divx, "divx"},
        {MEDIASUBTYPE_dtsh, "dtsh"}, {MEDIASUBTYPE_DVBT, "DVBT"}, {MEDIASUBTYPE_DVBS, "DVBS"},
    };
    // The last twelve bytes in memory order: Data2 0x0000, then Data3 0x0010 as 10 00, then the
    // eight bytes of Data4 as they stand.
    const BYTE tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (const Case& c : cases)
    {
        // The fields are copied one by one to offsets 0, 4, 6 and 8, so the array doesn't depend
        // on how the struct is laid out. The integers keep the byte order of the machine, which
        // the expected bytes take to be little-endian.
        BYTE bytes[16];
        std::memcpy(bytes, &c.guid.Data1, 4);
        std::memcpy(bytes + 4, &c.guid.Data2, 2);
        std::memcpy(bytes + 6, &c.guid.Data3, 2);
        std::memcpy(bytes + 8, c.guid.Data4, 8);
        // Data2 and Data3 are little-endian as well: 0000 and 1000 on the wire for 0x0000 and 0x0010.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), c.fourcc);
        EXPECT_EQ(std::memcmp(bytes + 4, tail, 12), 0) << c.fourcc;
        // MAKEFOURCC puts the first character in the lowest byte: for "H264" that is 0x48, 0x32,
        // 0x36 and 0x34 from low to high, giving 0x34363248.
        EXPECT_EQ(c.guid.Data1, MAKEFOURCC(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]));
    }
    // The bitmap compression code of H.263 is upper case, the subtype lower case: two different codes.
    EXPECT_EQ(MAKEFOURCC('H', '2', '6', '3'), 0x33363248u);
    // The codes differ only in their first byte, 'H' 0x48 against 'h' 0x68, so Data1 is 0x33363248
    // here and 0x33363268 in the subtype. Code that goes from a bitmap header to this subtype
    // can't just wrap the compression code.
    EXPECT_NE(FourCCGuid(MAKEFOURCC('H', '2', '6', '3')), MEDIASUBTYPE_h263);
}
} // namespace
