/*
 * Ties an audio stream's kind to its type code and deliverer and settles its bitrate. The helpers
 * are members built with the record, so the pointers the getters hand out last as long as the
 * record does. The kind fixed at construction picks the deliverer, while the root's container flag
 * is read at each call to pick the seek calculator.
 */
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
    // AAC, LATM and AES3 share this code, so m_dwKind, not m_dwType, tells them apart.
    default:
        return E_STREAM_TYPE_AAC;
    }
}

// What the audio deliverers read of the settings: the media time's mode.
const DemuxerSettings* SettingsOf(const SRRoot* pRoot)
{
    return pRoot != nullptr ? pRoot->GetSettings() : nullptr;
}
} // namespace

SRStreamAudio::SRStreamAudio(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwKind, UINT32 dwBitrate)
    : SRStream(pRoot, key, TypeOfKind(dwKind)), m_dwKind(dwKind), m_NavAnalyze(key, &m_Collection, this),
      m_NavScaner(key, &m_Collection), m_IDXStream(key), m_CalculatorAudio(this, &m_Collection),
      m_CalculatorPES(this, &m_Collection), m_DelivererAES(SettingsOf(pRoot)), m_DelivererAC3(SettingsOf(pRoot)),
      m_DelivererAAC(SettingsOf(pRoot)), m_DelivererAACLATM(SettingsOf(pRoot))
{
    m_dwBitrate = dwBitrate;
}

void SRStreamAudio::CalculateBitrate(LONGLONG llLength, UINT32)
{
    constexpr double TOLERANCE = 1.75;
    const double h = HeaderOrEstimate();
    const double p = PtsRate(false);
    const double dev = Dev(h, p);
    // A tolerance of 1.75 admits rates within a factor of 2.75: a header bitrate of 192000 accepts
    // 500000 (deviation about 1.6) but refuses 600000 (2.125).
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

DataDelivererBase* SRStreamAudio::GetDeliverer()
{
    switch (m_dwKind)
    {
    case KIND_MPEG_AUDIO:
        return &m_DelivererAES;
    case KIND_AC3:
        return &m_DelivererAC3;
    case KIND_AAC:
        return &m_DelivererAAC;
    case KIND_AAC_LATM:
        return &m_DelivererAACLATM;
    case KIND_AES3:
        return &m_DelivererAES3;
    default:
        return nullptr;
    }
}
} // namespace DMX
