/*
 * Looks for the byte 0x7F and lets IsSyncAt confirm each candidate.
 */
#include "streamlib/formats/dts/DTSParser.h"

namespace SPL_DTS
{
const BYTE* DTSParser::FindNext()
{
    return FindNextLeadByte(0x7F, &IsSyncAt);
}
} // namespace SPL_DTS
