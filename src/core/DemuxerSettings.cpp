/*
 * Holds the code-to-text tables for stream types, initialisation modes and indexing modes, and the
 * copying, comparing and string access of the settings record. The plain fields are copied
 * directly, while the three index file names are guarded by the record's mutex. Their public
 * getters and setters go through Get and Set, which take that lock, and assignment locks the
 * source and the target one after the other. A field added to the record has to be added to the
 * assignment by hand.
 */
#include "core/DemuxerSettings.h"

#include <utility>

namespace DMX
{
namespace
{
constexpr CodeLabel kStreamTypes[] = {
    {E_STREAM_TYPE_UNKNOWN, L"UNKNOWN"},
    {E_STREAM_TYPE_SYSTEM, L"SYSTEM"},
    {E_STREAM_TYPE_PROGRAM, L"PROGRAM"},
    {E_STREAM_TYPE_TRANSPORT, L"TRANSPORT"},
    {E_STREAM_TYPE_MPEG2_VIDEO, L"MPEG2 Video only"},
    {E_STREAM_TYPE_PVA, L"PVA"},
    {E_STREAM_TYPE_MPEG2_AUDIO, L"MPEG2 Audio"},
    {E_STREAM_TYPE_AC3, L"AC3"},
    {E_STREAM_TYPE_H264_VIDEO, L"H264 Video only"},
    {E_STREAM_TYPE_MPEG4_VIDEO, L"MPEG4 Video only"},
    {E_STREAM_TYPE_VC1_VIDEO, L"VC1 Video only"},
    {E_STREAM_TYPE_H263_VIDEO, L"H263 Video only"},
    {E_STREAM_TYPE_MP4, L"MP4 stream"},
    {E_STREAM_TYPE_AAC, L"AAC"},
    {E_STREAM_TYPE_MPEG1_VIDEO, L"MPEG1 Video only"},
    {E_STREAM_TYPE_MPEG1_AUDIO, L"MPEG1 Audio"},
    {E_STREAM_TYPE_DIV3_VIDEO, L"DIV3 Video only"},
    {E_STREAM_TYPE_DIV4_VIDEO, L"DIV4 Video only"},
    {E_STREAM_TYPE_DIV5_VIDEO, L"DIV5 Video only"},
    {E_STREAM_TYPE_DADUDIDEZ_H264, L"DadudIdez H264"},
    {E_STREAM_TYPE_PCM_AUDIO, L"PCM audio"},
    {E_STREAM_TYPE_DVD_SUBPICTURES, L"DVD Subpictures"},
    {E_STREAM_TYPE_HDMV, L"HDMV"},
    {E_STREAM_TYPE_HEVC, L"HEVC"},
};

constexpr CodeLabel kInitModes[] = {
    {E_INIT_MODE_NORMAL, L"Normal"},
    {E_INIT_MODE_SIMPLE, L"Simple"},
};

constexpr CodeLabel kIndexingModes[] = {
    {E_MODE_INDEXING_DISABLED, L"Disabled"},
    {E_MODE_INDEXING_AUTO_LOAD, L"Auto load"},
    {E_MODE_INDEXING_AUTO_LOAD_CREATE, L"Auto load, create if need"},
    {E_MODE_INDEXING_AUTO_LOAD_CREATE_STORE, L"Auto load, create if need, store"},
};
} // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// the caller frees nothing. The same holds for the two functions below.
std::span<const CodeLabel> StreamTypeLabels()
{
    return kStreamTypes;
}
std::span<const CodeLabel> InitModeLabels()
{
    return kInitModes;
}
std::span<const CodeLabel> IndexingModeLabels()
{
    return kIndexingModes;
}

// A std::mutex cannot be copied, so the new record gets a lock of its own and takes only the
// values, through the assignment.
DemuxerSettings::DemuxerSettings(const DemuxerSettings& other)
{
    *this = other;
}

DemuxerSettings& DemuxerSettings::operator=(const DemuxerSettings& other)
{
    if (this == &other)
        return *this;
    m_dwStreamType = other.m_dwStreamType;
    m_bSubpictureSupport = other.m_bSubpictureSupport;
    m_bEnableSynchronise = other.m_bEnableSynchronise;
    m_dwInitMode = other.m_dwInitMode;
    m_dwInitDataLength = other.m_dwInitDataLength;
    m_bDisableNavigation = other.m_bDisableNavigation;
    m_bAlwaysPtsNavigation = other.m_bAlwaysPtsNavigation;
    m_bDisableNavigationScan = other.m_bDisableNavigationScan;
    m_bDisableNavigationInitScan = other.m_bDisableNavigationInitScan;
    m_rtExternalDuration = other.m_rtExternalDuration;
    m_rtPtsJumpThreshold = other.m_rtPtsJumpThreshold;
    m_rtBaseTime = other.m_rtBaseTime;
    m_dwIndexingMode = other.m_dwIndexingMode;
    m_dwIndexingStatus = other.m_dwIndexingStatus;
    m_dwMediaTimeMode = other.m_dwMediaTimeMode;
    m_bFastAVCNavigate = other.m_bFastAVCNavigate;
    m_bNoDiscontinuityOnDataDrop = other.m_bNoDiscontinuityOnDataDrop;

    // The source's strings are copied under its lock and moved in under ours, so that the two locks are never
    // held together and two records assigned to each other at once cannot deadlock.
    std::wstring load;
    std::wstring save;
    // All three names are read in one hold of the source's lock, so they belong together even if
    // another thread is setting one of them. The inner block ends that hold before the target's
    // lock is taken. With a = b and b = a running at once, each thread thus holds one lock at a
    // time and neither waits for the other while holding its own.
    std::wstring defaultName;
    {
        std::lock_guard<std::mutex> lock(other.m_Lock);
        load = other.m_strIndexToLoad;
        save = other.m_strIndexToSave;
        defaultName = other.m_strIndexDefaultFileName;
    }
    std::lock_guard<std::mutex> lock(m_Lock);
    m_strIndexToLoad = std::move(load);
    m_strIndexToSave = std::move(save);
    m_strIndexDefaultFileName = std::move(defaultName);
    return *this;
}

// Compares just the nine fields listed. Records that differ only in the indexing mode, the base
// time or an index file name count as equal, for example. No lock is taken, because the guarded
// strings are not read.
bool DemuxerSettings::DiffersFrom(const DemuxerSettings& other) const
{
    return m_bDisableNavigation != other.m_bDisableNavigation || m_bSubpictureSupport != other.m_bSubpictureSupport ||
           m_dwInitMode != other.m_dwInitMode || m_dwInitDataLength != other.m_dwInitDataLength ||
           m_bAlwaysPtsNavigation != other.m_bAlwaysPtsNavigation ||
           m_bDisableNavigationScan != other.m_bDisableNavigationScan ||
           m_bDisableNavigationInitScan != other.m_bDisableNavigationInitScan ||
           m_rtExternalDuration != other.m_rtExternalDuration || m_rtPtsJumpThreshold != other.m_rtPtsJumpThreshold;
}

// The field comes in as a reference and is read only under the lock. The returned copy is complete
// before the lock is released, so the caller never sees a half-changed string.
std::wstring DemuxerSettings::Get(const std::wstring& field) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return field;
}

void DemuxerSettings::Set(std::wstring& field, std::wstring_view value)
{
    // Built outside the lock: a reader waits only for the exchange.
    std::wstring copy(value);
    std::lock_guard<std::mutex> lock(m_Lock);
    // After the swap the local copy holds the old text. It was declared before the lock and is
    // destroyed after it, so the old buffer is also freed outside the lock. If building the copy
    // throws, the field has not been touched.
    field.swap(copy);
}

std::wstring DemuxerSettings::GetIndexToLoad() const
{
    return Get(m_strIndexToLoad);
}
std::wstring DemuxerSettings::GetIndexToSave() const
{
    return Get(m_strIndexToSave);
}
std::wstring DemuxerSettings::GetIndexDefaultFileName() const
{
    return Get(m_strIndexDefaultFileName);
}
void DemuxerSettings::SetIndexToLoad(std::wstring_view name)
{
    Set(m_strIndexToLoad, name);
}
void DemuxerSettings::SetIndexToSave(std::wstring_view name)
{
    Set(m_strIndexToSave, name);
}
void DemuxerSettings::SetIndexDefaultFileName(std::wstring_view name)
{
    Set(m_strIndexDefaultFileName, name);
}
} // namespace DMX
