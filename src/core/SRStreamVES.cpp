/*
 * Decides the bitrate and duration of an MPEG-1/2 video stream from three sources: the header
 * bitrate, the time stamps and the GOP time codes. CalculateBitrate first settles a usable header
 * value, then derives a rate from each clock and accepts a clock when its deviation lies within
 * limits that depend on the init mode, the root's type and the time jump flag. Without an accepted
 * clock the header bitrate and the duration it implies are written.
 */
#include "core/SRStreamVES.h"

#include <limits>

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
// The header bitrate where the headers tell none.
constexpr UINT32 DEFAULT_BITRATE = 3000000;
constexpr UINT32 FALLBACK_BITRATE = 3000;
constexpr UINT16 VBV_DELAY_VARIABLE = 0xFFFF;
constexpr LONGLONG UNITS_PER_SECOND = 10000000;
} // namespace

SRStreamVES::SRStreamVES(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_VES::VESStreamDetector& detector)
    : SRStreamVideo(pRoot, key, E_STREAM_TYPE_MPEG2_VIDEO, detector)
{
    m_dwBitrate = m_Descriptor.m_SeqHdr.m_dwBitRate;
    if (const UINT32 duration = ToFrameDuration(m_Descriptor.m_SeqHdr.m_llFrameDuration); duration != 0)
        m_dwFrameDuration = duration;
}

void SRStreamVES::CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode)
{
    CheckTimeOrder();
    // ISO/IEC 13818-2 6.3.9: a vbv_delay of 0xFFFF marks a variable-bitrate stream; its header bitrate is a peak.
    const bool vbr = m_Descriptor.m_PictureHdr.vbv_delay == VBV_DELAY_VARIABLE;
    const UINT32 sum = m_pRoot->m_dwBitrateHeader;
    const UINT32 estimate = m_dwBitrateEstimate;
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate dwBitrateHeader %d", sum);

    UINT32 header = sum;
    if (header == 0)
    {
        header = DEFAULT_BITRATE;
        m_dwBitrate = DEFAULT_BITRATE;
    }
    // A sum below a tenth of the estimate gives way to it: with an estimate of 3,000,000 the limit
    // is 300,000, so a sum of 200,000 loses. A sum of 0 does too once the estimate reaches 10,
    // replacing the default set above.
    if (estimate != 0 && sum < estimate / 10)
    {
        header = estimate;
        m_dwBitrate = estimate;
    }
    // A header at or above the maximum is replaced and, having taken this branch, is not halved
    // even for a variable-bitrate stream.
    if (header >= MAX_HEADER_BITRATE)
    {
        if (estimate != 0)
        {
            header = estimate;
            SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate Variable bitrate dwBitrateForUse %d",
                    header);
        }
        else
            header = FALLBACK_BITRATE;
        m_dwBitrate = header;
    }
    else if (vbr)
        header /= 2;

    REFERENCE_TIME gopSpan = 0;
    if (m_rtGopTimeFirst != TIME_NOT_SET && m_rtGopTimeLast != TIME_NOT_SET)
    {
        // The difference of two 64-bit times can leave the 64-bit range; such a span stays 0 and
        // counts as no GOP clock.
        const __int128 span = static_cast<__int128>(m_rtGopTimeLast) - m_rtGopTimeFirst;
        if (span <= std::numeric_limits<REFERENCE_TIME>::max() && span >= std::numeric_limits<REFERENCE_TIME>::min())
            gopSpan = static_cast<REFERENCE_TIME>(span);
    }
    double gopRate = 1.0;
    if (gopSpan != 0)
    {
        // Bits over seconds: 10,000,000 bytes in 200,000,000 units (20 s) give 4,000,000 bits per
        // second.
        const double rate = static_cast<double>(llLength) * 8.0 /
                            (static_cast<double>(gopSpan) / static_cast<double>(UNITS_PER_SECOND));
        if (rate > 0.0)
            gopRate = rate;
    }
    const double gopDuration = static_cast<double>(static_cast<float>(gopSpan) / static_cast<float>(UNITS_PER_SECOND));
    const double h = static_cast<double>(header);
    const double p = PtsRate(true);
    const double dP = Dev(h, p);
    const double dG = Dev(h, gopRate);
    const double ratio = std::max(gopRate, p) / std::min(gopRate, p);
    const double d = DurationAt(llLength, h);
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate 0 dwBitrate %d", header);

    const bool jump = m_bTimeJump != 0;
    double bitrate = h;
    double duration = d;
    if (dwInitMode == E_INIT_MODE_SIMPLE)
    {
        // The limit of 100 needs both root flags; without them it is 20, and the GOP codes are
        // tried only after both tests fail.
        if (dP > 0 && dP < 100 && m_pRoot->m_bAlwaysPtsNavigation != 0 && m_pRoot->m_bContainer != 0)
        {
            bitrate = p;
            duration = PtsDuration();
            SPL_LOG(Logging::CAT_TRACE, 1,
                    L"SRStreamVES::CalculateBitrate E_INIT_MODE_SIMPLE PTS m_bAlwaysPtsNavigation dwBitrate %d",
                    ToBitrate(bitrate));
        }
        else if (dP > 0 && dP < 20)
        {
            bitrate = p;
            duration = PtsDuration();
            SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate E_INIT_MODE_SIMPLE PTS dwBitrate %d",
                    ToBitrate(bitrate));
        }
        else if (dG > 0 && dG < 20)
        {
            bitrate = gopRate;
            duration = gopDuration;
            SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate E_INIT_MODE_SIMPLE GOP dwBitrate %d",
                    ToBitrate(bitrate));
        }
    }
    else if (m_pRoot->m_dwType == E_STREAM_TYPE_MPEG2_VIDEO || m_pRoot->m_dwType == E_STREAM_TYPE_MPEG1_VIDEO)
    {
        // A bare stream has no time stamps of its own: its GOP time codes are the clock.
        if (dG > 0 && dG < 5)
        {
            bitrate = gopRate;
            // Integer division drops the fraction: 125,000,000 units give 12 s here, while
            // gopDuration would hold 12.5.
            duration = static_cast<double>(gopSpan / UNITS_PER_SECOND);
            m_pRoot->m_dwNavigationMode = 2;
            SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate E_INIT_MODE_NORMAL GOP dwBitrate %d",
                    ToBitrate(bitrate));
        }
        FlagPtsUnreliable();
    }
    else if (!jump && dP < 0.75 && ratio < 1.15)
    {
        // The two clocks agree here: rates of 4,000,000 and 4,400,000 have a ratio of 1.1, under
        // the 1.15 allowed.
        bitrate = gopRate;
        duration = gopDuration;
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate 4 dwBitrate %d", ToBitrate(bitrate));
    }
    else if (sum < MAX_HEADER_BITRATE && !vbr)
    {
        // Without a time jump the limit widens from 0.3 to 0.7, so a dG of 0.5 passes only then.
        if ((dG >= 0 && dG < 0.3) || (!jump && dG >= 0 && dG < 0.7))
        {
            bitrate = gopRate;
            duration = gopDuration;
        }
        else if (jump)
            FlagPtsUnreliable();
        else if (dP >= 0 && dP < 1.75)
        {
            bitrate = p;
            duration = PtsDuration();
        }
    }
    else if (!jump && dP > 0 && dP < 10)
    {
        // Reached with a variable or oversized header bitrate, a weaker reference, so the limit is
        // wider than the 1.75 above.
        bitrate = p;
        duration = PtsDuration();
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate 5 dwBitrate %d", ToBitrate(bitrate));
    }
    WriteResult(bitrate, duration);
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamVES::CalculateBitrate dwBitrate %d", ToBitrate(bitrate));
}
} // namespace DMX
