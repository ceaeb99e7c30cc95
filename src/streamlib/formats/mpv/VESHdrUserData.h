// User data (ISO/IEC 13818-2 6.2.2.2.2): only its start code is read; the bytes are the unit's.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESHdrUserData : public SPL::BaseHeaderSimple
{
public:
    virtual bool Read(const BYTE* data, UINT32 size);
};
} // namespace SPL_VES
