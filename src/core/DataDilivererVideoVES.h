// The first-sample deliverer of MPEG-1/2 video: the sequence header found at detection goes ahead of the first
// GOP or picture of the first delivery, unless that delivery holds a sequence header itself.
#pragma once

#include "core/DataDilivererVideo.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

namespace DMX
{
class DataDilivererVideoVES : public DataDilivererVideo
{
public:
    // Keeps a copy of the detector; its configuration bytes are the stored sequence header.
    explicit DataDilivererVideoVES(const SPL_VES::VESStreamDetector& detector);

    HRESULT Deliver(IDemuxerPinOutput* pOutput, const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo) override;
    // A unit starting 00 00 01 B3 anywhere in the data.
    bool HasSequenceHeader(const BYTE* pData, UINT32 dwLength) override;

private:
    SPL_VES::VESStreamDetector m_Detector;
};
} // namespace DMX
