/*
 * Settles the bitrate and duration of an HEVC stream: a known or header bitrate is compared with
 * the rate derived from the time stamps, and the chosen one goes to WriteResult with a matching
 * duration. The frame duration comes from the stored SPS.
 */
#include "core/SRStreamHEVC.h"

#include "core/DemuxerSettings.h"
#include "core/SRRoot.h"
#include "streamlib/Logging.h"

namespace DMX
{
SRStreamHEVC::SRStreamHEVC(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_HEVC::HEVCDescriptor& descriptor)
    : SRStreamVideo(pRoot, key, E_STREAM_TYPE_HEVC, descriptor)
{
    // Zero means not known yet and lets CalculateBitrate fall through to the estimate, then to the
    // root's header sum.
    m_dwBitrate = 0;
}

UINT32 SRStreamHEVC::GetFrameDuration() const
{
    return m_Descriptor.m_SPS.GetTimePerFrame();
}

void SRStreamHEVC::CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode)
{
    constexpr double TOLERANCE = 20.0;
    // No analysis has run while both are 0: the header sum stands in, as for H.264.
    UINT32 own = m_dwBitrate != 0 ? m_dwBitrate : m_dwBitrateEstimate;
    if (own == 0)
        own = m_pRoot->m_dwBitrateHeader;
    const double h = static_cast<double>(own);
    const double p = PtsRate(false);
    const double dev = Dev(h, p);
    bool written = false;
    // A dev of 0 or below, like one of 20 or more, keeps h.
    if (dev > 0 && dev < TOLERANCE)
    {
        written = WriteResult(p, PtsDuration());
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamHEVC::CalculateBitrate case 1 %f", p);
    }
    else
    {
        written = WriteResult(h, DurationAt(llLength, h));
        if (dwInitMode != E_INIT_MODE_SIMPLE)
            FlagPtsUnreliable();
    }
    if (written)
        SPL_LOG(Logging::CAT_TRACE, 1, L"SRStreamHEVC::CalculateBitrate case 3 %f", m_pRoot->m_dDuration);
}
} // namespace DMX
