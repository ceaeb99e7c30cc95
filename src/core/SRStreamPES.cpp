/*
 * Starts a PES stream at DEFAULT_BITRATE, then chooses between its header or estimated bitrate and
 * the time-stamp rate, pairing each with its own duration.
 */
#include "core/SRStreamPES.h"

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"

namespace DMX
{
SRStreamPES::SRStreamPES(SRRoot* pRoot, const SPL::StreamKey& key)
    : SRStream(pRoot, key, E_STREAM_TYPE_MPEG2_AUDIO), m_NavAnalyze(key, &m_Collection, this),
      m_NavScaner(key, &m_Collection), m_IDXStream(key), m_SeekCalculator(this, &m_Collection)
{
    m_dwBitrate = DEFAULT_BITRATE;
}

void SRStreamPES::CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode)
{
    constexpr double TOLERANCE = 1.75;
    constexpr double SIMPLE_TOLERANCE = 10.0;
    const double h = HeaderOrEstimate();
    const double p = PtsRate(false);
    const double dev = Dev(h, p);
    // A dev of 5 keeps h in the normal mode but takes p in the simple one; 0 or below keeps h in
    // both.
    if ((dev > 0 && dev < TOLERANCE) || (dwInitMode == E_INIT_MODE_SIMPLE && dev > 0 && dev < SIMPLE_TOLERANCE))
        WriteResult(p, PtsDuration());
    else
        WriteResult(h, DurationAt(llLength, h));
}
} // namespace DMX
