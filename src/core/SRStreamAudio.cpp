#include "core/SRStreamAudio.h"

#include "core/SRRoot.h"

namespace DMX
{
namespace
{
UINT32 TypeOfKind(UINT32 dwKind)
{
    switch (dwKind)
    {
    case SRStreamAudio::KIND_MPEG_AUDIO:
        return E_STREAM_TYPE_MPEG2_AUDIO;
    case SRStreamAudio::KIND_AC3:
        return E_STREAM_TYPE_AC3;
    default:
        return E_STREAM_TYPE_AAC;
    }
}
} // namespace

SRStreamAudio::SRStreamAudio(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwKind, UINT32 dwBitrate)
    : SRStream(pRoot, key, TypeOfKind(dwKind)), m_dwKind(dwKind), m_NavAnalyze(key, &m_Collection, this),
      m_NavScaner(key, &m_Collection), m_IDXStream(key), m_CalculatorAudio(this, &m_Collection),
      m_CalculatorPES(this, &m_Collection)
{
    m_dwBitrate = dwBitrate;
}

void SRStreamAudio::CalculateBitrate(LONGLONG llLength, UINT32)
{
    constexpr double TOLERANCE = 1.75;
    const double h = HeaderOrEstimate();
    const double p = PtsRate(false);
    const double dev = Dev(h, p);
    if (dev > 0 && dev < TOLERANCE)
        WriteResult(p, PtsDuration());
    else
    {
        FlagPtsUnreliable();
        WriteResult(h, DurationAt(llLength, h));
    }
}

NAV::NavScanerCalculator* SRStreamAudio::GetSeekCalculator()
{
    if (m_pRoot != nullptr && m_pRoot->m_bContainer != 0)
        return &m_CalculatorPES;
    return &m_CalculatorAudio;
}
} // namespace DMX
