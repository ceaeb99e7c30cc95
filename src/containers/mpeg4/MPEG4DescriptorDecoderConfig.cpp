/*
 * Reads and writes the fixed fields of a decoder configuration and delegates the nested
 * configuration to m_DecoderSpecificInfo. Read has to parse the fixed part first, because the
 * object type and stream type found there tell the nested descriptor how to interpret its bytes.
 * Write collects the body in a vector and passes it on whole.
 */
#include "containers/mpeg4/MPEG4DescriptorDecoderConfig.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_MPEG4
{
void MPEG4DescriptorDecoderConfig::Reset()
{
    BaseHeaderSimple::Reset();
    objectTypeIndication = streamType = upStream = 0;
    bufferSizeDB = maxBitrate = avgBitrate = 0;
    m_DecoderSpecificInfo.Reset();
}

bool MPEG4DescriptorDecoderConfig::Read(const BYTE* data, INT32 length, UINT32* consumed)
{
    Reset();
    *consumed = 0;
    INT32 header = 0;
    INT32 body = 0;
    // A refused descriptor leaves the fields at their reset values and consumed at 0.
    if (!ReadHeader(data, length, kDecoderConfigDescrTag, &header, &body) || body < kFixedSize)
        return false;
    SPL::BitstreamReader br;
    br.Init(data + header, kFixedSize);
    // The reads below add up to 8 + 6 + 1 + 1 + 24 + 32 + 32 = 104 bits, exactly the 13 bytes of
    // kFixedSize.
    objectTypeIndication = static_cast<BYTE>(br.ReadBits(8));
    streamType = static_cast<BYTE>(br.ReadBits(6));
    upStream = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(1);
    bufferSizeDB = br.ReadBits(24);
    maxBitrate = br.ReadBits(32);
    avgBitrate = br.ReadBits(32);
    // A DecoderSpecificInfo needs its tag and size byte at least; profileLevelIndicationIndexDescriptors behind
    // it are not read.
    if (body - kFixedSize >= 2)
    {
        // The nested length is not needed: consumed spans the whole declared body, so the next
        // descriptor is found even when bytes here stay unread.
        UINT32 taken = 0;
        m_DecoderSpecificInfo.Read(data + header + kFixedSize, body - kFixedSize, &taken, objectTypeIndication,
                                   streamType);
    }
    *consumed = static_cast<UINT32>(header + body);
    m_bValid = 1;
    return true;
}

bool MPEG4DescriptorDecoderConfig::Write(SPL::BitstreamWriter& bw) const
{
    std::vector<BYTE> body;
    const bool fits = WriteBody(&body,
                                [this](SPL::BitstreamWriter& w)
                                {
                                    w.WriteBits(objectTypeIndication, 8);
                                    w.WriteBits(streamType, 6);
                                    w.WriteBits(upStream, 1);
                                    // The reserved bit that Read skips is written as 1.
                                    w.WriteBits(1, 1);
                                    w.WriteBits(bufferSizeDB, 24);
                                    w.WriteBits(maxBitrate, 32);
                                    w.WriteBits(avgBitrate, 32);
                                    return !m_DecoderSpecificInfo.IsValid() || m_DecoderSpecificInfo.Write(w);
                                });
    if (!fits)
        return false;
    WriteDescriptor(bw, kDecoderConfigDescrTag, body);
    return !bw.HasOverflowed();
}
} // namespace SPL_MPEG4
