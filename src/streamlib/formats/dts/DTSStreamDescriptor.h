#pragma once

#include "streamlib/formats/FrameStreamDescriptor.h"
#include "streamlib/formats/dts/DTSHdr.h"

namespace SPL_DTS
{
// DTS as detection found it: the header of the first frame ever found and the DTS-HD mark. The count of
// confirmed frames and the first-frame position carry over from one Detect call to the next.
class DTSStreamDescriptor : public SPL::FrameStreamDescriptor<DTSHdr>
{
public:
    // Frames confirmed, over all calls, before a run counts as DTS.
    static constexpr UINT32 kConfirmedFrames = 6;

    DTSStreamDescriptor() = default;
    // A copy takes the header and the mark; its position and count start at zero.
    DTSStreamDescriptor(const DTSStreamDescriptor& other);
    DTSStreamDescriptor& operator=(const DTSStreamDescriptor& other);

    BaseStreamDescriptor* Clone() const override { return new DTSStreamDescriptor(*this); }
    // Clears only the position and the count: a new run of calls starts, the header and flags stay.
    void Reset() override;

    // Whether the bytes, with the frames counted in earlier calls, hold a run of consistent frames. strict: each
    // frame follows the one before without a gap; lenient: gaps are passed over. A frame with other channels,
    // rate or frame type starts the run over there.
    bool Detect(const BYTE* data, UINT32 size, bool strict);

    UINT32 GetCount() const { return m_dwCount; }
    bool IsDTSHD() const { return m_dwDTSHD != 0; }
    void SetDTSHD(bool hd) { m_dwDTSHD = hd ? 1 : 0; }

    UINT32 m_dwCount = 0;
    // 1 for DTS announced in a way that allows DTS-HD.
    UINT32 m_dwDTSHD = 0;
};
} // namespace SPL_DTS
