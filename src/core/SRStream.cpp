/*
 * Holds the steps the codec records share: reducing the collected units to a first time and
 * position, and turning times and positions into a bitrate and duration for the root. The rate
 * from time stamps reads m_rtTimeFirst, m_rtTimeLast and m_llPosLast, so the bitrate step belongs
 * after the analysis that fills them. The root takes a result only while its bitrate is 0, so the
 * first record to write a non-zero bitrate decides it for the whole source.
 */
#include "core/SRStream.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/SRRoot.h"
#include "index/IDXStreamBase.h"

namespace DMX
{
namespace
{
// A time that falls this far (10 s) below the time before it is a jump back.
constexpr __int128 TIME_JUMP = 100000000;
constexpr double UNITS_PER_SECOND = 10000000.0;
} // namespace

SRStream::SRStream(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwType)
    : m_Key(key), m_dwType(dwType), m_pRoot(pRoot)
{
    m_SeekData.Reset();
}

SRStream::~SRStream()
{
    m_Collection.Clear();
}

void SRStream::SetIndexEntries(std::vector<IDX::UnitEntry>& entries)
{
    // Without an index stream nothing is taken and the entries stay as the caller passed them.
    if (IDX::IDXStreamBase* stream = GetIDXStream())
        stream->SetEntries(entries);
}

void SRStream::UpdateStartTime()
{
    // When no unit carries a time, m_llPosFirst keeps its earlier value.
    for (const auto& entry : m_Collection)
        if (entry.second->m_rtTime != TIME_NOT_SET)
        {
            m_llPosFirst = entry.first;
            break;
        }
    NAV::NavCollection::Iterator found;
    if (m_Collection.FindNextTimedUnit(m_Collection.begin(), found, false) == S_OK)
        m_rtTimeFirst = found->second->m_rtTime;
}

void SRStream::CheckTimeOrder()
{
    REFERENCE_TIME previous = TIME_NOT_SET;
    for (const auto& entry : m_Collection)
    {
        const REFERENCE_TIME t = entry.second->m_rtTime;
        if (t == TIME_NOT_SET)
            continue;
        // The 128-bit subtraction keeps extreme times from overflowing. A time of 250000000 after
        // 400000000 drops by 150000000 and sets the flag; a drop of exactly 100000000 does not.
        if (previous != TIME_NOT_SET && static_cast<__int128>(previous) - t > TIME_JUMP)
        {
            m_bTimeJump = 1;
            return;
        }
        previous = t;
    }
}

LONGLONG SRStream::GetLastUnitPosition() const
{
    return m_Collection.empty() ? 0 : m_Collection.rbegin()->first;
}

void SRStream::StoreLastUnitPosition()
{
    m_llBeginScanEnd = GetLastUnitPosition();
}

void SRStream::StoreFirstUnitAfterMark()
{
    bool scanned = false;
    // The search starts from the mark StoreLastUnitPosition left, so that call has to come first.
    const NAV::NavCollection::Iterator after = m_Collection.FindUnitAfter(m_llBeginScanEnd, scanned);
    m_llFirstUnitAfterMark = after != m_Collection.end() ? after->first : 0;
}

REFERENCE_TIME SRStream::PtsSpan() const
{
    if (m_rtTimeFirst == TIME_NOT_SET || m_rtTimeLast == TIME_NOT_SET)
        return 0;
    const __int128 span = static_cast<__int128>(m_rtTimeLast) - m_rtTimeFirst;
    // A span too wide for 64 bits counts as no span, which makes PtsRate return 1.0 and
    // PtsDuration 0.
    if (span > std::numeric_limits<REFERENCE_TIME>::max() || span < std::numeric_limits<REFERENCE_TIME>::min())
        return 0;
    return static_cast<REFERENCE_TIME>(span);
}

double SRStream::PtsRate(bool bNonPositive) const
{
    const REFERENCE_TIME span = PtsSpan();
    if (span == 0)
        return 1.0;
    // For example, a last position of 1250000 bytes over a span of 100000000 units is 10000000
    // bits in 10 s, so 1000000 bit/s.
    const double rate = static_cast<double>(m_llPosLast) * 8.0 / (static_cast<double>(span) / UNITS_PER_SECOND);
    // With bNonPositive false a negative rate passes through; Dev then gives infinity, and the
    // comparisons with the header bitrate refuse it.
    if (rate == 0.0 || (bNonPositive && rate < 0.0) || std::isnan(rate))
        return 1.0;
    return rate;
}

double SRStream::PtsDuration() const
{
    return static_cast<double>(static_cast<float>(PtsSpan()) / static_cast<float>(UNITS_PER_SECOND));
}

double SRStream::Dev(double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    if (!(lo > 0.0))
        return std::numeric_limits<double>::infinity();
    return hi / lo - 1.0;
}

double SRStream::DurationAt(LONGLONG llLength, double dBitrate)
{
    if (!(dBitrate > 0.0))
        return 0.0;
    return static_cast<double>(llLength) * 8.0 / dBitrate;
}

UINT32 SRStream::ToBitrate(double dBitrate)
{
    if (!(dBitrate > 0.0))
        return 0;
    // Tested ahead of the cast, because converting a double outside the target's range is
    // undefined behaviour.
    if (dBitrate >= static_cast<double>(std::numeric_limits<UINT32>::max()))
        return std::numeric_limits<UINT32>::max();
    return static_cast<UINT32>(dBitrate);
}

bool SRStream::WriteResult(double dBitrate, double dDuration) const
{
    if (m_pRoot == nullptr || m_pRoot->m_dwBitrate != 0)
        return false;
    // A rate below 1 bit/s is cut to 0 here, which leaves the root open to the next record's
    // result.
    m_pRoot->m_dwBitrate = ToBitrate(dBitrate);
    m_pRoot->m_dDuration = dDuration;
    return true;
}

UINT32 SRStream::ToFrameDuration(LONGLONG llDuration)
{
    if (llDuration <= 0)
        return 0;
    return llDuration > static_cast<LONGLONG>(UINT32_MAX) ? UINT32_MAX : static_cast<UINT32>(llDuration);
}

double SRStream::HeaderOrEstimate() const
{
    const UINT32 sum = m_pRoot->m_dwBitrateHeader;
    return static_cast<double>(sum == UINT32_MAX ? m_dwBitrateEstimate : sum);
}

void SRStream::CalculateBitrateWide(LONGLONG llLength)
{
    constexpr double TOLERANCE = 10.0;
    constexpr UINT32 FALLBACK_BITRATE = 3000;
    UINT32 header = m_pRoot->m_dwBitrateHeader;
    if (header >= MAX_HEADER_BITRATE)
    {
        header = m_dwBitrateEstimate != 0 ? m_dwBitrateEstimate : FALLBACK_BITRATE;
        m_dwBitrate = header;
    }
    const double h = static_cast<double>(header);
    const double p = PtsRate(false);
    const double dev = Dev(h, p);
    // A tolerance of 10 admits rates within a factor of 11: against a header bitrate of 500000,
    // from just above 45454 to just below 5500000 bit/s.
    if (dev > 0 && dev < TOLERANCE)
        WriteResult(p, PtsDuration());
    else
        WriteResult(h, DurationAt(llLength, h));
    FlagPtsUnreliable();
}

void SRStream::FlagPtsUnreliable() const
{
    if (m_pRoot != nullptr)
        m_pRoot->m_bPtsUnreliable = 1;
}
} // namespace DMX
