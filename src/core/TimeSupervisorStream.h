// The time line of one stream: a PTS becomes a stream time through a per-stream delta (PTS minus stream time),
// which follows the 33-bit wrap of the time stamps, restarts at the current stream time after a jump beyond the
// "PTS jump threshold", takes the base of the last seek, and can be steered by the calculated time that some
// stream objects give beside the PTS. Every time is a reference time (100 ns, TIME_NOT_SET = none); PTS values
// arrive converted.
//
// The threshold is a user setting and the time stamps come from the stream, so every sum and difference of them
// is formed in 128 bits; a time stored back is limited to the i64 range below TIME_NOT_SET. A threshold of
// TIME_NOT_SET means no bound: no jump test, and every test of a distance against it passes.
#pragma once

#include "core/IStreamInfo.h"
#include "platform/Types.h"

namespace DMX
{
class TimeSupervisorCommon;

class TimeSupervisorStream
{
public:
    // The 33-bit PTS range in 100-ns units: the reference time of 0x1FFFFFFFF plus one.
    static constexpr REFERENCE_TIME WRAP_PERIOD = 954437176778;
    // The reference time of one 90 kHz tick.
    static constexpr REFERENCE_TIME TICK = 111;

    // The stream info is the stream's sink, which outlives the supervisor; it may be null (label "0:0").
    explicit TimeSupervisorStream(IStreamInfo* pStreamInfo);
    virtual ~TimeSupervisorStream() = default;
    TimeSupervisorStream(const TimeSupervisorStream&) = delete;
    TimeSupervisorStream& operator=(const TimeSupervisorStream&) = delete;

    // Converts a PTS; rtCalculated is the stream object's own time of the unit, or TIME_NOT_SET. Answers the
    // current stream time.
    REFERENCE_TIME UpdateTime(REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated, REFERENCE_TIME rtThreshold);
    void Reset();
    // The base of the last seek: the next conversion whose PTS lies within 1 s of rtBasePTS gets the stream time
    // PTS - rtBasePTS + rtBaseTime; a base PTS of 0x3FFFFFFFFFFFFFFF gives the next PTS the time -rtBaseTime.
    void SetSynchroBase(REFERENCE_TIME rtBasePTS, REFERENCE_TIME rtBaseTime);
    bool IsSynchroBaseSet() const { return m_bSynchroBaseSet != 0; }

    IStreamInfo* GetStreamInfo() const { return m_pStreamInfo; }
    bool IsNoSync() const { return m_bNoSync != 0; }
    REFERENCE_TIME GetPrevTS() const { return m_rtPrevTS; }
    REFERENCE_TIME GetTimeDelta() const { return m_rtTimeDelta; }
    REFERENCE_TIME GetCurTime() const { return m_rtCurTime; }
    bool IsRecalculated() const { return m_bRecalculated != 0; }
    const wchar_t* GetLabel() const { return m_szLabel; }

private:
    friend class TimeSupervisorCommon;

    UINT32 GetMediaKind() const;

    // Fixed at construction: the sink keeps no time line of its own.
    BYTE m_bNoSync = 0;
    IStreamInfo* m_pStreamInfo;
    REFERENCE_TIME m_rtPrevTS = TIME_NOT_SET;
    // The calculated time that came with the previous PTS, that PTS, and the stream time then.
    REFERENCE_TIME m_rtLastCalculated = TIME_NOT_SET;
    REFERENCE_TIME m_rtPTSAtLastCalculated = TIME_NOT_SET;
    REFERENCE_TIME m_rtTimeOnPrevCalculated = 0;
    // PTS minus stream time.
    REFERENCE_TIME m_rtTimeDelta = 0;
    REFERENCE_TIME m_rtCurTime = 0;
    // The latest conversion restarted the time line.
    BYTE m_bRecalculated = 1;
    // Consumed by the next conversion.
    REFERENCE_TIME m_rtSynchroBasePTS = TIME_NOT_SET;
    REFERENCE_TIME m_rtSynchroBaseTime = TIME_NOT_SET;
    BYTE m_bSynchroBaseSet = 0;
    // The synchro stream's current time when this stream was last aligned to it.
    REFERENCE_TIME m_rtLastAlignment = TIME_NOT_SET;
    // "stream_id:PID" or "stream_id:sub-stream id", for the log lines.
    wchar_t m_szLabel[32];
};
} // namespace DMX
