/*
 * Turns the PTS values of one stream into stream times by subtracting a stored delta. A conversion
 * compares the new PTS with the state the previous one left, and changes the delta only for a
 * restart, a 33-bit wrap, a disagreement with the calculated time or a pending seek base;
 * otherwise the stream time moves exactly as the PTS does. A reset drops a pending base, so the
 * base of a seek has to be set after the reset.
 */
#include "core/TimeSupervisorStream.h"

#include "core/TimeArithmetic.h"
#include "platform/Disp.h"
#include "platform/Format.h"
#include "streamlib/Logging.h"

namespace DMX
{
using namespace TimeArithmetic;

namespace
{
// A synchro base applies to a PTS within a second of it.
constexpr REFERENCE_TIME kSynchroBaseRange = 10000000;
// The base PTS that places whatever PTS comes next.
constexpr REFERENCE_TIME kSynchroBaseAnyPTS = 0x3FFFFFFFFFFFFFFF;
} // namespace

// The sink is asked only here whether it is time-synchronised and for its key, so a later change
// of either is not noticed. A sink without a key keeps the label 0:0.
TimeSupervisorStream::TimeSupervisorStream(IStreamInfo* pStreamInfo) : m_pStreamInfo(pStreamInfo)
{
    int first = 0;
    int second = 0;
    if (m_pStreamInfo != nullptr)
    {
        m_bNoSync = m_pStreamInfo->IsTimeSynchronized() ? 0 : 1;
        const SPL::StreamKey* key = m_pStreamInfo->GetStreamKey();
        if (key != nullptr)
        {
            first = key->m_bStreamId;
            second = key->IsPIDKey() ? static_cast<int>(key->m_dwPID) : key->m_bSubStreamId;
        }
    }
    kolbrin::FormatW(m_szLabel, sizeof(m_szLabel) / sizeof(m_szLabel[0]), L"%d:%d", first, second);
    Reset();
}

UINT32 TimeSupervisorStream::GetMediaKind() const
{
    return m_pStreamInfo != nullptr ? m_pStreamInfo->GetMediaKind() : E_OTHER;
}

// The PTS and stream time kept beside the last calculated time stay as they are: UpdateTime reads
// them only while m_rtLastCalculated is set.
void TimeSupervisorStream::Reset()
{
    SPL_LOG(Logging::CAT_CUSTOM3, 1, L"TimeSupervisorStream::Reset");
    m_bRecalculated = 1;
    m_rtPrevTS = TIME_NOT_SET;
    m_rtLastCalculated = TIME_NOT_SET;
    m_rtSynchroBasePTS = TIME_NOT_SET;
    m_rtSynchroBaseTime = TIME_NOT_SET;
    m_rtTimeDelta = 0;
    m_rtCurTime = 0;
    m_bSynchroBaseSet = 0;
}

// A base with either half unset is stored but never applied. The flag outlives the base: a
// conversion consumes the base PTS and leaves the flag as it is.
void TimeSupervisorStream::SetSynchroBase(REFERENCE_TIME rtBasePTS, REFERENCE_TIME rtBaseTime)
{
    m_rtSynchroBasePTS = rtBasePTS;
    m_rtSynchroBaseTime = rtBaseTime;
    m_bSynchroBaseSet = IsSet(rtBasePTS) && IsSet(rtBaseTime) ? 1 : 0;
    SPL_LOG(Logging::CAT_TRACE, 1, L"TimeSupervisorStream::SetSynchroBase %s, BasePTS %s, BaseTime %s", m_szLabel,
            CDisp(rtBasePTS).Text(), CDisp(rtBaseTime).Text());
}

REFERENCE_TIME TimeSupervisorStream::UpdateTime(REFERENCE_TIME rtPTS, REFERENCE_TIME rtCalculated,
                                                REFERENCE_TIME rtThreshold)
{
    SPL_LOG(Logging::CAT_CUSTOM3, 4, L"TimeSupervisorStream::UpdateTime %s, rtCalculated %I64d, llPtsJumpThresold %s",
            m_szLabel, rtCalculated, CDisp(rtThreshold).Text());
    m_bRecalculated = 0;
    if (!IsSet(rtCalculated))
        m_rtLastCalculated = TIME_NOT_SET;

    // Where the stream object's own clock says this PTS should lie, and the stream time it gives.
    bool bCalculatedTimeSet = false;
    Wide expectedPTS = 0;
    Wide calculatedCurTime = 0;
    const Wide calculatedStep = static_cast<Wide>(rtCalculated) - m_rtLastCalculated;
    // A calculated time of 0 is not compared with anything, yet it is stored below as the
    // reference for the next unit.
    if (IsSet(m_rtLastCalculated) && IsSet(m_rtPrevTS) && IsSet(rtCalculated) && rtCalculated != 0)
    {
        expectedPTS = static_cast<Wide>(m_rtPTSAtLastCalculated) + calculatedStep;
        if (Inside(calculatedStep, rtThreshold))
        {
            // The absolute step keeps the predicted stream time from running backwards when the
            // calculated time does.
            calculatedCurTime = m_rtTimeOnPrevCalculated + Abs(calculatedStep);
            bCalculatedTimeSet = true;
        }
    }

    // A first PTS restarts the time line; with a threshold, so does a jump beyond it that is no step across the
    // 33-bit wrap.
    const bool bPrevSet = IsSet(m_rtPrevTS);
    // After a reset the current time is 0, so a first PTS of 5000000 makes the delta 5000000 and
    // the stream time 0.
    bool bRestart = !bPrevSet;
    bool bWrapHandled = false;
    const Wide step = static_cast<Wide>(rtPTS) - m_rtPrevTS;
    if (IsSet(rtThreshold) && (!bPrevSet || Beyond(step, rtThreshold)))
    {
        SPL_LOG(Logging::CAT_CUSTOM3, 4, L"TimeSupervisorStream::UpdateTime %s, DiscontinuityFound", m_szLabel);
        // W + K is the wrap of 2^33 ticks in whole 100-ns units.
        if (bPrevSet && Abs(step + WRAP_PERIOD) < rtThreshold)
        {
            // The stream time advances by the true distance across the wrap. From 954437170000 to
            // 3000 the step is -954437167000; adding the period and one tick gives 9889.
            m_rtTimeDelta = Saturate(static_cast<Wide>(rtPTS) - m_rtCurTime - (step + TICK + WRAP_PERIOD));
            bWrapHandled = true;
        }
        else if (bPrevSet && Abs(-step + WRAP_PERIOD) < rtThreshold)
        {
            // The mirror case, a PTS from before the wrap arriving after it: from 3000 to
            // 954437170000 the stream time goes back by 9889.
            m_rtTimeDelta = Saturate(static_cast<Wide>(rtPTS) - m_rtCurTime + (-step + TICK + WRAP_PERIOD));
            bWrapHandled = true;
        }
        else
            bRestart = true;
    }

    // With threshold 25000000, a PTS step of 30000000 and a calculated step of 20000000, the
    // difference of 10000000 is within half the threshold: the delta stays and the stream time
    // advances by 30000000. A handled wrap is exempt because the expected PTS does not wrap and
    // would lie a whole period away.
    if (bCalculatedTimeSet)
    {
        // The stream object's clock overrules a requested restart.
        if (Beyond(static_cast<Wide>(rtPTS) - expectedPTS, IsSet(rtThreshold) ? rtThreshold / 2 : TIME_NOT_SET) &&
            !bWrapHandled)
        {
            m_bRecalculated = 1;
            m_rtTimeDelta = Saturate(static_cast<Wide>(rtPTS) - calculatedCurTime);
            SPL_LOG(Logging::CAT_CUSTOM3, 1,
                    L"TimeSupervisorStream::UpdateTime %s, recalculatesync m_rtTimeDelta %s, rtCalculatedCurTime %s, "
                    L"deltacalculate %s, m_rtTimeOnPrevCalculated %s",
                    m_szLabel, CDisp(m_rtTimeDelta).Text(), CDisp(Saturate(calculatedCurTime)).Text(),
                    CDisp(Saturate(calculatedStep)).Text(), CDisp(m_rtTimeOnPrevCalculated).Text());
        }
    }
    else if (bRestart)
    {
        // The time line goes on from the current stream time.
        m_rtTimeDelta = Saturate(static_cast<Wide>(rtPTS) - m_rtCurTime);
        m_bRecalculated = 1;
        SPL_LOG(Logging::CAT_CUSTOM3, 1, L"TimeSupervisorStream::UpdateTime %s, recalculate m_rtTimeDelta %s",
                m_szLabel, CDisp(m_rtTimeDelta).Text());
    }

    // Comes after the other cases so that the base overrides their delta. With base PTS 50000000
    // and base time 20000000, a PTS of 51000000 gets 21000000.
    if (IsSet(m_rtSynchroBasePTS) && IsSet(m_rtSynchroBaseTime))
    {
        if (Abs(static_cast<Wide>(m_rtSynchroBasePTS) - rtPTS) < kSynchroBaseRange)
            m_rtTimeDelta = Saturate(static_cast<Wide>(m_rtSynchroBasePTS) - m_rtSynchroBaseTime);
        if (m_rtSynchroBasePTS == kSynchroBaseAnyPTS)
            m_rtTimeDelta = Saturate(static_cast<Wide>(m_rtSynchroBaseTime) + rtPTS);
        // Cleared even when the PTS was out of range, so a base gets one chance only.
        m_rtSynchroBasePTS = TIME_NOT_SET;
        SPL_LOG(Logging::CAT_TIMING, 1, L"TimeSupervisorStream::UpdateTime %s, Synchronize base PTS offset", m_szLabel);
    }

    m_rtPrevTS = rtPTS;
    m_rtCurTime = Saturate(static_cast<Wide>(rtPTS) - m_rtTimeDelta);
    if (IsSet(rtCalculated))
    {
        // Kept after the delta is final, so the next prediction starts from the stream time really
        // given out.
        m_rtLastCalculated = rtCalculated;
        m_rtTimeOnPrevCalculated = m_rtCurTime;
        m_rtPTSAtLastCalculated = rtPTS;
    }
    SPL_LOG(Logging::CAT_CUSTOM3, 1,
            L"TimeSupervisorStream::UpdateTime %s, CurTime %s, CurPTS %s (%I64d), m_rtTimeDelta %s", m_szLabel,
            CDisp(m_rtCurTime).Text(), CDisp(rtPTS).Text(), rtPTS, CDisp(m_rtTimeDelta).Text());
    // A first PTS or a restart is reported to the sink; a wrap or a seek base alone is not.
    if (m_bRecalculated != 0 && m_pStreamInfo != nullptr)
        m_pStreamInfo->SetDiscontinuity();
    return m_rtCurTime;
}
} // namespace DMX
