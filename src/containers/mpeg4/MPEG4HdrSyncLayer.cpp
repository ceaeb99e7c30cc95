/*
 * Reads and writes the header ahead of each SL packet's payload, a bit sequence with no layout of
 * its own: the SLConfigDescriptor passed to each call decides which fields exist and how wide they
 * are. Read and Write walk the same fields in the same order, so a change to one needs the same
 * change in the other. Read clears the object, fills it and marks it valid only at the end;
 * GetCompositionTime depends on that mark. A header must be read, written and timed with the same
 * configuration.
 */
#include "containers/mpeg4/MPEG4HdrSyncLayer.h"

#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "platform/MulDiv.h"
#include "streamlib/BitstreamReader.h"

namespace SPL_MPEG4
{
// Both Read overloads call this first, so a field that the bits do not carry reads as 0 and not as
// the previous packet's value.
void MPEG4HdrSyncLayer::Reset()
{
    BaseHeaderSimple::Reset();
    accessUnitStartFlag = accessUnitEndFlag = OCRflag = idleFlag = paddingFlag = paddingBits = 0;
    packetSequenceNumber = 0;
    DegPrioflag = 0;
    degradationPriority = 0;
    objectClockReference = 0;
    randomAccessPointFlag = 0;
    AU_sequenceNumber = 0;
    decodingTimeStampFlag = compositionTimeStampFlag = instantBitrateFlag = 0;
    decodingTimeStamp = compositionTimeStamp = 0;
    accessUnitLength = instantBitrate = 0;
    m_dwHeaderLength = 0;
}

bool MPEG4HdrSyncLayer::Read(const BYTE*, UINT32)
{
    // Clearing here keeps the previous packet's header from surviving a failed call.
    Reset();
    return false;
}

bool MPEG4HdrSyncLayer::Read(const BYTE* data, UINT32 size, const MPEG4DescriptorSLConfig& sl)
{
    Reset();
    // Null with size 0 goes on and succeeds only when the configuration builds a header of no
    // bits.
    if (data == nullptr && size != 0)
        return false;
    if (!sl.HasFittingLengths())
        return false;
    SPL::BitstreamReader br;
    // The reader takes a signed length; the cap keeps a larger size from turning negative in the
    // cast.
    br.Init(data, static_cast<INT32>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size));
    const INT32 bitsAtStart = br.GetBitsLeft();
    if (sl.useAccessUnitStartFlag)
        accessUnitStartFlag = static_cast<BYTE>(br.ReadBit());
    if (sl.useAccessUnitEndFlag)
        accessUnitEndFlag = static_cast<BYTE>(br.ReadBit());
    if (sl.OCRLength > 0)
        OCRflag = static_cast<BYTE>(br.ReadBit());
    if (sl.useIdleFlag)
        idleFlag = static_cast<BYTE>(br.ReadBit());
    if (sl.usePaddingFlag)
        paddingFlag = static_cast<BYTE>(br.ReadBit());
    if (paddingFlag)
        paddingBits = static_cast<BYTE>(br.ReadBits(3));
    // An idle packet, or a padding one whose paddingBits is 0, ends its header here and the
    // remaining fields stay 0. With padding as the only flag configured, that header is 1 + 3 = 4
    // bits long and takes one byte.
    if (!idleFlag && (!paddingFlag || paddingBits != 0))
    {
        packetSequenceNumber = static_cast<WORD>(br.ReadBits(sl.packetSeqNumLength));
        if (sl.degradationPriorityLength > 0)
        {
            DegPrioflag = static_cast<BYTE>(br.ReadBit());
            if (DegPrioflag)
                degradationPriority = static_cast<WORD>(br.ReadBits(sl.degradationPriorityLength));
        }
        if (OCRflag)
            objectClockReference = MPEG4DescriptorParser::ReadLong(br, sl.OCRLength);
        if (accessUnitStartFlag)
        {
            if (sl.useRandomAccessPointFlag)
                randomAccessPointFlag = static_cast<BYTE>(br.ReadBit());
            AU_sequenceNumber = static_cast<WORD>(br.ReadBits(sl.AU_seqNumLength));
            if (sl.useTimeStampsFlag)
            {
                decodingTimeStampFlag = static_cast<BYTE>(br.ReadBit());
                compositionTimeStampFlag = static_cast<BYTE>(br.ReadBit());
            }
            if (sl.instantBitrateLength > 0)
                instantBitrateFlag = static_cast<BYTE>(br.ReadBit());
            // The values follow only after all three presence flags, so the flags cannot be read
            // together with their values.
            if (decodingTimeStampFlag)
                decodingTimeStamp = MPEG4DescriptorParser::ReadLong(br, sl.timeStampLength);
            if (compositionTimeStampFlag)
                compositionTimeStamp = MPEG4DescriptorParser::ReadLong(br, sl.timeStampLength);
            accessUnitLength = br.ReadBits(sl.AU_Length);
            if (instantBitrateFlag)
                instantBitrate = br.ReadBits(sl.instantBitrateLength);
        }
    }
    const INT32 bitsRead = bitsAtStart - br.GetBitsLeft();
    // A header that runs past the packet would leave a payload of negative length.
    if (br.GetBitsLeft() < 0)
        return false;
    // Rounded up to whole bytes, since the payload starts on a byte: 13 bits give (13 + 7) / 8 =
    // 2. After a failed read the length stays 0.
    m_dwHeaderLength = static_cast<UINT32>((bitsRead + 7) / 8);
    m_bValid = 1;
    return true;
}

// Leaves m_dwHeaderLength alone, so GetHeaderSize still tells the size of the last header read.
bool MPEG4HdrSyncLayer::Write(SPL::BitstreamWriter& bw, const MPEG4DescriptorSLConfig& sl) const
{
    if (!sl.HasFittingLengths())
        return false;
    UINT32 bits = 0;
    // Counts the bits of this header alone, for the alignment at the end.
    auto put = [&bw, &bits](UINT64 value, BYTE count)
    {
        bw.WriteBits(value, count);
        bits += count;
    };
    // A flag the configuration does not carry is written as the reader infers it: 0.
    const BYTE start = sl.useAccessUnitStartFlag ? accessUnitStartFlag : 0;
    const BYTE ocr = sl.OCRLength > 0 ? OCRflag : 0;
    const BYTE idle = sl.useIdleFlag ? idleFlag : 0;
    const BYTE padding = sl.usePaddingFlag ? paddingFlag : 0;
    if (sl.useAccessUnitStartFlag)
        put(start, 1);
    if (sl.useAccessUnitEndFlag)
        put(accessUnitEndFlag, 1);
    if (sl.OCRLength > 0)
        put(ocr, 1);
    if (sl.useIdleFlag)
        put(idle, 1);
    if (sl.usePaddingFlag)
        put(padding, 1);
    if (padding)
        put(paddingBits, 3);
    // Tests the local copies, not the members: a flag set in the object but absent from the
    // configuration must not drop fields the reader will expect.
    if (!idle && (!padding || paddingBits != 0))
    {
        put(packetSequenceNumber, sl.packetSeqNumLength);
        if (sl.degradationPriorityLength > 0)
        {
            put(DegPrioflag, 1);
            if (DegPrioflag)
                put(degradationPriority, sl.degradationPriorityLength);
        }
        if (ocr)
            put(objectClockReference, sl.OCRLength);
        if (start)
        {
            if (sl.useRandomAccessPointFlag)
                put(randomAccessPointFlag, 1);
            put(AU_sequenceNumber, sl.AU_seqNumLength);
            // Without useTimeStampsFlag neither the flag bits nor the stamps are written, whatever
            // the members hold.
            const BYTE dts = sl.useTimeStampsFlag ? decodingTimeStampFlag : 0;
            const BYTE cts = sl.useTimeStampsFlag ? compositionTimeStampFlag : 0;
            if (sl.useTimeStampsFlag)
            {
                put(dts, 1);
                put(cts, 1);
            }
            const BYTE rate = sl.instantBitrateLength > 0 ? instantBitrateFlag : 0;
            if (sl.instantBitrateLength > 0)
                put(rate, 1);
            if (dts)
                put(decodingTimeStamp, sl.timeStampLength);
            if (cts)
                put(compositionTimeStamp, sl.timeStampLength);
            put(accessUnitLength, sl.AU_Length);
            if (rate)
                put(instantBitrate, sl.instantBitrateLength);
        }
    }
    // The payload starts on the next byte; the bits up to it are 0.
    put(0, static_cast<BYTE>((8 - bits % 8) % 8));
    // Overflow is checked once for all fields, so false can come after part of the header was
    // written.
    return !bw.HasOverflowed();
}

LONGLONG MPEG4HdrSyncLayer::GetCompositionTime(const MPEG4DescriptorSLConfig& sl) const
{
    // For example, a stamp of 1500 at resolution 1000 gives 1500 * 10000000 / 1000 = 15000000,
    // which is 1.5 seconds.
    if (!m_bValid || !compositionTimeStampFlag || sl.timeStampResolution == 0)
        return TIME_NOT_SET;
    // ISO/IEC 14496-1 7.3.2.4: the stamp counts ticks of timeStampResolution per second, not of 90 kHz.
    return llMulDiv(static_cast<LONGLONG>(compositionTimeStamp), 10000000, sl.timeStampResolution, 0);
}
} // namespace SPL_MPEG4
