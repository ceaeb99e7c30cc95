#include "streamlib/formats/mpa/AESStreamDescriptor.h"

#include <cstring>

#include "streamlib/formats/mpa/AESParser.h"

namespace SPL_AES
{
bool AESStreamDescriptor::Detect(const BYTE* data, UINT32 size, bool strict)
{
    // ID3v2 tags hold arbitrary bytes, false syncs among them; the frames behind the tag are found leniently.
    if (size >= 3 && std::memcmp(data, "ID3", 3) == 0)
        strict = false;
    m_pFirstFrame = nullptr;
    if (size < 3)
        return false;
    // Each call, and each run within it, counts afresh; the header and first frame are those of the last run.
    UINT32 confirmed = 0;
    return DetectRun<AESParser>(
        data, size, strict, kConfirmedFrames, confirmed,
        [this]
        {
            m_pFirstFrame = nullptr;
            m_Hdr.Reset();
        },
        [this](const BYTE* frame, const AESHdr& first)
        {
            m_Hdr = first;
            m_pFirstFrame = frame;
        });
}
} // namespace SPL_AES
