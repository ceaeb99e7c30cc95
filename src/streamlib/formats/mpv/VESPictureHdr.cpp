/*
 * Reads a picture header whose length depends on the coding type, and writes the result as a trace
 * line. The type is published last, so a failed read leaves it at PICTURE_NONE.
 */
#include "streamlib/formats/mpv/VESPictureHdr.h"

#include "streamlib/Logging.h"
#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
bool VESPictureHdr::IsStartCode(const BYTE* data)
{
    return HasStartCode(data, 4, VES_PICTURE_START_CODE);
}

bool VESPictureHdr::Read(const BYTE* data, UINT32 size)
{
    picture_coding_type = PICTURE_NONE;
    Reset();
    if (!HasStartCode(data, size, VES_PICTURE_START_CODE))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32);
    temporal_reference = static_cast<UINT16>(br.ReadBits(10));
    // Kept local until the read succeeds; by now temporal_reference has already been overwritten,
    // even if the type is refused.
    const UINT32 type = br.ReadBits(3);
    // ISO/IEC 13818-2 table 6-12: 0 is forbidden, 5 to 7 reserved (4, D, is MPEG-1 only).
    if (type < PICTURE_I || type > PICTURE_D)
        return false;
    vbv_delay = static_cast<UINT16>(br.ReadBits(16));
    // The common part is 61 bits, 8 bytes; P adds 4 bits for 65 and B 8 bits for 69, both 9 bytes.
    if (type == PICTURE_P || type == PICTURE_B)
    {
        full_pel_forward_vector = static_cast<BYTE>(br.ReadBit());
        forward_f_code = static_cast<BYTE>(br.ReadBits(3));
    }
    if (type == PICTURE_B)
    {
        full_pel_backward_vector = static_cast<BYTE>(br.ReadBit());
        backward_f_code = static_cast<BYTE>(br.ReadBits(3));
    }
    picture_coding_type = type;
    m_bValid = 1;
    return true;
}

void VESPictureHdr::Log() const
{
    static const wchar_t* const kLetters[] = {L"U", L"I", L"P", L"B", L"D"};
    // The member is public and indexes a table of five letters, so larger values must stop here;
    // PICTURE_NONE prints as U.
    if (picture_coding_type > PICTURE_D)
        return;
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 6, L"%s (%d), temporal_reference %d, vbv_delay %d",
                   kLetters[picture_coding_type], static_cast<int>(picture_coding_type),
                   static_cast<int>(temporal_reference), static_cast<int>(vbv_delay));
}
} // namespace SPL_VES
