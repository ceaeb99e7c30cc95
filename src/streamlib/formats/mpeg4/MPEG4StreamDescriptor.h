// What detection finds of an MPEG-4 Part 2 visual stream: its VOL, with the VOL's bytes as configuration, and
// the frame duration.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4HdrVidObjLayer.h"

namespace SPL_MPEG4
{
class MPEG4StreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    // 100-ns units, when nothing tells the frame rate.
    static constexpr UINT32 DEFAULT_FRAME_DURATION = 303030;

    MPEG4StreamDescriptor() = default;
    // The VOL and the frame duration; the position is not copied.
    MPEG4StreamDescriptor(const MPEG4StreamDescriptor& other);
    MPEG4StreamDescriptor& operator=(const MPEG4StreamDescriptor& other);

    SPL::BaseStreamDescriptor* Clone() const override { return new MPEG4StreamDescriptor(*this); }

    // Lenient: a VOL followed by any start code. Strict: the VOL must lead to two I-VOPs, or to more than three
    // VOPs with an I-VOP among them. Never raises.
    bool Detect(const BYTE* data, UINT32 size, bool strict);

    // Into the bytes last given to Detect: the VOL it took, else 100 bytes before their end.
    const BYTE* GetPosition() const { return m_pPosition; }

    MPEG4HdrVidObjLayer m_VOL;
    // 100-ns units.
    UINT32 m_dwFrameDuration = DEFAULT_FRAME_DURATION;

private:
    bool DetectUnits(const BYTE* data, UINT32 size, bool strict);

    const BYTE* m_pPosition = nullptr;
};
} // namespace SPL_MPEG4
