/*
 * Settles an H.264 stream's bitrate and duration by weighing the rate from its time stamps against
 * the header bitrate. The time-order check runs first, because a jump rules the time stamps out;
 * then the header value is adjusted, and only then are the two compared.
 */
#include "core/SRStreamH264.h"

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"
#include "platform/Disp.h"
#include "streamlib/Logging.h"

namespace DMX
{
SRStreamH264::SRStreamH264(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_H264::H264StreamDescriptor& descriptor)
    : SRStreamVideo(pRoot, key, E_STREAM_TYPE_H264_VIDEO, descriptor)
{
    // Zero stands for no known bitrate and selects the wider tolerance in CalculateBitrate.
    m_dwBitrate = 0;
}

UINT32 SRStreamH264::GetFrameDuration() const
{
    return ToFrameDuration(m_Descriptor.m_SPS.GetTimePerFrame());
}

void SRStreamH264::CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode)
{
    // Tolerances of the time stamps' rate against the header bitrate.
    constexpr double SIMPLE_TOLERANCE = 20.0;
    constexpr double TOLERANCE_WITH_BITRATE = 1.75;
    constexpr double TOLERANCE_WITHOUT_BITRATE = 3.5;
    constexpr UINT32 FALLBACK_BITRATE = 3000;

    SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamH264::CalculateBitrate llDataSize 0x%I64X, eInitMode %d", llLength,
            dwInitMode);
    CheckTimeOrder();

    UINT32 header = m_pRoot->m_dwBitrateHeader;
    // A variable-bitrate HRD (E.2.2: cbr_flag 0) states a peak; the average lies well below it.
    const SPL_H264::H264HdrSeqParSet& sps = m_Descriptor.m_SPS;
    if (sps.HasNalHrd() && sps.m_NalHrd.cbr_flag[0] == 0)
        header /= 2;
    // Placed after the halving, so that the estimate, already an average from frame sizes, is not
    // halved too.
    if (header == 0)
        header = m_dwBitrateEstimate;
    if (header >= MAX_HEADER_BITRATE)
    {
        header = m_dwBitrateEstimate != 0 ? m_dwBitrateEstimate : FALLBACK_BITRATE;
        // Besides keeping the value, this makes m_dwBitrate non-zero and so selects the narrower
        // tolerance below; it has to stay ahead of that choice.
        m_dwBitrate = header;
    }
    // With a header bitrate of 4000000 and time stamps giving 12000000 the deviation is 2.0:
    // refused under 1.75, accepted under 3.5.
    const double tolerance = m_dwBitrate != 0 ? TOLERANCE_WITH_BITRATE : TOLERANCE_WITHOUT_BITRATE;
    const double h = static_cast<double>(header);
    const double p = PtsRate(false);
    const double dev = Dev(h, p);
    SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamH264::CalculateBitrate rtPtsDelta %s, dblDeltaPts %f, dwBitrateForUse %d",
            CDisp(PtsSpan()).Text(), p, header);

    bool written = false;
    if (dwInitMode == E_INIT_MODE_SIMPLE)
    {
        if (dev > 0 && dev < SIMPLE_TOLERANCE && m_bTimeJump == 0)
        {
            written = WriteResult(p, PtsDuration());
            SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamH264::CalculateBitrate case 1 %f", p);
        }
        else
            written = WriteResult(h, DurationAt(llLength, h));
    }
    else if (m_pRoot->m_dwType != E_STREAM_TYPE_H264_VIDEO && m_bTimeJump == 0 && dev > 0 && dev < tolerance)
    {
        written = WriteResult(p, PtsDuration());
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamH264::CalculateBitrate case 2 %f", p);
    }
    else
    {
        // An input whose own type is H.264 ends here whatever its time stamps give, as do a time
        // jump and a deviation outside the tolerance.
        FlagPtsUnreliable();
        written = WriteResult(h, DurationAt(llLength, h));
    }
    if (written)
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamH264::CalculateBitrate case 3 %f", m_pRoot->m_dDuration);
}
} // namespace DMX
