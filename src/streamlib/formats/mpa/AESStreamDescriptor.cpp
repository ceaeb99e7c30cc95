#include "streamlib/formats/mpa/AESStreamDescriptor.h"

#include <cstring>

#include "streamlib/formats/mpa/AESParser.h"

namespace SPL_AES
{
AESStreamDescriptor::AESStreamDescriptor(const AESStreamDescriptor& other)
    : BaseStreamDescriptor(other), m_Hdr(other.m_Hdr)
{
}

AESStreamDescriptor& AESStreamDescriptor::operator=(const AESStreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_Hdr = other.m_Hdr;
    m_pFirstFrame = nullptr;
    return *this;
}

bool AESStreamDescriptor::Detect(const BYTE* data, UINT32 size, bool strict)
{
    // ID3v2 tags hold arbitrary bytes, false syncs among them; the frames behind the tag are found leniently.
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0)
        strict = false;

    // Each pass of the outer loop is a fresh search over [data, data + size). A frame of another stream makes
    // the next pass start at that frame, over the scanner's remaining count behind its sync (two bytes fewer than
    // from the frame on), as a fresh call on those bytes would. A loop, so that a long run of frames each unlike
    // the one before costs no stack.
    for (;;)
    {
        m_pFirstFrame = nullptr;
        if (size < 3)
            return false;
        m_Hdr.Reset();

        AESParser parser;
        parser.SetData(data, size);
        const BYTE* frame;
        while ((frame = parser.FindNext()) != nullptr && !m_Hdr.Read(frame, parser.GetRemaining()))
        {
        }
        if (frame == nullptr)
            return false;
        m_pFirstFrame = frame;

        const BYTE* end = data + size;
        AESHdr current = m_Hdr;
        AESHdr next;
        // The frame that was read last; after a sync that did not read (lenient), the search goes on from there.
        const BYTE* from = frame;
        UINT32 confirmed = 0;
        bool restart = false;
        while (!restart)
        {
            const UINT32 frameSize = current.GetFrameSize();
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
                return false;
            if (!next.Read(p, parser.GetRemaining()))
            {
                if (strict)
                    return false;
                from = p;
                continue;
            }
            if (next.IsDifferent(current))
            {
                data = p;
                size = parser.GetRemaining();
                restart = true;
                continue;
            }
            if (++confirmed >= kConfirmedFrames)
            {
                SetDetected(true);
                return true;
            }
            current = next;
            from = p;
        }
    }
}
} // namespace SPL_AES
