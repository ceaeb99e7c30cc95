// The published names of the media type identifiers in platform/MediaGuids.h, for traces and tool output.
#pragma once

#include <string>

#include "platform/Guid.h"

namespace kolbrin
{
// The constant's name ("MEDIASUBTYPE_MPEG2_VIDEO"), or null for an identifier without one.
const char* MediaGuidName(const GUID& guid);
// The constant's name, else the braced text of the identifier.
std::string MediaGuidText(const GUID& guid);
} // namespace kolbrin
