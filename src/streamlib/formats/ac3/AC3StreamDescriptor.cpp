/*
 * Detection walks from sync to sync: the first readable header becomes the reference, its frame
 * size gives the jump to the next search, and the header found there is compared with the one
 * before. Copying and assignment carry over the result but not the pointer into the scanned bytes.
 */
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"

#include "streamlib/formats/FrameStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3Parser.h"

namespace SPL_AC3
{
AC3StreamDescriptor::AC3StreamDescriptor(const AC3StreamDescriptor& other)
    : BaseStreamDescriptor(other), m_Hdr(other.m_Hdr), m_dwStreamKind(other.m_dwStreamKind)
{
}

AC3StreamDescriptor& AC3StreamDescriptor::operator=(const AC3StreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_Hdr = other.m_Hdr;
    m_pPosition = nullptr;
    m_dwStreamKind = other.m_dwStreamKind;
    return *this;
}

bool AC3StreamDescriptor::Detect(const BYTE* data, UINT32 size, bool strict)
{
    m_pPosition = size > 100 ? data + size - 100 : data;
    AC3Parser parser;
    parser.SetData(data, size);
    const BYTE* frame = SPL::FindFirstHeader(parser, m_Hdr);
    if (frame == nullptr)
        return false;
    parser.Skip(static_cast<INT32>(m_Hdr.GetFrameSize()));
    const BYTE* p = parser.FindNext();
    if (p == nullptr)
        return false;

    AC3Hdr next;
    UINT32 confirmed = 0;
    for (;;)
    {
        if (strict && p != frame + m_Hdr.GetFrameSize())
            return false;
        if (!next.Read(p, parser.GetUnitSize()))
            return false;
        // In lenient mode a changed frame adds nothing to confirmed but does not clear it either.
        if (next.IsDifferent(m_Hdr))
        {
            if (strict)
                return false;
        }
        else
        {
            // Behind a second consistent frame the data may end: a short probe of a real stream is still AC-3.
            if (++confirmed >= kConfirmedFrames || parser.GetRemaining() < 2 * next.GetFrameSize())
            {
                SetDetected(true);
                return true;
            }
        }
        // Needed even when the frames match: at 44.1 kHz and 448 kbit/s the sizes alternate
        // between 1950 and 1952 bytes, and both the skip and the strict gap test must use the size
        // of this very frame.
        m_Hdr = next;
        frame = p;
        parser.Skip(static_cast<INT32>(m_Hdr.GetFrameSize()));
        p = parser.FindNext();
        if (p == nullptr)
            return false;
    }
}
} // namespace SPL_AC3
