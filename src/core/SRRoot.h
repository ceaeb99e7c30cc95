// The stream registry: the demultiplexer's record of every detected stream, by program. Navigation and index
// building read and write the records; the registry computes from what the analysis stored the source's bitrate
// and duration estimate, the programs' base times, the frame duration and the smallest and largest seek
// positions.
//
// Records are added on the thread that drives the parser while navigation and the core's queries walk them, so
// the program and stream lists are behind a lock of their own, held only while a list is changed or copied and
// never across a call out. Only Reset deletes records.
#pragma once

#include <vector>

#include "core/DemuxerSettings.h"
#include "navigation/NavSeekPosition.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/sys/CCritSec.h"

namespace DMX
{
class SRProgram;
class SRStream;

class SRRoot
{
public:
    // The header bitrate sum starts at this.
    static constexpr UINT32 HEADER_BITRATE_BASE = 100;

    // The settings are read live; not owned.
    explicit SRRoot(const DemuxerSettings* pSettings) : m_pSettings(pSettings) {}
    virtual ~SRRoot();
    SRRoot(const SRRoot&) = delete;
    SRRoot& operator=(const SRRoot&) = delete;

    // Registers the record (taking ownership) under the program of its key's program number, made when there is
    // none yet. A key already registered is appended all the same.
    void AddStream(SRStream* pStream);
    // Every record, programs in list order and records in program order, appended to the list.
    void GetStreams(std::vector<SRStream*>& streams) const;
    std::vector<SRProgram*> GetPrograms() const;
    // The first record whose key equals the given one (the record's key on the left), or null.
    SRStream* FindStream(const SPL::StreamKey& key) const;
    // The first frame duration that is not 0 over the records; 333333 when none.
    UINT32 GetFrameDuration() const;
    // S_OK with the smallest set seek start position; E_FAIL and TIME_NOT_SET when no record has one.
    HRESULT GetStartPosition(LONGLONG* pllPosition) const;
    // S_OK with the largest set seek stop position; E_FAIL and TIME_NOT_SET when none.
    HRESULT GetStopPosition(LONGLONG* pllPosition) const;
    // The source's bitrate and duration estimate for llLength bytes, after an analysis.
    void CalculateBitrate(LONGLONG llLength, const DemuxerSettings& settings);
    // The duration position from the records' video index streams, after an index was loaded or built.
    void IndexUpdateDuration();
    void UpdateBaseTime();
    void ResetSeekData();
    // Every program deleted with its records, the root's values back to their constructed state.
    void Reset();

    // The lock of the program and stream lists; a leaf: nothing is called while it is held.
    SPL_SYS::CCritSec& GetLock() const { return m_Lock; }
    const DemuxerSettings* GetSettings() const { return m_pSettings; }

    // Set by navigation for container inputs, clear for bare elementary streams; chooses the seek calculator of
    // audio records.
    BYTE m_bContainer = 0;
    BYTE m_bAlwaysPtsNavigation = 0;
    // Start times or rates from time stamps are not to be trusted; read by navigation.
    BYTE m_bPtsUnreliable = 0;
    // The input's E_STREAM_TYPE.
    UINT32 m_dwType = E_STREAM_TYPE_UNKNOWN;
    // Seconds.
    double m_dDuration = 0;
    // The input's overall bitrate in bit/s; 0 until computed.
    UINT32 m_dwBitrate = 0;
    UINT32 m_dwBitrateHeader = 0;
    // 0 by byte position and bitrate, 1 by time stamps, 2 by MPEG-1/2 GOP time codes.
    UINT32 m_dwNavigationMode = 1;
    BYTE m_bBackward = 0;
    BYTE m_bFast = 0;
    double m_dRate = 1.0;
    NAV::NavSeekPosition m_posDuration;
    // The stream navigation prefers as its main stream.
    SPL::StreamKey m_RootKey;

private:
    // The header bitrate sum of step one of CalculateBitrate.
    UINT32 SumHeaderBitrates(const std::vector<SRStream*>& streams) const;

    std::vector<SRProgram*> m_Programs;
    const DemuxerSettings* m_pSettings;
    mutable SPL_SYS::CCritSec m_Lock;
};
} // namespace DMX
