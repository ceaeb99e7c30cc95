/*
 * Counts matching headers across Detect calls, so one descriptor must see successive payloads; an
 * unreadable header ends the run.
 */
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"

namespace SPL_AES3
{
AES3StreamDescriptor::AES3StreamDescriptor(const AES3StreamDescriptor& other)
    : BaseStreamDescriptor(other), m_Hdr(other.m_Hdr)
{
}

AES3StreamDescriptor& AES3StreamDescriptor::operator=(const AES3StreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_Hdr = other.m_Hdr;
    m_dwCount = 0;
    return *this;
}

void AES3StreamDescriptor::Reset()
{
    // m_Hdr stays, yet from 0 even a header matching it needs a second one.
    m_dwCount = 0;
    BaseStreamDescriptor::Reset();
}

bool AES3StreamDescriptor::Detect(const BYTE* data, UINT32 size, bool)
{
    AES3Hdr hdr;
    if (!hdr.Read(data, size))
    {
        Reset();
        return false;
    }
    // An m_Hdr not yet filled is invalid and so differs: the first header is stored and counts 1,
    // a matching second makes 2.
    if (hdr.IsDifferent(m_Hdr))
    {
        m_Hdr = hdr;
        m_dwCount = 0;
    }
    ++m_dwCount;
    if (!IsConfirmed())
        return false;
    m_bDetected = 1;
    return true;
}

bool AES3StreamDescriptor::CheckFrame(const BYTE* data, UINT32 size)
{
    if (size < 8)
        return false;
    AES3Hdr hdr;
    return hdr.Read(data + 4, size - 4);
}
} // namespace SPL_AES3
