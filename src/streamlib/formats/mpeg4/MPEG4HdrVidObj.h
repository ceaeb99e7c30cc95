// The video object start code (ISO/IEC 14496-2 6.2.2): only its id, which the code byte carries.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_MPEG4
{
class MPEG4HdrVidObj : public SPL::BaseHeaderSimple
{
public:
    virtual bool Read(const BYTE* data, UINT32 size);

    BYTE video_object_id = 0;
};
} // namespace SPL_MPEG4
