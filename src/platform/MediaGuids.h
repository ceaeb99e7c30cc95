// The media type identifiers the demultiplexer offers: major types, subtypes and format types.
//
// Wave-format and FOURCC subtypes share one template, {XXXXXXXX-0000-0010-8000-00AA00389B71}, with the tag or the
// FOURCC in Data1; a FOURCC is stored little-endian, so its first character is the first byte of the GUID and the
// letter case it is written in is part of the identifier ("h263" and "H263" differ).
#pragma once

#include "platform/Guid.h"
#include "platform/Types.h"

constexpr DWORD MAKEFOURCC(char c0, char c1, char c2, char c3)
{
    return static_cast<DWORD>(static_cast<BYTE>(c0)) | (static_cast<DWORD>(static_cast<BYTE>(c1)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c2)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(c3)) << 24);
}

// The subtype of a FOURCC or a wave format tag.
constexpr GUID FourCCGuid(DWORD fourcc)
{
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Major types
inline constexpr GUID MEDIATYPE_Video = FourCCGuid(MAKEFOURCC('v', 'i', 'd', 's'));
inline constexpr GUID MEDIATYPE_Audio = FourCCGuid(MAKEFOURCC('a', 'u', 'd', 's'));
inline constexpr GUID MEDIATYPE_Stream = {0xE436EB83, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// PES packets as they stand in the container
inline constexpr GUID MEDIATYPE_MPEG2_PES = {
    0xE06D8020, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
// Blu-ray presentation graphics (PGS)
inline constexpr GUID MEDIATYPE_PresentationGraphics = {
    0xE487EB08, 0x6B26, 0x4BE9, {0x9D, 0xD3, 0x99, 0x34, 0x34, 0xD3, 0x13, 0xFD}};

// Format types
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_MPEGVideo = {0x05589F82, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo2 = {
    0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
inline constexpr GUID FORMAT_MPEG2Video = {
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

// Video subtypes
inline constexpr GUID MEDIASUBTYPE_MPEG1Payload = {
    0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG1Video = {
    0xE436EB86, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = {
    0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID MEDIASUBTYPE_DVD_SUBPICTURE = {
    0xE06D802D, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID MEDIASUBTYPE_AVC1 = FourCCGuid(MAKEFOURCC('A', 'V', 'C', '1'));
inline constexpr GUID MEDIASUBTYPE_H264 = FourCCGuid(MAKEFOURCC('H', '2', '6', '4'));
// The second H.264 subtype, offered ahead of "H264" for streams with start codes.
inline constexpr GUID MEDIASUBTYPE_H264_2 = {
    0x8D2D71CB, 0x243F, 0x45E3, {0xB2, 0xD8, 0x5F, 0xD7, 0x96, 0x7E, 0xC0, 0x9B}};
inline constexpr GUID MEDIASUBTYPE_HEVC = FourCCGuid(MAKEFOURCC('H', 'E', 'V', 'C'));
// The second HEVC subtype, offered after "HEVC".
inline constexpr GUID MEDIASUBTYPE_HEVC_2 = {
    0x55B845A5, 0x8169, 0x4BE7, {0xBA, 0x63, 0x6C, 0x4C, 0x2C, 0x01, 0x26, 0x6D}};
inline constexpr GUID MEDIASUBTYPE_WVC1 = FourCCGuid(MAKEFOURCC('W', 'V', 'C', '1'));
inline constexpr GUID MEDIASUBTYPE_h263 = FourCCGuid(MAKEFOURCC('h', '2', '6', '3'));
inline constexpr GUID MEDIASUBTYPE_divx = FourCCGuid(MAKEFOURCC('d', 'i', 'v', 'x'));

// Audio subtypes
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = {
    0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr GUID MEDIASUBTYPE_MPEG2_AUDIO = {
    0xE06D802B, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID MEDIASUBTYPE_DOLBY_AC3 = {
    0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = {
    0xE06D8032, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID MEDIASUBTYPE_DTS = {0xE06D8033, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
inline constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = FourCCGuid(0x0050);
inline constexpr GUID MEDIASUBTYPE_MP3 = FourCCGuid(0x0055);
inline constexpr GUID MEDIASUBTYPE_RAW_AAC1 = FourCCGuid(0x00FF);
// AAC in LATM/LOAS, by its wave format tag 0x01FF.
inline constexpr GUID MEDIASUBTYPE_LATM_AAC = FourCCGuid(0x01FF);
inline constexpr GUID MEDIASUBTYPE_MPEG_ADTS_AAC = FourCCGuid(0x1600);
inline constexpr GUID MEDIASUBTYPE_MPEG_HEAAC = FourCCGuid(0x1610);
// DTS by its wave format tag 0x2001, offered after "dtsh" for DTS-HD.
inline constexpr GUID MEDIASUBTYPE_WAVE_DTS = FourCCGuid(0x2001);
inline constexpr GUID MEDIASUBTYPE_dtsh = FourCCGuid(MAKEFOURCC('d', 't', 's', 'h'));
inline constexpr GUID MEDIASUBTYPE_DOLBY_TRUEHD = {
    0xEB27CEC4, 0x163E, 0x4CA3, {0x8B, 0x74, 0x8E, 0x25, 0xF9, 0x1B, 0x51, 0x7E}};
// SMPTE 302M PCM
inline constexpr GUID MEDIASUBTYPE_AES3 = {
    0x028E1122, 0x4387, 0x4870, {0xBA, 0xD3, 0x6B, 0x1D, 0x65, 0x78, 0xEA, 0x1F}};

// Subtypes of streams delivered without parsing
inline constexpr GUID MEDIASUBTYPE_DVBT = FourCCGuid(MAKEFOURCC('D', 'V', 'B', 'T')); // DVB teletext
inline constexpr GUID MEDIASUBTYPE_DVBS = FourCCGuid(MAKEFOURCC('D', 'V', 'B', 'S')); // DVB subtitling
// SCTE 35 splice information
inline constexpr GUID MEDIASUBTYPE_SPLICE_INFO = {
    0xC18D7590, 0x832B, 0x4BA2, {0xAA, 0x4A, 0x12, 0x7B, 0x45, 0xDA, 0x06, 0xF0}};
inline constexpr GUID MEDIASUBTYPE_PresentationGraphics = {
    0x04EBA53E, 0x9330, 0x436C, {0x91, 0x33, 0x55, 0x3E, 0xC8, 0x70, 0x31, 0xDC}};
