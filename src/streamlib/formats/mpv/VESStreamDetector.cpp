#include "streamlib/formats/mpv/VESStreamDetector.h"

#include "streamlib/formats/mpv/VESGop.h"
#include "streamlib/formats/mpv/VESHdrSeqDisplayExt.h"
#include "streamlib/formats/mpv/VESHdrUserData.h"
#include "streamlib/formats/mpv/VESParser.h"

namespace SPL_VES
{
namespace
{
// Configuration bytes: the sequence header up to the next unit after it (and after its extension); a span
// longer than kLongSpan is cut to kCutSpan bytes.
constexpr UINT32 kLongSpan = 500;
constexpr UINT32 kCutSpan = 155;
constexpr UINT32 kPositionBack = 100;
} // namespace

VESStreamDetector::VESStreamDetector(const VESStreamDetector& other)
    : BaseStreamDescriptor(other), m_SeqHdr(other.m_SeqHdr), m_SeqExt(other.m_SeqExt), m_PictureHdr(other.m_PictureHdr),
      m_PictureCodingExt(other.m_PictureCodingExt)
{
}

VESStreamDetector& VESStreamDetector::operator=(const VESStreamDetector& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_SeqHdr = other.m_SeqHdr;
    m_SeqExt = other.m_SeqExt;
    m_PictureHdr = other.m_PictureHdr;
    m_PictureCodingExt = other.m_PictureCodingExt;
    m_pPosition = nullptr;
    return *this;
}

bool VESStreamDetector::Detect(const BYTE* data, UINT32 size)
{
    try
    {
        return DetectUnits(data, size);
    }
    catch (...)
    {
        return false;
    }
}

bool VESStreamDetector::DetectUnits(const BYTE* data, UINT32 size)
{
    m_pPosition = size > kPositionBack ? data + size - kPositionBack : data;
    m_SeqHdr.Reset();
    m_SeqExt.Reset();
    VESParser parser(VESParser::MINIMUM_TAIL);
    parser.SetData(data, size);
    // Each read gets the bytes from its unit to the end of the data, less one. A unit found by the parser has
    // more than its minimum tail of bytes after its start, so the bytes tested below are all there.
    const BYTE* const end = data + size;
    auto bytes = [end](const BYTE* unit) { return static_cast<UINT32>(end - unit) - 1; };

    VESSeqHdr seqHdr;
    VESSeqExt seqExt;
    VESGop gop;
    VESHdrUserData userData;
    VESHdrSeqDisplayExt seqDisplayExt;
    const BYTE* unit = parser.FindNext();
    for (;;)
    {
        while (unit != nullptr && !m_SeqHdr.Read(unit, bytes(unit), true))
            unit = parser.FindNext();
        if (unit == nullptr)
            return false;
        const BYTE* const sequence = unit;
        m_pPosition = sequence;

        if ((unit = parser.FindNext()) == nullptr)
            return false;
        if (m_SeqExt.Read(unit, bytes(unit), true) && (unit = parser.FindNext()) == nullptr)
            return false;

        const UINT32 span = static_cast<UINT32>(unit - sequence);
        SetData(sequence, span > kLongSpan ? kCutSpan : span);

        // Headers that may stand between the sequence header and its first picture are passed over, and so is
        // a start code followed at once by another (zero stuffing).
        for (;; unit = parser.FindNext())
        {
            if (unit == nullptr)
                return false;
            const UINT32 n = bytes(unit);
            if (VESSeqHdr::IsStartCode(unit))
            {
                if (!seqHdr.Read(unit, n, true))
                    return false;
                continue;
            }
            if (seqExt.Read(unit, n, true) || gop.Read(unit, n, false) || userData.Read(unit, n) ||
                seqDisplayExt.Read(unit, n, true) || SPL::IsStartCodePrefix(unit + 3))
                continue;
            break;
        }

        if (m_PictureHdr.Read(unit, bytes(unit)) && (m_PictureHdr.picture_coding_type == VESPictureHdr::PICTURE_I ||
                                                     m_PictureHdr.picture_coding_type == VESPictureHdr::PICTURE_P))
        {
            SetDetected(true);
            while ((unit = parser.FindNext()) != nullptr && !m_PictureCodingExt.Read(unit, bytes(unit)))
            {
            }
            return true;
        }
        unit = parser.FindNext();
    }
}
} // namespace SPL_VES
