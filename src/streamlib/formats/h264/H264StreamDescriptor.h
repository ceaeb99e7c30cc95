// What detection finds of an H.264 stream: its parameter sets, a slice, whether it is coded in fields and which
// field comes first, and the parameter-set bytes as configuration.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSEI.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264HdrSlice.h"

namespace SPL_H264
{
class H264StreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    H264StreamDescriptor() = default;
    // Every field but the configuration position, which a copy has as null.
    H264StreamDescriptor(const H264StreamDescriptor& other);
    H264StreamDescriptor& operator=(const H264StreamDescriptor& other);

    SPL::BaseStreamDescriptor* Clone() const override { return new H264StreamDescriptor(*this); }

    // True once an SPS, its PPS and the slices after them show a picture change (two I slices in a row, or a
    // new picture-order value); with atEnd, one I slice at the end of the data is enough. With strict, a unit
    // after the parameter sets that is no NAL unit at all answers false. Never raises.
    bool Detect(const BYTE* data, UINT32 size, bool atEnd, bool strict);

    // From a decoder configuration (ISO/IEC 14496-15 AVCDecoderConfigurationRecord): one SPS and one PPS as NAL
    // units without start code, and lengthSizeMinusOne. When both read, the configuration bytes become each
    // set with a 16-bit big-endian length before it and the descriptor is detected; otherwise only the records
    // change.
    void SetFromDecoderConfig(const BYTE* sps, UINT32 spsSize, const BYTE* pps, UINT32 ppsSize,
                              BYTE lengthSizeMinusOne);

    // Into the bytes last given to Detect: the SPS it took, else 100 bytes before their end.
    const BYTE* GetConfigPosition() const { return m_pConfigPosition; }

    H264HdrSeqParSet m_SPS;
    H264HdrPictParSet m_PPS;
    H264HdrSlice m_Slice;
    BYTE m_bInterlaced = 0;
    BYTE m_bTopFieldFirst = 1;
    // Bytes of each NAL length prefix; 0 for a start-code stream.
    UINT32 m_dwNALLengthSize = 0;

private:
    bool DetectUnits(const BYTE* data, UINT32 size, bool atEnd, bool strict);
    // D.2.3, Table D-1: a picture-timing message's pic_struct tells field coding and the field order.
    void ApplyPicTiming(const H264HdrSEI& sei);

    const BYTE* m_pConfigPosition = nullptr;
};
} // namespace SPL_H264
