/*
 * Walks the units of a buffer in order with one VESParser, looking for a sequence layer, then an
 * entry point, then a picture layer. The sequence layer is handed to the entry point and picture
 * reads, so it has to be read first. Detect wraps DetectUnits and turns an exception into a logged
 * false. The position points into the caller's buffer and is not owned.
 */
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

#include "streamlib/Logging.h"
#include "streamlib/formats/mpv/VESParser.h"

namespace SPL_VC1
{
namespace
{
constexpr UINT32 kPositionBack = 100;
} // namespace

VC1StreamDescriptor::VC1StreamDescriptor(const VC1StreamDescriptor& other)
    : BaseStreamDescriptor(other), m_VC1HdrSequenceLayer(other.m_VC1HdrSequenceLayer),
      m_VC1HdrEntryPoint(other.m_VC1HdrEntryPoint), m_VC1HdrPictureLayer(other.m_VC1HdrPictureLayer)
{
}

VC1StreamDescriptor& VC1StreamDescriptor::operator=(const VC1StreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_VC1HdrSequenceLayer = other.m_VC1HdrSequenceLayer;
    m_VC1HdrEntryPoint = other.m_VC1HdrEntryPoint;
    m_VC1HdrPictureLayer = other.m_VC1HdrPictureLayer;
    // The old position belongs to bytes this object was given earlier, not to the records just
    // taken over.
    m_pPosition = nullptr;
    return *this;
}

bool VC1StreamDescriptor::Detect(const BYTE* data, UINT32 size)
{
    try
    {
        return DetectUnits(data, size);
    }
    catch (...)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"VC1StreamDescriptor::Detect EXCEPTION");
        return false;
    }
}

bool VC1StreamDescriptor::DetectUnits(const BYTE* data, UINT32 size)
{
    SPL_LOG(Logging::CAT_TRACE, 1, L"VC1StreamDescriptor::Detect %d", static_cast<int>(size));
    // Stands until a sequence layer is found: 250 bytes give offset 150, while 100 bytes or fewer
    // give the start.
    m_pPosition = size > kPositionBack ? data + size - kPositionBack : data;
    m_VC1HdrSequenceLayer.Reset();
    m_VC1HdrEntryPoint.Reset();
    m_VC1HdrPictureLayer.Reset();
    SPL_VES::VESParser parser(SPL_VES::VESParser::MINIMUM_TAIL);
    parser.SetData(data, size);
    // Each read gets the bytes from its unit to the end of the data, less one; a unit found by the parser has
    // more than its minimum tail of bytes after its start.
    const BYTE* const end = data + size;
    auto bytes = [end](const BYTE* unit) { return static_cast<UINT32>(end - unit) - 1; };

    const BYTE* unit = parser.FindNext();
    while (unit != nullptr && !m_VC1HdrSequenceLayer.Read(unit, bytes(unit)))
        unit = parser.FindNext();
    if (unit == nullptr)
        return false;
    SPL_LOG(Logging::CAT_TRACE, 1, L"VC1StreamDescriptor::Detect m_VC1HdrSequenceLayer");
    const BYTE* const sequence = unit;
    m_pPosition = sequence;

    // A second sequence layer before the entry point: the first was no stream's start.
    VC1HdrSequenceLayer scratch;
    for (;;)
    {
        if ((unit = parser.FindNext()) == nullptr)
            return false;
        if (scratch.Read(unit, bytes(unit)))
            return false;
        // Units that are neither a sequence layer nor an entry point are passed over.
        if (m_VC1HdrEntryPoint.Read(unit, bytes(unit), m_VC1HdrSequenceLayer))
            break;
    }
    SPL_LOG(Logging::CAT_TRACE, 1, L"VC1StreamDescriptor::Detect m_VC1HdrEntryPoint");
    if ((unit = parser.FindNext()) == nullptr)
        return false;
    // The configuration ends where the unit after the entry point starts, so units between the two
    // layers are part of it. It is set before a picture is found and stays set when none follows.
    SetData(sequence, static_cast<UINT32>(unit - sequence));

    // Starts with the unit that ended the configuration, as that may already be the picture.
    for (; unit != nullptr; unit = parser.FindNext())
    {
        if (m_VC1HdrPictureLayer.Read(unit, bytes(unit), m_VC1HdrSequenceLayer))
        {
            SPL_LOG(Logging::CAT_TRACE, 1, L"VC1StreamDescriptor::Detect m_VC1HdrPictureLayer");
            SetDetected(true);
            return true;
        }
    }
    return false;
}
} // namespace SPL_VC1
