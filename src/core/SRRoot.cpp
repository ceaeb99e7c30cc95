/*
 * Keeps the registry of programs and answers questions that span all their streams: positions,
 * frame duration, bitrate and total duration. AddStream files each record under its program, and
 * most queries copy the record pointers with GetStreams and then work without the lock. Those
 * copies own nothing, so Reset, which deletes the programs and their records, must not run while a
 * caller still uses one.
 */
#include "core/SRRoot.h"

#include <algorithm>

#include "core/SRProgram.h"
#include "core/SRStream.h"
#include "index/IDXStreamBase.h"
#include "navigation/NavIDXIndexStream.h"
#include "platform/Disp.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
// A program or transport stream carries this much (10 %) beyond its streams' header bitrates.
constexpr double CONTAINER_OVERHEAD = 1.1;
} // namespace

SRRoot::~SRRoot()
{
    Reset();
}

void SRRoot::AddStream(SRStream* pStream)
{
    if (pStream == nullptr)
        return;
    SPL_SYS::CAutoLock lock(&m_Lock);
    // The program number is read once, at registration: a key that changes later does not move its
    // record to another program.
    const UINT32 number = pStream->m_Key.m_dwProgram;
    auto found = std::find_if(m_Programs.begin(), m_Programs.end(),
                              [number](const SRProgram* p) { return p->GetProgramNumber() == number; });
    SRProgram* program = found != m_Programs.end() ? *found : nullptr;
    if (program == nullptr)
    {
        program = new SRProgram(number, this);
        m_Programs.push_back(program);
    }
    program->AddStream(pStream);
}

void SRRoot::GetStreams(std::vector<SRStream*>& streams) const
{
    // Records are appended by program, then in registration order; what the caller's vector
    // already holds stays in it.
    SPL_SYS::CAutoLock lock(&m_Lock);
    for (const SRProgram* program : m_Programs)
        streams.insert(streams.end(), program->m_Streams.begin(), program->m_Streams.end());
}

std::vector<SRProgram*> SRRoot::GetPrograms() const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    return m_Programs;
}

// The record still belongs to its program, so the pointer is good only until Reset.
SRStream* SRRoot::FindStream(const SPL::StreamKey& key) const
{
    SPL_SYS::CAutoLock lock(&m_Lock);
    for (const SRProgram* program : m_Programs)
        for (SRStream* stream : program->m_Streams)
            if (stream->m_Key == key)
                return stream;
    return nullptr;
}

UINT32 SRRoot::GetFrameDuration() const
{
    std::vector<SRStream*> streams;
    GetStreams(streams);
    for (const SRStream* stream : streams)
        if (const UINT32 duration = stream->GetFrameDuration(); duration != 0)
            return duration;
    return SRStream::DEFAULT_FRAME_DURATION;
}

HRESULT SRRoot::GetStartPosition(LONGLONG* pllPosition) const
{
    std::vector<SRStream*> streams;
    GetStreams(streams);
    // TIME_NOT_SET lies above every real position, so records without a seek start drop out of the
    // minimum, and it remains only when none has one.
    LONGLONG position = TIME_NOT_SET;
    for (const SRStream* stream : streams)
        position = std::min(position, stream->m_SeekData.m_llSeekStart);
    if (pllPosition != nullptr)
        *pllPosition = position;
    return position != TIME_NOT_SET ? S_OK : E_FAIL;
}

HRESULT SRRoot::GetStopPosition(LONGLONG* pllPosition) const
{
    std::vector<SRStream*> streams;
    GetStreams(streams);
    LONGLONG position = TIME_NOT_SET;
    for (const SRStream* stream : streams)
    {
        const LONGLONG stop = stream->m_SeekData.m_llPositionDataEnd;
        // For a maximum, TIME_NOT_SET would win over every real position, so it is excluded by
        // hand: ends of 500, unset and 900 give 900.
        if (stop != TIME_NOT_SET && (position == TIME_NOT_SET || stop > position))
            position = stop;
    }
    if (pllPosition != nullptr)
        *pllPosition = position;
    return position != TIME_NOT_SET ? S_OK : E_FAIL;
}

// Adds the header bitrates to HEADER_BITRATE_BASE, passing over records at or above the limit. One
// record without a header bitrate but with an estimate of 6000000 makes the answer 6000000,
// whatever the others add; of several such records the last one counts.
UINT32 SRRoot::SumHeaderBitrates(const std::vector<SRStream*>& streams) const
{
    UINT32 sum = HEADER_BITRATE_BASE;
    UINT32 estimate = 0;
    for (const SRStream* stream : streams)
    {
        if (stream->m_dwBitrate >= SRStream::MAX_HEADER_BITRATE)
            continue;
        // Held at the top of the range: many streams of large header bitrates must not wrap to a small sum.
        sum = stream->m_dwBitrate > UINT32_MAX - sum ? UINT32_MAX : sum + stream->m_dwBitrate;
        if (stream->m_dwBitrate == 0 && stream->m_dwBitrateEstimate != 0)
            estimate = stream->m_dwBitrateEstimate;
    }
    // An estimate comes from source byte positions, so it is the whole source's rate rather than a part of it.
    return estimate != 0 ? estimate : sum;
}

void SRRoot::CalculateBitrate(LONGLONG llLength, const DemuxerSettings& settings)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRRoot::CalculateBitrate");
    std::vector<SRStream*> streams;
    GetStreams(streams);
    m_dwBitrateHeader = SumHeaderBitrates(streams);
    // Cleared before the records are asked, because the loop over video records stops at a nonzero
    // value: one left from an earlier run would keep them from being asked at all.
    m_dwBitrate = 0;

    LONGLONG last = 0;
    for (const SRStream* stream : streams)
        last = std::max(last, stream->GetLastUnitPosition());
    // The thresholds are fractions of the furthest unit position. With 10000000 as the furthest, a
    // video record qualifies from 8000000 and, in the next loop, any record from 9000000.
    const double lastPos = static_cast<double>(last);

    // The first call made decides the bitrate and duration: a video record near the end of the scanned data
    // first, then any record near it, then every record in order.
    for (SRStream* stream : streams)
    {
        if (m_dwBitrate != 0)
            break;
        if (static_cast<double>(stream->GetLastUnitPosition()) >= 0.8 * lastPos && stream->IsVideo())
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"SRRoot::CalculateBitrate video");
            stream->CalculateBitrate(llLength, settings.m_dwInitMode);
        }
    }
    for (SRStream* stream : streams)
        if (static_cast<double>(stream->GetLastUnitPosition()) >= 0.9 * lastPos)
            stream->CalculateBitrate(llLength, settings.m_dwInitMode);
    for (SRStream* stream : streams)
        stream->CalculateBitrate(llLength, settings.m_dwInitMode);

    // The header sum is the fallback when no record produced a bitrate. With the init scan
    // disabled it replaces even a bitrate that was found.
    if (settings.m_bDisableNavigationInitScan != 0 || m_dwBitrate == 0)
    {
        if (m_dwType == E_STREAM_TYPE_PROGRAM || m_dwType == E_STREAM_TYPE_TRANSPORT)
        {
            // A sum of 5000000 becomes 5500000. The bound is tested while the value is still a
            // double, since converting one beyond the UINT32 range is undefined.
            const double withOverhead = static_cast<double>(m_dwBitrateHeader) * CONTAINER_OVERHEAD;
            m_dwBitrate =
                withOverhead >= static_cast<double>(UINT32_MAX) ? UINT32_MAX : static_cast<UINT32>(withOverhead);
        }
        else
            m_dwBitrate = m_dwBitrateHeader;
    }
}

// Takes the total duration from the streams' indexes: the shortest valid span among video indexes
// that have entries, together with that same index's entry count as the frame number. Spans of 600
// s and 598 s give 598 s. When no index qualifies, m_posDuration keeps its earlier value.
void SRRoot::IndexUpdateDuration()
{
    std::vector<SRStream*> streams;
    GetStreams(streams);
    LONGLONG best = TIME_NOT_SET;
    INT32 frames = 0;
    for (SRStream* stream : streams)
    {
        const NAV::NavIDXIndexStream view(IDX::IDXStreamBase::GetIndexStream(stream->GetIDXStream()));
        if (!view.IsVideo() || view.GetCount() == 0)
            continue;
        const LONGLONG duration = view.GetDuration();
        // A span that is not positive comes from a damaged index and is no duration.
        if (duration == TIME_NOT_SET || duration <= 0)
            continue;
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRRoot::IndexUpdateDuration %s", CDisp(duration).Text());
        if (duration < best)
        {
            best = duration;
            frames = view.GetCount();
        }
    }
    if (best != TIME_NOT_SET)
    {
        m_posDuration.m_llTime = best;
        m_posDuration.m_llFrame = frames;
    }
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRRoot::IndexUpdateDuration done %s", CDisp(m_posDuration.m_llTime).Text());
}

void SRRoot::UpdateBaseTime()
{
    // A program may raise m_bPtsUnreliable but does not lower it, so one program with scattered
    // start times marks the whole root.
    for (SRProgram* program : GetPrograms())
        program->UpdateBaseTime();
}

void SRRoot::ResetSeekData()
{
    std::vector<SRStream*> streams;
    GetStreams(streams);
    for (SRStream* stream : streams)
        stream->ResetSeekData();
}

void SRRoot::Reset()
{
    std::vector<SRProgram*> programs;
    {
        SPL_SYS::CAutoLock lock(&m_Lock);
        // The list is emptied under the lock and the programs are deleted after it is released, so
        // a lookup that comes in meanwhile finds an empty registry and not records being
        // destroyed.
        programs.swap(m_Programs);
    }
    for (SRProgram* program : programs)
        delete program;
    // The state of the previous source goes back to its starting values, so that its type, bitrate
    // or unreliable-time mark does not carry over to the next one.
    m_bContainer = 0;
    m_bAlwaysPtsNavigation = 0;
    m_bPtsUnreliable = 0;
    m_dwType = E_STREAM_TYPE_UNKNOWN;
    m_dDuration = 0;
    m_dwBitrate = 0;
    m_dwBitrateHeader = 0;
    m_bBackward = 0;
    m_bFast = 0;
    m_dRate = 1.0;
    m_dwNavigationMode = 1;
    m_posDuration.Reset();
}
} // namespace DMX
