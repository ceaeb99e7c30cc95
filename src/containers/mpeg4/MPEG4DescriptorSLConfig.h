// SLConfigDescriptor (ISO/IEC 14496-1 7.3.2.3): how the SL packet headers of one elementary stream are built.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"
#include "streamlib/BitstreamWriter.h"

namespace SPL_MPEG4
{
class MPEG4DescriptorSLConfig : public SPL::BaseHeaderSimple, private MPEG4DescriptorParser
{
    friend class MPEG4DescriptorParser;

public:
    // The widest field each length may describe: the members that hold the fields.
    static constexpr BYTE kMaxTimeStampLength = 64;
    static constexpr BYTE kMaxOCRLength = 64;
    static constexpr BYTE kMaxAULength = 32;
    static constexpr BYTE kMaxInstantBitrateLength = 32;
    static constexpr BYTE kMaxSeqNumLength = 16;

    MPEG4DescriptorSLConfig() { Reset(); }
    ~MPEG4DescriptorSLConfig() override = default;

    // Predefined 2 (ISO/IEC 14496-1 7.3.2.3.2): time stamps of 32 bits at 1000 ticks per second, nothing else.
    void Reset() override;

    // false for a length wider than its member: such a configuration is not valid.
    bool Read(const BYTE* data, INT32 length, UINT32* consumed);
    bool Write(SPL::BitstreamWriter& bw) const;

    // Whether every length fits the member that holds its field.
    bool HasFittingLengths() const;
    // The fields of predefined 1 (no time stamps) or 2 (time stamps); other values change nothing.
    void SetPredefined(BYTE value);

    BYTE predefined = 2;
    BYTE useAccessUnitStartFlag = 0;
    BYTE useAccessUnitEndFlag = 0;
    BYTE useRandomAccessPointFlag = 0;
    BYTE hasRandomAccessUnitsOnlyFlag = 0;
    BYTE usePaddingFlag = 0;
    BYTE useTimeStampsFlag = 1;
    BYTE useIdleFlag = 0;
    BYTE durationFlag = 0;
    UINT32 timeStampResolution = 1000;
    UINT32 OCRResolution = 0;
    BYTE timeStampLength = 32;
    BYTE OCRLength = 0;
    BYTE AU_Length = 0;
    BYTE instantBitrateLength = 0;
    BYTE degradationPriorityLength = 0;
    BYTE AU_seqNumLength = 0;
    BYTE packetSeqNumLength = 0;
    UINT32 timeScale = 0;
    WORD accessUnitDuration = 0;
    WORD compositionUnitDuration = 0;
    UINT64 startDecodingTimeStamp = 0;
    UINT64 startCompositionTimeStamp = 0;
};
} // namespace SPL_MPEG4
