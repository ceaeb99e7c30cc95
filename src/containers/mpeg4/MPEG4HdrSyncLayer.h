// The SL packet header (ISO/IEC 14496-1 7.3.2.4), whose fields the stream's SLConfigDescriptor switches on and
// sizes.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4HdrSyncLayer : public SPL::BaseHeaderSimple
{
public:
    // The longest header a configuration whose lengths fit their fields builds: 8 flag bits, the packet
    // sequence number (16), degradation priority with its flag (16), OCR (64), the access unit's flags (4),
    // sequence number (16), DTS and CTS (64 each), AU length (32) and instant bitrate (32): 316 bits.
    static constexpr UINT32 MAX_HEADER_SIZE = 40;

    ~MPEG4HdrSyncLayer() override = default;

    void Reset() override;
    // Without a configuration there is no header to read.
    virtual bool Read(const BYTE* data, UINT32 size);
    // false when the header, as the configuration builds it, is longer than the data (an SL packet is never
    // shorter than its header), or when the configuration's lengths do not fit their fields.
    virtual bool Read(const BYTE* data, UINT32 size, const MPEG4DescriptorSLConfig& sl);
    virtual bool Write(SPL::BitstreamWriter& bw, const MPEG4DescriptorSLConfig& sl) const;

    // The composition time stamp in 100-ns units at the configuration's timeStampResolution; TIME_NOT_SET when
    // the header carries none or the resolution is 0.
    LONGLONG GetCompositionTime(const MPEG4DescriptorSLConfig& sl) const;
    // Bytes of header ahead of the SL packet's payload.
    UINT32 GetHeaderSize() const { return m_dwHeaderLength; }

    BYTE accessUnitStartFlag = 0;
    BYTE accessUnitEndFlag = 0;
    BYTE OCRflag = 0;
    BYTE idleFlag = 0;
    BYTE paddingFlag = 0;
    BYTE paddingBits = 0;
    WORD packetSequenceNumber = 0;
    BYTE DegPrioflag = 0;
    WORD degradationPriority = 0;
    UINT64 objectClockReference = 0;
    BYTE randomAccessPointFlag = 0;
    WORD AU_sequenceNumber = 0;
    BYTE decodingTimeStampFlag = 0;
    BYTE compositionTimeStampFlag = 0;
    BYTE instantBitrateFlag = 0;
    UINT64 decodingTimeStamp = 0;
    UINT64 compositionTimeStamp = 0;
    UINT32 accessUnitLength = 0;
    UINT32 instantBitrate = 0;

private:
    UINT32 m_dwHeaderLength = 0;
};
} // namespace SPL_MPEG4
