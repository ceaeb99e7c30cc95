// The demultiplexer's settings record, to which the filter's parameters are bound, and the type codes its fields
// take. The filter owns one record and writes it when parameters are committed; the core keeps its address and
// reads it live, or takes whole copies.
#pragma once

#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace DMX
{
// The type of a detected input, as the "Stream type" parameter, detection and the stream registry number it.
// The core produces 0 to 11, 13, 14 and 23; the others exist as parameter values only.
enum E_STREAM_TYPE : UINT32
{
    E_STREAM_TYPE_UNKNOWN = 0,
    E_STREAM_TYPE_SYSTEM = 1,
    E_STREAM_TYPE_PROGRAM = 2,
    E_STREAM_TYPE_TRANSPORT = 3,
    E_STREAM_TYPE_MPEG2_VIDEO = 4,
    E_STREAM_TYPE_PVA = 5,
    E_STREAM_TYPE_MPEG2_AUDIO = 6,
    E_STREAM_TYPE_AC3 = 7,
    E_STREAM_TYPE_H264_VIDEO = 8,
    E_STREAM_TYPE_MPEG4_VIDEO = 9,
    E_STREAM_TYPE_VC1_VIDEO = 10,
    E_STREAM_TYPE_H263_VIDEO = 11,
    E_STREAM_TYPE_MP4 = 12,
    E_STREAM_TYPE_AAC = 13,
    E_STREAM_TYPE_MPEG1_VIDEO = 14,
    E_STREAM_TYPE_MPEG1_AUDIO = 15,
    E_STREAM_TYPE_DIV3_VIDEO = 16,
    E_STREAM_TYPE_DIV4_VIDEO = 17,
    E_STREAM_TYPE_DIV5_VIDEO = 18,
    E_STREAM_TYPE_DADUDIDEZ_H264 = 19,
    E_STREAM_TYPE_PCM_AUDIO = 20,
    E_STREAM_TYPE_DVD_SUBPICTURES = 21,
    E_STREAM_TYPE_HDMV = 22,
    E_STREAM_TYPE_HEVC = 23,
};

// How the bitrate of a video stream is estimated.
enum EInitMode : UINT32
{
    E_INIT_MODE_NORMAL = 0,
    E_INIT_MODE_SIMPLE = 1,
};

enum EModeIndexing : UINT32
{
    E_MODE_INDEXING_DISABLED = 0,
    E_MODE_INDEXING_AUTO_LOAD = 1,
    E_MODE_INDEXING_AUTO_LOAD_CREATE = 2,
    E_MODE_INDEXING_AUTO_LOAD_CREATE_STORE = 3,
};

// What a delivered sample carries as its media time: 0 the unit's byte position, any other value its raw PTS.
enum EModeMediaTime : UINT32
{
    E_MODE_MEDIA_TIME_POSITION = 0,
    E_MODE_MEDIA_TIME_PTS = 1,
};

// One value of an enumerated parameter and the name under which the parameter shows it.
struct CodeLabel
{
    UINT32 dwCode;
    const wchar_t* pszLabel;
};

// Every code of each enumeration, in code order.
std::span<const CodeLabel> StreamTypeLabels();
std::span<const CodeLabel> InitModeLabels();
std::span<const CodeLabel> IndexingModeLabels();

// A plain record without virtual operations: the scalar fields are read and written directly, one at a time.
// The three file names are rewritten by the parameters on one thread while the core copies the record on
// another, so they are reached only through the accessors, which take the record's own lock; copying and
// assignment take it too. The lock belongs to the record and is not copied.
class DemuxerSettings
{
public:
    DemuxerSettings() = default;
    DemuxerSettings(const DemuxerSettings& other);
    DemuxerSettings& operator=(const DemuxerSettings& other);
    ~DemuxerSettings() = default;

    // True as soon as one of the fields the Settings page shows differs, compared in this order: disable
    // navigation, subpicture support, init mode, init data length, always PTS navigation, disable navigation
    // scan, disable navigation init scan, external duration, PTS jump threshold.
    bool DiffersFrom(const DemuxerSettings& other) const;

    std::wstring GetIndexToLoad() const;
    std::wstring GetIndexToSave() const;
    std::wstring GetIndexDefaultFileName() const;
    void SetIndexToLoad(std::wstring_view name);
    void SetIndexToSave(std::wstring_view name);
    void SetIndexDefaultFileName(std::wstring_view name);

    // "Stream type" (read-only): E_STREAM_TYPE, written by the filter only; the core never reads it.
    UINT32 m_dwStreamType = E_STREAM_TYPE_UNKNOWN;
    // "Subpicture support": 0 refuses subpicture streams.
    BYTE m_bSubpictureSupport = 0;
    // "Enable synchronise"
    BYTE m_bEnableSynchronise = 1;
    // "Init mode": EInitMode.
    UINT32 m_dwInitMode = E_INIT_MODE_NORMAL;
    // "Init data length": bytes the initial parse scans.
    UINT32 m_dwInitDataLength = 0x400000;
    // "Disable navigation": the outputs offer no seeking.
    BYTE m_bDisableNavigation = 0;
    // "Always PTS navigation"
    BYTE m_bAlwaysPtsNavigation = 0;
    // "Disable navigation scan"
    BYTE m_bDisableNavigationScan = 0;
    // "Disable navigation init scan"
    BYTE m_bDisableNavigationInitScan = 0;
    // "External specified duration": the duration navigation reports, when set.
    REFERENCE_TIME m_rtExternalDuration = TIME_NOT_SET;
    // "PTS jump threshold"
    REFERENCE_TIME m_rtPtsJumpThreshold = 25000000;
    // "Base time" (read-only)
    REFERENCE_TIME m_rtBaseTime = TIME_NOT_SET;
    // "Indexing mode": EModeIndexing.
    UINT32 m_dwIndexingMode = E_MODE_INDEXING_DISABLED;

private:
    // "Index to load", "Index to save", "Index default file name" (read-only); guarded by m_Lock.
    std::wstring m_strIndexToLoad;
    std::wstring m_strIndexToSave;
    std::wstring m_strIndexDefaultFileName;

public:
    // "Indexing status"
    UINT32 m_dwIndexingStatus = 0;
    // "Select info passesd by media time": EModeMediaTime.
    UINT32 m_dwMediaTimeMode = E_MODE_MEDIA_TIME_POSITION;
    // "Fast AVC navigate"
    BYTE m_bFastAVCNavigate = 1;
    // "Do not generate discontinuity on data drop": the outputs do not pass a sample's discontinuity mark on.
    BYTE m_bNoDiscontinuityOnDataDrop = 0;

private:
    std::wstring Get(const std::wstring& field) const;
    void Set(std::wstring& field, std::wstring_view value);

    mutable std::mutex m_Lock;
};
} // namespace DMX
