/*
 * Reads and writes one ES_Descriptor: a few fixed fields whose number depends on flags, then
 * nested descriptors. Read checks tag and size with ReadHeader, takes the fixed fields bit by bit
 * and leaves the rest of the body to Parse, which answers through OnSLConfig and OnDecoderConfig.
 * Write builds the body in a scratch buffer first, because the size goes out ahead of it.
 */
#include "containers/mpeg4/MPEG4DescriptorES.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_MPEG4
{
// m_nLevel must stay as it is: ReadAs sets it just before Read, which starts with this reset, and
// Parse needs it to stop at kMaxLevel.
void MPEG4DescriptorES::Reset()
{
    BaseHeaderSimple::Reset();
    ES_ID = 0;
    streamDependenceFlag = URL_Flag = OCRstreamFlag = streamPriority = 0;
    OCR_ES_Id = 0;
    m_SLConfig.Reset();
    m_DecoderConfig.Reset();
}

bool MPEG4DescriptorES::Read(const BYTE* data, INT32 length, UINT32* consumed)
{
    Reset();
    *consumed = 0;
    INT32 header = 0;
    INT32 body = 0;
    if (!ReadHeader(data, length, kESDescrTag, &header, &body) || body < 3)
        return false;
    const BYTE* p = data + header;
    SPL::BitstreamReader br;
    br.Init(p, body);
    ES_ID = static_cast<WORD>(br.ReadBits(16));
    streamDependenceFlag = static_cast<BYTE>(br.ReadBit());
    URL_Flag = static_cast<BYTE>(br.ReadBit());
    OCRstreamFlag = static_cast<BYTE>(br.ReadBit());
    streamPriority = static_cast<BYTE>(br.ReadBits(5));
    INT32 fixed = 3;
    if (streamDependenceFlag != 0)
    {
        br.SkipBits(16); // dependsOn_ES_ID
        fixed += 2;
    }
    if (OCRstreamFlag != 0)
    {
        OCR_ES_Id = static_cast<WORD>(br.ReadBits(16));
        fixed += 2;
    }
    // The flags make fixed 3, 5 or 7. A 4-byte body with streamDependenceFlag set needs 5 and is
    // refused, though ES_ID and the flags are already stored by then; m_bValid is what tells.
    if (body < fixed)
        return false;
    m_bValid = 1;
    Parse(p + fixed, body - fixed);
    *consumed = static_cast<UINT32>(header + body);
    return true;
}

bool MPEG4DescriptorES::Write(SPL::BitstreamWriter& bw) const
{
    std::vector<BYTE> body;
    const bool fits = WriteBody(&body,
                                [this](SPL::BitstreamWriter& w)
                                {
                                    w.WriteBits(ES_ID, 16);
                                    w.WriteBits(streamDependenceFlag, 1);
                                    w.WriteBits(URL_Flag, 1);
                                    w.WriteBits(OCRstreamFlag, 1);
                                    w.WriteBits(streamPriority, 5);
                                    // The stream it depends on is not kept; it is written as 0.
                                    if (streamDependenceFlag != 0)
                                        w.WriteBits(0, 16);
                                    if (OCRstreamFlag != 0)
                                        w.WriteBits(OCR_ES_Id, 16);
                                    if (m_DecoderConfig.IsValid() && !m_DecoderConfig.Write(w))
                                        return false;
                                    return !m_SLConfig.IsValid() || m_SLConfig.Write(w);
                                });
    if (!fits)
        return false;
    WriteDescriptor(bw, kESDescrTag, body);
    return !bw.HasOverflowed();
}
} // namespace SPL_MPEG4
