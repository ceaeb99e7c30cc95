// The registry record of an audio stream: MPEG audio, AC-3, AAC in ADTS or LATM, or AES3.
#pragma once

#include "core/DataDilivererAudioAAC.h"
#include "core/DataDilivererAudioAACLATM.h"
#include "core/DataDilivererAudioAC3.h"
#include "core/DataDilivererAudioAES.h"
#include "core/DataDilivererAudioAES3.h"
#include "core/SRStream.h"
#include "index/IDXStreamAudio.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class SRStreamAudio : public SRStream
{
public:
    // The kind of audio, which chooses the record's type code and its deliverer.
    enum EKind : UINT32
    {
        KIND_MPEG_AUDIO = 0,
        KIND_AC3 = 1,
        KIND_AAC = 2,
        KIND_AAC_LATM = 3,
        KIND_AES3 = 4,
    };

    // dwBitrate: bits per second, from the stream's frame header or the kind's fixed value.
    SRStreamAudio(SRRoot* pRoot, const SPL::StreamKey& key, UINT32 dwKind, UINT32 dwBitrate);

    bool IsVideo() const override { return false; }
    // The time stamps' rate when it lies within the narrow tolerance of the header bitrate, else the header
    // bitrate, and the time stamps are flagged.
    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    NAV::NavAnalyzeBase* GetNavAnalyze() override { return &m_NavAnalyze; }
    NAV::NavScanerBase* GetNavScaner() override { return &m_NavScaner; }
    // In a container the packets' time stamps lead to the landing frame; a bare file is sought by position.
    NAV::NavScanerCalculator* GetSeekCalculator() override;
    IDX::IDXStreamBase* GetIDXStream() override { return &m_IDXStream; }
    // The deliverer of the record's kind.
    DataDelivererBase* GetDeliverer() override;

    UINT32 GetKind() const { return m_dwKind; }

private:
    UINT32 m_dwKind;
    NAV::NavAnalyzeAudio m_NavAnalyze;
    NAV::NavScanerAudio m_NavScaner;
    IDX::IDXStreamAudio m_IDXStream;
    NAV::NavScanerCalculatorAudio m_CalculatorAudio;
    NAV::NavScanerCalculatorPES m_CalculatorPES;
    DataDilivererAudioAES m_DelivererAES;
    DataDilivererAudioAC3 m_DelivererAC3;
    DataDilivererAudioAAC m_DelivererAAC;
    DataDilivererAudioAACLATM m_DelivererAACLATM;
    DataDilivererAudioAES3 m_DelivererAES3;
};
} // namespace DMX
