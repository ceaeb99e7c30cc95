// What the descriptors of the formats detected from runs of frames share (MPEG audio, DTS, ADTS): the header
// record detection kept, the frame a run began at, and the walk over a run of frames.
#pragma once

#include "streamlib/BaseStreamDescriptor.h"

namespace SPL
{
// The first unit start the parser finds whose header reads into hdr (from the unit start to the end of the
// chunk), or null.
template <class Parser, class Hdr> const BYTE* FindFirstHeader(Parser& parser, Hdr& hdr)
{
    const BYTE* frame;
    while ((frame = parser.FindNext()) != nullptr && !hdr.Read(frame, parser.GetUnitSize()))
    {
    }
    return frame;
}

template <class Hdr> class FrameStreamDescriptor : public BaseStreamDescriptor
{
public:
    FrameStreamDescriptor() = default;
    // A copy takes the header; its first-frame position, which points into bytes the copy was never given, starts
    // null.
    FrameStreamDescriptor(const FrameStreamDescriptor& other) : BaseStreamDescriptor(other), m_Hdr(other.m_Hdr) {}
    FrameStreamDescriptor& operator=(const FrameStreamDescriptor& other)
    {
        if (this == &other)
            return *this;
        BaseStreamDescriptor::operator=(other);
        m_Hdr = other.m_Hdr;
        m_pFirstFrame = nullptr;
        return *this;
    }

    const Hdr& GetHeader() const { return m_Hdr; }
    // Points into the bytes last given to Detect; what it marks is the format's Detect's to say.
    const BYTE* GetFirstFrame() const { return m_pFirstFrame; }

    Hdr m_Hdr;
    const BYTE* m_pFirstFrame = nullptr;

protected:
    // Looks for `needed` frames confirmed behind the first one that reads, each of the same stream as the one
    // before (Hdr::IsDifferent) and found one frame size (Hdr::GetFrameSize) on. strict: each frame follows the
    // one before without a gap and reads; lenient: gaps and unreadable syncs are passed over. A frame of another
    // stream starts the run over there. count is the confirmed frames, cleared where a run ends; startPass runs
    // before each search for a first frame, takeFirst with the first frame found. Out of data before a decision,
    // the first-frame position is the start of the bytes the last run was searched in.
    template <class Parser, class StartPass, class TakeFirst>
    bool DetectRun(const BYTE* data, UINT32 size, bool strict, UINT32 needed, UINT32& count, StartPass startPass,
                   TakeFirst takeFirst)
    {
        // Each pass of the outer loop is a fresh search over [data, data + size). A frame of another stream makes
        // the next pass start at that frame, over the scanner's remaining count behind its sync (its advance
        // fewer bytes than from the frame on), as a fresh call on those bytes would. A loop, so that a long run of
        // frames each unlike the one before costs no stack.
        for (;;)
        {
            startPass();
            Parser parser;
            parser.SetData(data, size);
            Hdr current;
            const BYTE* frame = FindFirstHeader(parser, current);
            if (frame == nullptr)
                return false;
            takeFirst(frame, current);

            const BYTE* end = data + size;
            Hdr next;
            // The frame that was read last; after a sync that did not read (lenient), the search goes on from
            // there.
            const BYTE* from = frame;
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
                {
                    count = 0;
                    return false;
                }
                if (!next.Read(p, parser.GetUnitSize()))
                {
                    if (strict)
                    {
                        count = 0;
                        return false;
                    }
                    from = p;
                    continue;
                }
                if (next.IsDifferent(current))
                {
                    count = 0;
                    data = p;
                    size = parser.GetRemaining();
                    restart = true;
                    continue;
                }
                if (++count >= needed)
                {
                    SetDetected(true);
                    return true;
                }
                current = next;
                from = p;
            }
        }
    }
};
} // namespace SPL
