#include "streamlib/formats/aac/AACLatmHdr.h"

namespace SPL_AAC
{
bool AACLatmHdr::Read(const BYTE* data, UINT32 size, AACLATMStreamMuxConfig& config)
{
    Reset();
    if (size < SYNC_SIZE + 1)
        return false;
    SPL::BitstreamReader br;
    br.Init(data, size);
    if (br.ReadBits(11) != SYNC_WORD)
        return false;
    audioMuxLengthBytes = static_cast<WORD>(br.ReadBits(13));
    useSameStreamMux = static_cast<BYTE>(br.ReadBits(1));
    if (useSameStreamMux != 0)
        return true;
    // Read aside, so that a record cut short or unsupported leaves the one in force untouched.
    AACLATMStreamMuxConfig fresh;
    if (!fresh.Read(br))
        return false;
    config = fresh;
    return true;
}
} // namespace SPL_AAC
