#include "streamlib/formats/dts/DTSStreamDescriptor.h"

#include "streamlib/formats/dts/DTSParser.h"

namespace SPL_DTS
{
namespace
{
bool IsOtherStream(const DTSHdr& a, const DTSHdr& b)
{
    return a.GetChannels() != b.GetChannels() || a.GetSamplingRate() != b.GetSamplingRate() || a.FTYPE != b.FTYPE;
}
} // namespace

DTSStreamDescriptor::DTSStreamDescriptor(const DTSStreamDescriptor& other)
    : BaseStreamDescriptor(other), m_Hdr(other.m_Hdr), m_dwDTSHD(other.m_dwDTSHD)
{
}

DTSStreamDescriptor& DTSStreamDescriptor::operator=(const DTSStreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_pFirstFrame = nullptr;
    m_dwCount = 0;
    m_Hdr = other.m_Hdr;
    m_dwDTSHD = other.m_dwDTSHD;
    return *this;
}

void DTSStreamDescriptor::Reset()
{
    m_pFirstFrame = nullptr;
    m_dwCount = 0;
}

bool DTSStreamDescriptor::Detect(const BYTE* data, UINT32 size, bool strict)
{
    // Each pass of the outer loop is a fresh search over [data, data + size). A frame of another stream makes
    // the next pass start at that frame, over the scanner's remaining count behind its sync (four bytes fewer than
    // from the frame on), as a fresh call on those bytes would. A loop, so that a long run of frames each unlike
    // the one before costs no stack.
    for (;;)
    {
        DTSParser parser;
        parser.SetData(data, size);
        DTSHdr current;
        const BYTE* frame;
        while ((frame = parser.FindNext()) != nullptr && !current.Read(frame, parser.GetUnitSize()))
        {
        }
        if (frame == nullptr)
            return false;
        if (!m_Hdr.IsValid())
            m_Hdr = current;
        if (m_pFirstFrame == nullptr)
            m_pFirstFrame = frame;

        const BYTE* end = data + size;
        DTSHdr next;
        // The frame that was read last; after a sync that did not read (lenient), the search goes on from there.
        const BYTE* from = frame;
        bool restart = false;
        while (!restart)
        {
            const UINT32 frameSize = static_cast<UINT32>(current.FSIZE) + 1;
            if (static_cast<UINT32>(end - from) < frameSize)
                return false;
            parser.Skip(static_cast<INT32>(frameSize));
            const BYTE* p = parser.FindNext();
            if (p == nullptr)
            {
                m_pFirstFrame = data; // more data is needed
                return false;
            }
            if (strict && p != from + frameSize)
            {
                m_dwCount = 0;
                return false;
            }
            if (!next.Read(p, parser.GetUnitSize()))
            {
                if (strict)
                {
                    m_dwCount = 0;
                    return false;
                }
                from = p;
                continue;
            }
            if (IsOtherStream(next, current))
            {
                m_dwCount = 0;
                data = p;
                size = parser.GetRemaining();
                restart = true;
                continue;
            }
            if (++m_dwCount >= kConfirmedFrames)
            {
                SetDetected(true);
                return true;
            }
            current = next;
            from = p;
        }
    }
}
} // namespace SPL_DTS
