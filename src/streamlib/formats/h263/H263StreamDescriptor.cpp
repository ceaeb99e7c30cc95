#include "streamlib/formats/h263/H263StreamDescriptor.h"

#include "streamlib/formats/h263/H263Parser.h"

namespace SPL_H263
{
namespace
{
constexpr UINT32 kPositionBack = 100;
// Pictures of the same source format that must follow the first.
constexpr int kFollowingPictures = 10;
} // namespace

H263StreamDescriptor::H263StreamDescriptor(const H263StreamDescriptor& other)
    : BaseStreamDescriptor(other), m_H263HdrPicture(other.m_H263HdrPicture)
{
}

H263StreamDescriptor& H263StreamDescriptor::operator=(const H263StreamDescriptor& other)
{
    if (this == &other)
        return *this;
    BaseStreamDescriptor::operator=(other);
    m_H263HdrPicture = other.m_H263HdrPicture;
    m_pPosition = nullptr;
    return *this;
}

bool H263StreamDescriptor::Detect(const BYTE* data, UINT32 size)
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

bool H263StreamDescriptor::DetectUnits(const BYTE* data, UINT32 size)
{
    m_pPosition = size > kPositionBack ? data + size - kPositionBack : data;
    m_H263HdrPicture.Reset();
    H263Parser parser;
    parser.SetData(data, size);
    // Each read gets the bytes from its unit to the end of the data, less four; a unit found by the parser has
    // more than its minimum tail of bytes after its start.
    const BYTE* const end = data + size;
    auto bytes = [end](const BYTE* unit) { return static_cast<UINT32>(end - unit) - 4; };

    const BYTE* unit = parser.FindNext();
    while (unit != nullptr && !m_H263HdrPicture.Read(unit, bytes(unit)))
        unit = parser.FindNext();
    if (unit == nullptr)
        return false;
    const BYTE* const first = unit;
    m_pPosition = first;
    if ((unit = parser.FindNext()) == nullptr)
        return false;
    SetData(first, static_cast<UINT32>(unit - first));

    H263HdrPicture scratch;
    for (int read = 0; read < kFollowingPictures; ++read, unit = parser.FindNext())
    {
        if (unit == nullptr || !scratch.Read(unit, bytes(unit)) ||
            scratch.source_format != m_H263HdrPicture.source_format)
            return false;
    }
    SetDetected(true);
    return true;
}
} // namespace SPL_H263
