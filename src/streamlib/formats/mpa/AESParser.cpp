/*
 * Finds the next sync by scanning for 0xFF, confirmed by IsSyncAt.
 */
#include "streamlib/formats/mpa/AESParser.h"

namespace SPL_AES
{
const BYTE* AESParser::FindNext()
{
    return FindNextLeadByte(0xFF, &IsSyncAt);
}
} // namespace SPL_AES
