// The time supervision of all streams: one TimeSupervisorStream per stream, and after every converted time stamp
// the deltas of the streams of one group aligned to a synchro stream of that group. A group is one transport
// program (the streams whose keys carry its program number), or all streams for inputs whose keys carry no PID;
// a PID key without a program is synchronised with nothing. A stream that is not time-synchronised keeps no time
// line of its own: each of its time stamps is placed with the delta of a synchronised stream of its program.
//
// No lock of its own: conversions run on the thread that drives the parser, resets and bases come while that
// thread is paused. Nothing is allocated per time stamp.
#pragma once

#include <memory>
#include <vector>

#include "core/IStreamInfo.h"
#include "core/TimeSupervisorStream.h"
#include "platform/HResult.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class TimeSupervisorCommon
{
public:
    // Used in place of a "PTS jump threshold" of 0 or below, which would restart the time line at every PTS.
    static constexpr REFERENCE_TIME DEFAULT_THRESHOLD = 25000000;

    // The streams a synchronisation looks at.
    struct Group
    {
        bool bAll = false;
        UINT32 dwProgram = SPL::PROGRAM_NONE;
        bool Has(const TimeSupervisorStream& stream) const;
    };

    TimeSupervisorCommon() = default;
    virtual ~TimeSupervisorCommon() = default;
    TimeSupervisorCommon(const TimeSupervisorCommon&) = delete;
    TimeSupervisorCommon& operator=(const TimeSupervisorCommon&) = delete;

    // A new supervisor in its reset state for the sink, appended; E_OUTOFMEMORY when it cannot be made.
    HRESULT AddStream(IStreamInfo* pStreamInfo);
    // The stream time of a unit with a PTS (TIME_NOT_SET: none, answered unchanged); rtCalculated is the stream
    // object's own time of the unit or TIME_NOT_SET. A sink met for the first time gets its supervisor here.
    REFERENCE_TIME ProcessTime(REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated, IStreamInfo* pStreamInfo,
                               REFERENCE_TIME rtThreshold);
    // Places a PTS of a stream that is not time-synchronised with the delta of the first synchronised stream of
    // its program whose previous PTS lies within 10 x threshold of it; TIME_NOT_SET (and stream time 0) when
    // there is none.
    REFERENCE_TIME CalculateTimeNoSync(TimeSupervisorStream& stream, REFERENCE_TIME rtPTS, REFERENCE_TIME rtThreshold);
    // Aligns the group to its synchro stream. Answers 0 when a synchro stream was found or the group is too
    // small, 1 otherwise.
    int SynchronizeTimes(TimeSupervisorStream& stream, const Group& group, REFERENCE_TIME rtThreshold);

    // Every supervisor deleted.
    void Clear();
    // Every supervisor reset.
    void ResetAll();
    // S_FALSE when no supervisor's key equals the key.
    HRESULT SetSynchroBase(const SPL::StreamKey& key, REFERENCE_TIME rtBasePTS, REFERENCE_TIME rtBaseTime);

    // The supervisor of a sink, or null.
    TimeSupervisorStream* Find(const IStreamInfo* pStreamInfo) const;
    size_t GetStreamCount() const { return m_Streams.size(); }
    REFERENCE_TIME GetThreshold() const { return m_rtThreshold; }
    REFERENCE_TIME GetTimeMax() const { return m_rtTimeMax; }

private:
    // The first member of the group, in list order, that may lead it; null when none may.
    TimeSupervisorStream* ChooseSynchroStream(const Group& group, REFERENCE_TIME rtThreshold) const;
    // Aligns one member to the synchro stream.
    static void Align(TimeSupervisorStream& member, const TimeSupervisorStream& synchro, REFERENCE_TIME rtThreshold);

    std::vector<std::unique_ptr<TimeSupervisorStream>> m_Streams;
    // The threshold of the latest time stamp, as used.
    REFERENCE_TIME m_rtThreshold = TIME_NOT_SET;
    // The last threshold refused, so that it is logged once.
    REFERENCE_TIME m_rtThresholdRefused = TIME_NOT_SET;
    // The largest current stream time found by the latest synchronisation.
    REFERENCE_TIME m_rtTimeMax = 0;
};
} // namespace DMX
