// The registry record of an MPEG-1/2 video stream, with a copy of its detector (sequence header and extension,
// the first picture) and what the analysis finds of its GOP time codes.
#pragma once

#include "core/DataDilivererVideoVES.h"
#include "core/SRStreamVideo.h"
#include "index/IDXStreamVES.h"
#include "navigation/NavAnalyzeBase.h"
#include "navigation/NavScanerBase.h"
#include "navigation/NavScanerCalculator.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace DMX
{
class SRStreamVES : public SRStreamVideo<SPL_VES::VESStreamDetector, NAV::NavAnalyzeVES, NAV::NavScanerVES,
                                         IDX::IDXStreamVES, DataDilivererVideoVES, NAV::NavScanerCalculatorVideoMpeg>
{
public:
    SRStreamVES(SRRoot* pRoot, const SPL::StreamKey& key, const SPL_VES::VESStreamDetector& detector);

    void CalculateBitrate(LONGLONG llLength, UINT32 dwInitMode) override;
    UINT32 GetFrameDuration() const override { return m_dwFrameDuration; }

    const SPL_VES::VESStreamDetector& GetDetector() const { return m_Descriptor; }

    // 100-ns units: the sequence header's, DEFAULT_FRAME_DURATION when it tells none.
    UINT32 m_dwFrameDuration = DEFAULT_FRAME_DURATION;
    // The times of the first GOP time code and the end derived from the GOP time codes, written by the
    // analysis; TIME_NOT_SET: none.
    REFERENCE_TIME m_rtGopTimeFirst = TIME_NOT_SET;
    REFERENCE_TIME m_rtGopTimeLast = TIME_NOT_SET;
    // The analysis found the first GOP's time code.
    BYTE m_bGopTimeFirstFound = 0;
};
} // namespace DMX
