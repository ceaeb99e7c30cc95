/*
 * Reads and writes an MPEG-2 descriptor that wraps two label bytes and an InitialObjectDescriptor,
 * so two size forms meet here: a plain length byte outside, the expandable size inside. Read
 * checks the outer length, then the inner header, and Parse hands each ES_Descriptor that reads to
 * OnES, which appends it to m_ESDescriptors. Write works from the inside out, since each size must
 * be known before it is written.
 */
#include "containers/mpeg4/MPEG4DescriptorIOD.h"

#include "streamlib/BitstreamReader.h"

namespace SPL_MPEG4
{
namespace
{
// ObjectDescriptorID, the two flags, 4 reserved bits and the five profile and level indications.
constexpr INT32 kInitialFixedSize = 7;
// Scope_of_IOD_label and IOD_label.
constexpr INT32 kLabelsSize = 2;
} // namespace

void MPEG4DescriptorIOD::Reset()
{
    BaseHeaderSimple::Reset();
    Scope_of_IOD_label = IOD_label = 0;
    ObjectDescriptorID = 0;
    URL_Flag = includeInlineProfileLevelFlag = 0;
    ODProfileLevelIndication = sceneProfileLevelIndication = audioProfileLevelIndication = 0;
    visualProfileLevelIndication = graphicsProfileLevelIndication = 0;
    m_ESDescriptors.clear();
}

bool MPEG4DescriptorIOD::Read(const BYTE* data, INT32 length, UINT32* consumed)
{
    Reset();
    *consumed = 0;
    if (data == nullptr || length < 2 || data[0] != kIODDescriptorTag)
        return false;
    const INT32 descriptorLength = data[1];
    // The length byte counts neither the tag nor itself: with 20 bytes given, 18 is the largest
    // length accepted.
    if (descriptorLength > length - 2 || descriptorLength < kLabelsSize)
        return false;
    Scope_of_IOD_label = data[2];
    IOD_label = data[3];
    const BYTE* iod = data + 2 + kLabelsSize;
    INT32 header = 0;
    INT32 body = 0;
    if (!ReadHeader(iod, descriptorLength - kLabelsSize, kInitialObjectDescrTag, &header, &body) ||
        body < kInitialFixedSize)
        return false;
    SPL::BitstreamReader br;
    br.Init(iod + header, kInitialFixedSize);
    ObjectDescriptorID = static_cast<WORD>(br.ReadBits(10));
    URL_Flag = static_cast<BYTE>(br.ReadBit());
    includeInlineProfileLevelFlag = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(4);
    ODProfileLevelIndication = static_cast<BYTE>(br.ReadBits(8));
    sceneProfileLevelIndication = static_cast<BYTE>(br.ReadBits(8));
    audioProfileLevelIndication = static_cast<BYTE>(br.ReadBits(8));
    visualProfileLevelIndication = static_cast<BYTE>(br.ReadBits(8));
    graphicsProfileLevelIndication = static_cast<BYTE>(br.ReadBits(8));
    // The record is valid from here on: a nested descriptor that does not read is passed over by
    // Parse and does not make Read fail.
    m_bValid = 1;
    // The walk ends with the inner body. Bytes between that end and the outer length are not
    // walked, yet *consumed counts them.
    Parse(iod + header + kInitialFixedSize, body - kInitialFixedSize);
    *consumed = static_cast<UINT32>(2 + descriptorLength);
    return true;
}

bool MPEG4DescriptorIOD::Write(SPL::BitstreamWriter& bw) const
{
    std::vector<BYTE> body;
    // The lambda may run several times: es.Write also answers false when w is full, and WriteBody
    // then starts over with a buffer four times as large, from 4096 bytes up to 4 MiB. It must
    // therefore change nothing but w.
    const bool fits = WriteBody(&body,
                                [this](SPL::BitstreamWriter& w)
                                {
                                    w.WriteBits(ObjectDescriptorID, 10);
                                    w.WriteBits(URL_Flag, 1);
                                    w.WriteBits(includeInlineProfileLevelFlag, 1);
                                    // The four bits that Read skips go out as ones.
                                    w.WriteBits(0x0F, 4);
                                    w.WriteBits(ODProfileLevelIndication, 8);
                                    w.WriteBits(sceneProfileLevelIndication, 8);
                                    w.WriteBits(audioProfileLevelIndication, 8);
                                    w.WriteBits(visualProfileLevelIndication, 8);
                                    w.WriteBits(graphicsProfileLevelIndication, 8);
                                    for (const MPEG4DescriptorES& es : m_ESDescriptors)
                                        if (!es.Write(w))
                                            return false;
                                    return true;
                                });
    if (!fits)
        return false;
    std::vector<BYTE> initial;
    WriteBody(&initial,
              [&body](SPL::BitstreamWriter& w)
              {
                  WriteDescriptor(w, kInitialObjectDescrTag, body);
                  return true;
              });
    // The MPEG-2 descriptor's length is one byte.
    if (initial.size() + kLabelsSize > 0xFF)
        return false;
    // Nothing has reached bw before this point, so the refusals above leave it untouched. With the
    // two labels counted in the length, initial holds at most 253 bytes here.
    bw.WriteBits(kIODDescriptorTag, 8);
    bw.WriteBits(initial.size() + kLabelsSize, 8);
    bw.WriteBits(Scope_of_IOD_label, 8);
    bw.WriteBits(IOD_label, 8);
    bw.WriteBytes(initial.data(), static_cast<INT32>(initial.size()));
    return !bw.HasOverflowed();
}

// The first match wins when an ES_ID occurs twice, and null means none. The pointer goes into
// m_ESDescriptors, so adding a descriptor, Reset or another Read can leave it dangling.
const MPEG4DescriptorES* MPEG4DescriptorIOD::FindESDescriptor(WORD ES_ID) const
{
    for (const MPEG4DescriptorES& es : m_ESDescriptors)
        if (es.ES_ID == ES_ID)
            return &es;
    return nullptr;
}
} // namespace SPL_MPEG4
