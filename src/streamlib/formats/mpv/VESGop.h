// The group of pictures header (ISO/IEC 11172-2 2.4.2.4, ISO/IEC 13818-2 6.2.2.6) and its time code.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_VES
{
class VESGop : public SPL::BaseHeaderSimple
{
public:
    // Strict: a marker_bit of 0 fails the read, and so do hours above 23, minutes or seconds above 59 and
    // pictures of 60 or more.
    virtual bool Read(const BYTE* data, UINT32 size, bool strict = false);
    // The four bytes at data are 00 00 01 B8.
    static bool IsStartCode(const BYTE* data);

    // The time code in 100-ns units, its pictures counted with the given frame duration; TIME_NOT_SET when the
    // record holds no header.
    LONGLONG GetTime(INT32 frameDuration) const;

    BYTE drop_frame_flag = 0;
    BYTE time_code_hours = 0;
    BYTE time_code_minutes = 0;
    BYTE time_code_seconds = 0;
    BYTE time_code_pictures = 0;
    BYTE closed_gop = 0;
    BYTE broken_link = 0;
};
} // namespace SPL_VES
