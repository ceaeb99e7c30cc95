/*
 * Reads, presets and writes the SLConfigDescriptor, which says how SL packet headers are laid out.
 * The predefined byte decides the form: 0 spells out every field, while other values stand for a
 * preset filled in by SetPredefined. Two optional parts follow in either form, steered by
 * durationFlag and useTimeStampsFlag, so these flags must be settled before the parts are read or
 * written. HasFittingLengths guards both directions against field widths the members cannot hold.
 */
#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_MPEG4
{
// SetPredefined fills in the flags, resolutions and lengths but not the durations and start time
// stamps, which are therefore cleared here. A fresh record describes preset 2.
void MPEG4DescriptorSLConfig::Reset()
{
    BaseHeaderSimple::Reset();
    timeScale = 0;
    accessUnitDuration = compositionUnitDuration = 0;
    startDecodingTimeStamp = startCompositionTimeStamp = 0;
    SetPredefined(2);
}

// Any value but 1 and 2 leaves the whole record unchanged. The two presets differ only in
// useTimeStampsFlag, which is 0 for preset 1.
void MPEG4DescriptorSLConfig::SetPredefined(BYTE value)
{
    if (value != 1 && value != 2)
        return;
    predefined = value;
    useAccessUnitStartFlag = useAccessUnitEndFlag = useRandomAccessPointFlag = 0;
    hasRandomAccessUnitsOnlyFlag = usePaddingFlag = useIdleFlag = durationFlag = 0;
    useTimeStampsFlag = value == 2 ? 1 : 0;
    timeStampResolution = 1000;
    OCRResolution = 0;
    timeStampLength = 32;
    OCRLength = AU_Length = instantBitrateLength = degradationPriorityLength = 0;
    AU_seqNumLength = packetSeqNumLength = 0;
}

// degradationPriorityLength is not compared; Read takes it from 4 bits, so it is at most 15 there.
bool MPEG4DescriptorSLConfig::HasFittingLengths() const
{
    return timeStampLength <= kMaxTimeStampLength && OCRLength <= kMaxOCRLength && AU_Length <= kMaxAULength &&
           instantBitrateLength <= kMaxInstantBitrateLength && AU_seqNumLength <= kMaxSeqNumLength &&
           packetSeqNumLength <= kMaxSeqNumLength;
}

bool MPEG4DescriptorSLConfig::Read(const BYTE* data, INT32 length, UINT32* consumed)
{
    Reset();
    *consumed = 0;
    INT32 header = 0;
    INT32 body = 0;
    if (!ReadHeader(data, length, kSLConfigDescrTag, &header, &body) || body < 1)
        return false;
    SPL::BitstreamReader br;
    br.Init(data + header, body);
    const BYTE value = static_cast<BYTE>(br.ReadBits(8));
    // Stored before the branch because SetPredefined ignores values it does not know: a 5 is kept
    // as 5, with the other fields still at the preset 2 that Reset gave them.
    predefined = value;
    if (value == 0)
    {
        useAccessUnitStartFlag = static_cast<BYTE>(br.ReadBit());
        useAccessUnitEndFlag = static_cast<BYTE>(br.ReadBit());
        useRandomAccessPointFlag = static_cast<BYTE>(br.ReadBit());
        hasRandomAccessUnitsOnlyFlag = static_cast<BYTE>(br.ReadBit());
        usePaddingFlag = static_cast<BYTE>(br.ReadBit());
        useTimeStampsFlag = static_cast<BYTE>(br.ReadBit());
        useIdleFlag = static_cast<BYTE>(br.ReadBit());
        durationFlag = static_cast<BYTE>(br.ReadBit());
        timeStampResolution = br.ReadBits(32);
        OCRResolution = br.ReadBits(32);
        timeStampLength = static_cast<BYTE>(br.ReadBits(8));
        OCRLength = static_cast<BYTE>(br.ReadBits(8));
        AU_Length = static_cast<BYTE>(br.ReadBits(8));
        instantBitrateLength = static_cast<BYTE>(br.ReadBits(8));
        degradationPriorityLength = static_cast<BYTE>(br.ReadBits(4));
        AU_seqNumLength = static_cast<BYTE>(br.ReadBits(5));
        packetSeqNumLength = static_cast<BYTE>(br.ReadBits(5));
        br.SkipBits(2);
    }
    else
        SetPredefined(value);
    // A field wider than its member would be cut, and every SL header read with it misplaced.
    if (!HasFittingLengths())
        return false;
    if (durationFlag != 0)
    {
        timeScale = br.ReadBits(32);
        accessUnitDuration = static_cast<WORD>(br.ReadBits(16));
        compositionUnitDuration = static_cast<WORD>(br.ReadBits(16));
    }
    // Preset 1 comes through here as well, with a timeStampLength of 32, so its body needs 1 + 4 +
    // 4 = 9 bytes.
    if (useTimeStampsFlag == 0)
    {
        startDecodingTimeStamp = ReadLong(br, timeStampLength);
        startCompositionTimeStamp = ReadLong(br, timeStampLength);
    }
    // The reads above are not checked one by one; this single test catches a body too short for
    // them. A 1-byte body naming preset 1 ends 64 bits short and is refused, with *consumed still
    // 0, so a surrounding Parse passes over it by its size.
    if (br.GetBitsLeft() < 0)
        return false;
    *consumed = static_cast<UINT32>(header + body);
    m_bValid = 1;
    return true;
}

bool MPEG4DescriptorSLConfig::Write(SPL::BitstreamWriter& bw) const
{
    if (!HasFittingLengths())
        return false;
    std::vector<BYTE> body;
    // The lambda has no failure of its own, and the body is at most 24 bytes plus two time stamps,
    // far below the 4096 bytes of the first try, so the result is not looked at.
    WriteBody(&body,
              [this](SPL::BitstreamWriter& w)
              {
                  w.WriteBits(predefined, 8);
                  // The individual fields go out only for predefined 0. A field changed by hand on
                  // top of a preset is lost to the reader unless predefined is set to 0 too.
                  if (predefined == 0)
                  {
                      for (BYTE flag :
                           {useAccessUnitStartFlag, useAccessUnitEndFlag, useRandomAccessPointFlag,
                            hasRandomAccessUnitsOnlyFlag, usePaddingFlag, useTimeStampsFlag, useIdleFlag, durationFlag})
                          w.WriteBits(flag, 1);
                      w.WriteBits(timeStampResolution, 32);
                      w.WriteBits(OCRResolution, 32);
                      w.WriteBits(timeStampLength, 8);
                      w.WriteBits(OCRLength, 8);
                      w.WriteBits(AU_Length, 8);
                      w.WriteBits(instantBitrateLength, 8);
                      w.WriteBits(degradationPriorityLength, 4);
                      w.WriteBits(AU_seqNumLength, 5);
                      w.WriteBits(packetSeqNumLength, 5);
                      // The two bits that Read skips, written as ones; they bring the spelled-out
                      // form to 128 bits, or 16 bytes.
                      w.WriteBits(3, 2);
                  }
                  // Both optional parts must keep the order and widths that Read uses, since
                  // nothing in the bytes marks where they begin.
                  if (durationFlag != 0)
                  {
                      w.WriteBits(timeScale, 32);
                      w.WriteBits(accessUnitDuration, 16);
                      w.WriteBits(compositionUnitDuration, 16);
                  }
                  if (useTimeStampsFlag == 0)
                  {
                      w.WriteBits(startDecodingTimeStamp, timeStampLength);
                      w.WriteBits(startCompositionTimeStamp, timeStampLength);
                  }
                  return true;
              });
    WriteDescriptor(bw, kSLConfigDescrTag, body);
    return !bw.HasOverflowed();
}
} // namespace SPL_MPEG4
