// The registry record of a stream delivered as its PES payload without an elementary-stream parser of the core:
// LPCM, DTS, subpictures, subtitles, teletext, presentation graphics and splice information. Its samples go
// straight to the output.
#pragma once

#include "core/SRStream.h"
#include "index/IDXStreamAudio.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX
{
class SRStreamPES : public SRStream
{
public:
    // Bits per second assumed for such a stream.
    static constexpr UINT32 DEFAULT_BITRATE = 64000;

    SRStreamPES(SRRoot* pRoot, const SPL::StreamKey& key);

    bool IsVideo() const override { return false; }
    // The time stamps' rate when it lies within the narrow tolerance of the header bitrate (the wide one in the
    // simple init mode), else the header bitrate; never flagged.
    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    NAV::NavAnalyzeBase* GetNavAnalyze() override { return &m_NavAnalyze; }
    NAV::NavScanerBase* GetNavScaner() override { return &m_NavScaner; }
    NAV::NavScanerCalculator* GetSeekCalculator() override { return &m_SeekCalculator; }
    IDX::IDXStreamBase* GetIDXStream() override { return &m_IDXStream; }

private:
    NAV::NavAnalyzePES m_NavAnalyze;
    NAV::NavScanerPES m_NavScaner;
    IDX::IDXStreamAudio m_IDXStream;
    NAV::NavScanerCalculatorPES m_SeekCalculator;
};
} // namespace DMX
