/*
 * Turns each stream's PTS into a stream time and keeps the streams of a program on one time line.
 * ProcessTime finds or creates the stream's record, updates its time, then calls SynchronizeTimes,
 * which finds the group's newest time, picks a reference stream and aligns the other members to
 * it. A time is a PTS less m_rtTimeDelta, so aligning means taking over the reference's delta.
 * m_rtTimeMax carries the newest time from one call to the next. Differences are taken in 128 bits
 * and saturated when stored.
 */
#include "core/TimeSupervisorCommon.h"

#include <cmath>
#include <new>

#include "core/TimeArithmetic.h"
#include "platform/Disp.h"
#include "streamlib/Logging.h"

namespace DMX
{
using namespace TimeArithmetic;

namespace
{
constexpr REFERENCE_TIME kOneSecond = 10000000;
constexpr REFERENCE_TIME kHundredMilliseconds = 1000000;
// Above this, 10 x threshold leaves the i64 range: such a threshold bounds nothing a stream can hold.
constexpr REFERENCE_TIME kLargestTenfoldThreshold = INT64_MAX / 10;

const SPL::StreamKey* KeyOf(const TimeSupervisorStream& stream)
{
    return stream.GetStreamInfo() != nullptr ? stream.GetStreamInfo()->GetStreamKey() : nullptr;
}
} // namespace

bool TimeSupervisorCommon::Group::Has(const TimeSupervisorStream& stream) const
{
    if (bAll)
        return true;
    const SPL::StreamKey* key = KeyOf(stream);
    return key != nullptr && key->m_dwProgram == dwProgram;
}

// Appends without looking for a duplicate, so ProcessTime calls Find first. An allocation failure
// becomes E_OUTOFMEMORY instead of leaving as an exception.
HRESULT TimeSupervisorCommon::AddStream(IStreamInfo* pStreamInfo)
{
    try
    {
        m_Streams.push_back(std::make_unique<TimeSupervisorStream>(pStreamInfo));
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Matches by the address of the info object, not by key. The returned pointer is owned by
// m_Streams and must not be used after Clear.
TimeSupervisorStream* TimeSupervisorCommon::Find(const IStreamInfo* pStreamInfo) const
{
    for (const auto& stream : m_Streams)
        if (stream->GetStreamInfo() == pStreamInfo)
            return stream.get();
    return nullptr;
}

REFERENCE_TIME TimeSupervisorCommon::ProcessTime(REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated,
                                                 IStreamInfo* pStreamInfo, REFERENCE_TIME rtThreshold)
{
    if (!IsSet(rtPTS) || pStreamInfo == nullptr)
        return TIME_NOT_SET;
    if (rtThreshold <= 0)
    {
        // Every PTS would lie beyond such a bound and restart the time line at the current time: time would
        // stand still.
        if (rtThreshold != m_rtThresholdRefused)
            SPL_LOG(Logging::CAT_TRACE, 1,
                    L"TimeSupervisorCommon::ProcessTime llPtsJumpThresold %I64d refused, %s used", rtThreshold,
                    CDisp(DEFAULT_THRESHOLD).Text());
        // Remembering the refused value keeps it from being logged again for each sample while it
        // stays the same.
        m_rtThresholdRefused = rtThreshold;
        rtThreshold = DEFAULT_THRESHOLD;
    }
    m_rtThreshold = rtThreshold;

    TimeSupervisorStream* stream = Find(pStreamInfo);
    if (stream == nullptr)
    {
        if (FAILED(AddStream(pStreamInfo)))
            return TIME_NOT_SET;
        stream = m_Streams.back().get();
    }
    if (stream->IsNoSync())
        CalculateTimeNoSync(*stream, rtPTS, rtThreshold);
    else
        stream->UpdateTime(rtPTS, rtCalculated, rtThreshold);

    if (const SPL::StreamKey* key = pStreamInfo->GetStreamKey())
    {
        Group group;
        // A key without a PID puts all streams on one clock; a PID key limits the group to its
        // program, and with PROGRAM_NONE nothing is synchronised.
        if (!key->IsPIDKey())
        {
            group.bAll = true;
            SPL_LOG(Logging::CAT_CUSTOM1, 3, L"SynchronizeTimes for all streams");
            SynchronizeTimes(*stream, group, rtThreshold);
        }
        else if (key->m_dwProgram != SPL::PROGRAM_NONE)
        {
            group.dwProgram = key->m_dwProgram;
            if (Logging::Active(Logging::CAT_CUSTOM1, 3) != nullptr)
            {
                int members = 0;
                for (const auto& member : m_Streams)
                    members += group.Has(*member) ? 1 : 0;
                SPL_LOG(Logging::CAT_CUSTOM1, 3, L"SynchronizeTimes for programm %d, found %d streams",
                        static_cast<int>(group.dwProgram), members);
            }
            SynchronizeTimes(*stream, group, rtThreshold);
        }
    }
    return stream->m_rtCurTime;
}

// Places a no-sync stream by borrowing the delta of the first synchronised stream of its program
// whose last PTS is near enough. The stream's own m_rtTimeDelta is left alone.
REFERENCE_TIME TimeSupervisorCommon::CalculateTimeNoSync(TimeSupervisorStream& stream, REFERENCE_TIME rtPTS,
                                                         REFERENCE_TIME rtThreshold)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"TimeSupervisorCommon::CalculateTimeNoSync");
    const SPL::StreamKey* key = KeyOf(stream);
    // Without a threshold no candidate is near enough.
    if (key != nullptr && IsSet(rtThreshold))
        for (const auto& candidate : m_Streams)
        {
            const SPL::StreamKey* candidateKey = KeyOf(*candidate);
            if (candidate->IsNoSync() || !IsSet(candidate->m_rtPrevTS) || candidateKey == nullptr ||
                candidateKey->m_dwProgram != key->m_dwProgram)
                continue;
            // With a threshold of 10,000,000 the two PTS may lie up to 100,000,000 units (10 s)
            // apart.
            if (rtThreshold > kLargestTenfoldThreshold ||
                Abs(static_cast<Wide>(rtPTS) - candidate->m_rtPrevTS) <= static_cast<Wide>(rtThreshold) * 10)
            {
                // A PTS of 950,000,000 less a delta of 900,000,000 gives 50,000,000, or 5 s.
                stream.m_rtCurTime = Saturate(static_cast<Wide>(rtPTS) - candidate->m_rtTimeDelta);
                stream.m_rtPrevTS = rtPTS;
                return stream.m_rtCurTime;
            }
        }
    stream.m_rtCurTime = 0;
    stream.m_rtPrevTS = rtPTS;
    return TIME_NOT_SET;
}

// Returns 0 when the group was aligned or has fewer than two members, 1 when no newest time or no
// reference stream was found.
int TimeSupervisorCommon::SynchronizeTimes(TimeSupervisorStream& stream, const Group& group, REFERENCE_TIME rtThreshold)
{
    int members = 0;
    for (const auto& member : m_Streams)
        members += group.Has(*member) ? 1 : 0;
    if (members < 2)
        return 0;

    // The newest time of the group, among the members on a settled time line near the previous one.
    const float window = 10.0f * static_cast<float>(rtThreshold);
    bool bTimeMaxFound = false;
    REFERENCE_TIME rtTimeMax = 0;
    for (const auto& member : m_Streams)
    {
        const TimeSupervisorStream& m = *member;
        // A current time of 0 is skipped as if the stream had not been placed yet.
        if (!group.Has(m) || m.m_bRecalculated != 0 || m.m_rtCurTime == 0 || m.m_bNoSync != 0)
            continue;
        // The window is ten thresholds around the newest time of the previous call, which keeps a
        // stream that has jumped far away from setting the maximum. In float the tenfold value
        // cannot overflow.
        if (std::fabs(static_cast<float>(static_cast<Wide>(m.m_rtCurTime) - m_rtTimeMax)) > window)
            continue;
        if (!bTimeMaxFound || m.m_rtCurTime > rtTimeMax)
            rtTimeMax = m.m_rtCurTime;
        bTimeMaxFound = true;
    }
    // Nothing can be aligned now, but once the audio flag is cleared it no longer bars that stream
    // as a candidate in the next call.
    if (!bTimeMaxFound)
    {
        SPL_LOG(Logging::CAT_CUSTOM1, 1, L"rtTimeMax == _I64_MAX");
        // An audio stream's restart needs no other stream to settle it.
        if (stream.GetMediaKind() == E_AUDIO && IsSet(stream.m_rtPrevTS))
            stream.m_bRecalculated = 0;
        return 1;
    }
    // Stored before the choice, since ChooseSynchroStream measures each candidate's distance from
    // it.
    m_rtTimeMax = rtTimeMax;

    TimeSupervisorStream* synchro = ChooseSynchroStream(group, rtThreshold);
    if (synchro == nullptr)
    {
        SPL_LOG(Logging::CAT_CUSTOM1, 1, L"!pSynchroStream");
        return 1;
    }
    SPL_LOG(Logging::CAT_CUSTOM1, 2, L"Synchro stream %s, m_rtPrevTS %s, m_rtCurTime %s, m_rtTimeDelta %s",
            synchro->m_szLabel, CDisp(synchro->m_rtPrevTS).Text(), CDisp(synchro->m_rtCurTime).Text(),
            CDisp(synchro->m_rtTimeDelta).Text());
    // No-sync members are aligned too, though they can never be the reference.
    for (const auto& member : m_Streams)
        if (member.get() != synchro && group.Has(*member))
            Align(*member, *synchro, rtThreshold);
    return 0;
}

TimeSupervisorStream* TimeSupervisorCommon::ChooseSynchroStream(const Group& group, REFERENCE_TIME rtThreshold) const
{
    // A stream of the kind that leads, on a settled time line near the group's newest time and placed by the
    // last seek: audio first, then video.
    struct Pass
    {
        UINT32 dwKind;
        const wchar_t* pszDiscontinuity;
        const wchar_t* pszTooFar;
        const wchar_t* pszChosen;
    };
    static constexpr Pass kPasses[] = {
        {E_AUDIO, L"E_AUDIO Discontinuity", L"rtDelta > PTS_JUMP_THRESHOLD 1, rtTimeMax %s, m_rtCurTime %s, rtDelta %s",
         L"pSynchroStream E_AUDIO"},
        {E_VIDEO, L"E_VIDEO Discontinuity", L"rtDelta > PTS_JUMP_THRESHOLD 2, rtTimeMax %s, m_rtCurTime %s, rtDelta %s",
         L"pSynchroStream E_VIDEO"},
    };
    for (const Pass& pass : kPasses)
        for (const auto& member : m_Streams)
        {
            TimeSupervisorStream& m = *member;
            if (!group.Has(m) || m.GetMediaKind() != pass.dwKind)
                continue;
            if (m.m_bRecalculated != 0)
            {
                SPL_LOG(Logging::CAT_CUSTOM1, 1, pass.pszDiscontinuity);
                continue;
            }
            if (!IsSet(m.m_rtPrevTS))
            {
                SPL_LOG(Logging::CAT_CUSTOM1, 1, L"pStream->m_rtPrevTS == _I64_MAX");
                continue;
            }
            const Wide distance = static_cast<Wide>(m.m_rtCurTime) - m_rtTimeMax;
            if (Beyond(distance, rtThreshold))
            {
                SPL_LOG(Logging::CAT_CUSTOM1, 1, pass.pszTooFar, CDisp(m_rtTimeMax).Text(), CDisp(m.m_rtCurTime).Text(),
                        CDisp(Saturate(distance)).Text());
                continue;
            }
            if (m.m_bNoSync == 0 && m.m_bSynchroBaseSet != 0)
            {
                SPL_LOG(Logging::CAT_CUSTOM1, 4, pass.pszChosen);
                return &m;
            }
        }
    // Last resort: a member of any kind will do, and it need not have its synchro base set.
    for (const auto& member : m_Streams)
    {
        TimeSupervisorStream& m = *member;
        if (!group.Has(m) || m.m_bRecalculated != 0 || !IsSet(m.m_rtPrevTS) || m.m_bNoSync != 0)
            continue;
        const Wide distance = static_cast<Wide>(m.m_rtCurTime) - m_rtTimeMax;
        if (Beyond(distance, rtThreshold))
        {
            SPL_LOG(Logging::CAT_CUSTOM1, 1,
                    L"rtDelta > PTS_JUMP_THRESHOLD 3, rtTimeMax %s, m_rtCurTime %s, rtDelta %s",
                    CDisp(m_rtTimeMax).Text(), CDisp(m.m_rtCurTime).Text(), CDisp(Saturate(distance)).Text());
            continue;
        }
        SPL_LOG(Logging::CAT_CUSTOM1, 1, L"pSynchroStream ANY");
        return &m;
    }
    return nullptr;
}

// Brings the member's delta to the reference's: at once for a deviation of a second or more,
// otherwise after a short wait. rtThreshold bounds how far apart the last PTS of the two may lie.
void TimeSupervisorCommon::Align(TimeSupervisorStream& member, const TimeSupervisorStream& synchro,
                                 REFERENCE_TIME rtThreshold)
{
    SPL_LOG(Logging::CAT_CUSTOM1, 2, L"Current stream %s, m_rtPrevTS %s, m_rtCurTime %s, m_rtTimeDelta %s",
            member.m_szLabel, CDisp(member.m_rtPrevTS).Text(), CDisp(member.m_rtCurTime).Text(),
            CDisp(member.m_rtTimeDelta).Text());
    // Last PTS farther apart than the threshold point to different time lines, whose deltas cannot
    // be compared, so the member is left as it is.
    const Wide distance = static_cast<Wide>(member.m_rtPrevTS) - synchro.m_rtPrevTS;
    if (Beyond(distance, rtThreshold))
    {
        SPL_LOG(Logging::CAT_CUSTOM1, 1,
                L"rtDelta > PTS_JUMP_THRESHOLD 4, pCurrentStream->m_rtPrevTS %s, pSynchroStream->m_rtPrevTS %s, "
                L"rtDelta %s",
                CDisp(member.m_rtPrevTS).Text(), CDisp(synchro.m_rtPrevTS).Text(), CDisp(Saturate(distance)).Text());
        return;
    }
    // A reference delta of 900,000,000 and a member delta of 900,300,000 give -300,000: the
    // member's times run 30 ms behind and need the smaller delta.
    const Wide deviation = static_cast<Wide>(synchro.m_rtTimeDelta) - member.m_rtTimeDelta;
    if (deviation == 0)
    {
        member.m_rtLastAlignment = synchro.m_rtCurTime;
        return;
    }
    SPL_LOG(Logging::CAT_CUSTOM1, 1,
            L"CTimeProcessorProgram::SynchronizeTimes for (%s) from (%s), old m_rtTimeDelta %s, "
            L"deviation %s",
            member.m_szLabel, synchro.m_szLabel, CDisp(member.m_rtTimeDelta).Text(), CDisp(Saturate(deviation)).Text());

    // Synchro time since the member was last aligned, counted afresh after a second.
    Wide elapsed = 0;
    if (IsSet(member.m_rtLastAlignment))
        elapsed = Abs(static_cast<Wide>(synchro.m_rtCurTime) - member.m_rtLastAlignment);
    // On the first alignment, or when the last one is over a second old, the wait starts again at
    // 0. The small correction below therefore applies only to an elapsed time above 100 ms and up
    // to 1 s.
    if (!IsSet(member.m_rtLastAlignment) || elapsed > kOneSecond)
    {
        elapsed = 0;
        member.m_rtLastAlignment = synchro.m_rtCurTime;
    }

    if (Abs(deviation) >= kOneSecond)
    {
        // Too far apart to drift together: the member follows at once.
        if (IsSet(member.m_rtPrevTS))
        {
            // With a PTS the time is recomputed at once to match the new delta; without one there
            // is nothing to convert and the reference's time is copied.
            member.m_rtTimeDelta = synchro.m_rtTimeDelta;
            member.m_rtCurTime = Saturate(static_cast<Wide>(member.m_rtPrevTS) - synchro.m_rtTimeDelta);
        }
        else
            member.m_rtCurTime = synchro.m_rtCurTime;
        member.m_rtLastAlignment = synchro.m_rtCurTime;
        return;
    }
    // A small deviation waits for 100 ms of synchro time, then is taken whole; the member's time follows at its
    // next conversion.
    Wide step = deviation / 10;
    // A last alignment at 50,000,000 and a reference time of 51,500,000 make 1,500,000 elapsed,
    // over the 1,000,000 needed, so the delta is taken over. Before that the delta stays, and the
    // tenth held in step only reaches the log.
    if (elapsed > kHundredMilliseconds)
    {
        member.m_rtTimeDelta = synchro.m_rtTimeDelta;
        member.m_rtLastAlignment = synchro.m_rtCurTime;
        step = deviation;
    }
    SPL_LOG(Logging::CAT_CUSTOM1, 1, L"CTimeProcessorProgram::SynchronizeTimes slow correction %s %s %s",
            CDisp(Saturate(Abs(deviation))).Text(), CDisp(Saturate(elapsed)).Text(), CDisp(Saturate(step)).Text());
}

void TimeSupervisorCommon::Clear()
{
    m_Streams.clear();
    m_rtTimeMax = 0;
}

// Keeps the records, unlike Clear. The newest time goes back to 0 with them, because the window in
// SynchronizeTimes is measured from it.
void TimeSupervisorCommon::ResetAll()
{
    for (const auto& stream : m_Streams)
        stream->Reset();
    m_rtTimeMax = 0;
}

// Only an existing record can take the base: S_FALSE means that no stream with this key has been
// added, and the base is not kept for later. The first match alone receives it.
HRESULT TimeSupervisorCommon::SetSynchroBase(const SPL::StreamKey& key, REFERENCE_TIME rtBasePTS,
                                             REFERENCE_TIME rtBaseTime)
{
    for (const auto& stream : m_Streams)
    {
        const SPL::StreamKey* streamKey = KeyOf(*stream);
        if (streamKey != nullptr && *streamKey == key)
        {
            stream->SetSynchroBase(rtBasePTS, rtBaseTime);
            return S_OK;
        }
    }
    return S_FALSE;
}
} // namespace DMX
