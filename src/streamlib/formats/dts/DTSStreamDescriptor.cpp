/*
 * Recognises DTS by counting consistent frames over successive Detect calls; m_dwCount and
 * m_pFirstFrame carry the run until Reset clears both.
 */
#include "streamlib/formats/dts/DTSStreamDescriptor.h"

#include "streamlib/formats/dts/DTSParser.h"

namespace SPL_DTS
{
DTSStreamDescriptor::DTSStreamDescriptor(const DTSStreamDescriptor& other)
    : FrameStreamDescriptor(other), m_dwDTSHD(other.m_dwDTSHD)
{
}

DTSStreamDescriptor& DTSStreamDescriptor::operator=(const DTSStreamDescriptor& other)
{
    if (this == &other)
        return *this;
    FrameStreamDescriptor::operator=(other);
    // The count belongs to this object's own run of calls, so it is not taken from other.
    m_dwCount = 0;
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
    // The header and the first-frame position are those of the first frame ever found.
    return DetectRun<DTSParser>(
        data, size, strict, kConfirmedFrames, m_dwCount, [] {},
        [this](const BYTE* frame, const DTSHdr& first)
        {
            // The header outlives Reset but the position does not, so afterwards m_pFirstFrame can
            // point at a later frame than the one m_Hdr came from.
            if (!m_Hdr.IsValid())
                m_Hdr = first;
            if (m_pFirstFrame == nullptr)
                m_pFirstFrame = frame;
        });
}
} // namespace SPL_DTS
