/*
 * Reads and writes an ObjectDescriptor: two bytes of fixed fields, then the ES_Descriptors. Read
 * gathers those through Parse and OnES in the order they occur, and Write puts them out in the
 * same order. UpdateESDescriptor changes the list by ES_ID, while OnES appends without looking for
 * a duplicate.
 */
#include "containers/mpeg4/MPEG4DescriptorOD.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_MPEG4
{
void MPEG4DescriptorOD::Reset()
{
    BaseHeaderSimple::Reset();
    ObjectDescriptorID = 0;
    URL_Flag = 0;
    m_ESDescriptors.clear();
}

bool MPEG4DescriptorOD::Read(const BYTE* data, INT32 length, UINT32* consumed)
{
    Reset();
    *consumed = 0;
    INT32 header = 0;
    INT32 body = 0;
    // ObjectDescriptorID, URL_Flag and 5 reserved bits.
    if (!ReadHeader(data, length, kObjectDescrTag, &header, &body) || body < 2)
        return false;
    SPL::BitstreamReader br;
    br.Init(data + header, 2);
    ObjectDescriptorID = static_cast<WORD>(br.ReadBits(10));
    URL_Flag = static_cast<BYTE>(br.ReadBit());
    m_bValid = 1;
    // A body of exactly 2 bytes is valid and leaves the list empty.
    Parse(data + header + 2, body - 2);
    *consumed = static_cast<UINT32>(header + body);
    return true;
}

bool MPEG4DescriptorOD::Write(SPL::BitstreamWriter& bw) const
{
    std::vector<BYTE> body;
    const bool fits = WriteBody(&body,
                                [this](SPL::BitstreamWriter& w)
                                {
                                    w.WriteBits(ObjectDescriptorID, 10);
                                    w.WriteBits(URL_Flag, 1);
                                    w.WriteBits(0x1F, 5);
                                    for (const MPEG4DescriptorES& es : m_ESDescriptors)
                                        if (!es.Write(w))
                                            return false;
                                    return true;
                                });
    if (!fits)
        return false;
    WriteDescriptor(bw, kObjectDescrTag, body);
    return !bw.HasOverflowed();
}

// The result points into m_ESDescriptors, so it must not be kept across a change of the list; null
// when no ES_ID matches.
const MPEG4DescriptorES* MPEG4DescriptorOD::FindESDescriptor(WORD ES_ID) const
{
    for (const MPEG4DescriptorES& es : m_ESDescriptors)
        if (es.ES_ID == ES_ID)
            return &es;
    return nullptr;
}

// Only the first entry with the ES_ID is replaced, the same one FindESDescriptor returns, and it
// keeps its place in the list.
void MPEG4DescriptorOD::UpdateESDescriptor(const MPEG4DescriptorES& es)
{
    for (MPEG4DescriptorES& stored : m_ESDescriptors)
        if (stored.ES_ID == es.ES_ID)
        {
            stored = es;
            return;
        }
    m_ESDescriptors.push_back(es);
}
} // namespace SPL_MPEG4
