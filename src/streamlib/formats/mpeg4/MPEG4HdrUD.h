// User data (ISO/IEC 14496-2 6.2.2.1): only its start code is read; the bytes are the unit's.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class MPEG4HdrUD : public SPL::BaseHeaderSimple
{
public:
    virtual bool Read(const BYTE* data, UINT32 size);
};
} // namespace SPL_MPEG4
