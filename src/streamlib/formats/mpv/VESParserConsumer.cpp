#include "streamlib/formats/mpv/VESParserConsumer.h"

#include "streamlib/formats/mpv/VESStartCode.h"

namespace SPL_VES
{
UINT32 VESParserConsumer::HeaderSize(const BYTE* data, UINT32 size)
{
    if (size < 4)
        return 4;
    // Each size is the bit count of the header's syntax rounded up to bytes, start code included.
    switch (data[3])
    {
    case VES_PICTURE_START_CODE:
        if (size < 6)
            return 6;
        // picture_coding_type is bits 42 to 44; P and B pictures add their forward f_code, B its backward one.
        switch ((data[5] >> 3) & 0x07)
        {
        case VESPictureHdr::PICTURE_P:
        case VESPictureHdr::PICTURE_B:
            return 9;
        default:
            return 8;
        }
    case VES_SEQUENCE_HEADER_CODE:
        if (size < 12)
            return 12;
        // load_intra_quantiser_matrix (bit 94) puts 64 matrix bytes before load_non_intra_quantiser_matrix.
        return (data[11] & 0x02) != 0 ? 76 : 12;
    case VES_EXTENSION_START_CODE:
        if (size < 5)
            return 5;
        switch (data[4] >> 4)
        {
        case VES_EXT_SEQUENCE:
            return 10;
        case VES_EXT_SEQUENCE_DISPLAY:
            return (data[4] & 0x01) != 0 ? 12 : 9; // colour_description, bit 39
        case VES_EXT_PICTURE_CODING:
            if (size < 9)
                return 9;
            return (data[8] & 0x40) != 0 ? 11 : 9; // composite_display_flag, bit 65
        default:
            return 0;
        }
    case VES_GROUP_START_CODE:
        return 8;
    case VES_USER_DATA_START_CODE:
        return 4;
    default:
        return 0;
    }
}

SPL::BaseEvent* VESParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    // A header cut by the end of the data would read its missing bits as zeros; the processors present the unit
    // again, whole, with the next chunk.
    m_bIncomplete = size < HeaderSize(data, size) ? 1 : 0;
    if (m_bIncomplete)
        return nullptr;
    SPL::BaseEvent* event;
    if (m_PictureHdr.Read(data, size))
        event = &m_evPictureHdr;
    else if (m_PictureCodingExt.Read(data, size))
        event = &m_evPictureCodingExt;
    else if (m_SeqHdr.Read(data, size, true))
        event = &m_evSeqHdr;
    else if (m_SeqExt.Read(data, size, true))
        event = &m_evSeqExt;
    else if (m_Gop.Read(data, size, true))
        event = &m_evGop;
    else if (m_SeqDisplayExt.Read(data, size, true))
        event = &m_evSeqDisplayExt;
    else if (m_UserData.Read(data, size))
        event = &m_evUserData;
    else
        return nullptr;
    event->Set(position, data, size, 0);
    return event;
}
} // namespace SPL_VES
