#pragma once

#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/ac3/AC3Hdr.h"

namespace SPL_AC3
{
// AC-3 or E-AC-3 as detection found it: the header of the last frame Detect accepted and the stream kind.
class AC3StreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    static constexpr UINT32 kKindAC3 = 0;
    static constexpr UINT32 kKindTrueHD = 2;
    // Frames confirmed behind the first before a run counts as AC-3.
    static constexpr UINT32 kConfirmedFrames = 6;

    AC3StreamDescriptor() = default;
    // A copy takes the header and the kind; its position mark starts null.
    AC3StreamDescriptor(const AC3StreamDescriptor& other);
    AC3StreamDescriptor& operator=(const AC3StreamDescriptor& other);

    BaseStreamDescriptor* Clone() const override { return new AC3StreamDescriptor(*this); }

    // Whether the bytes hold a run of consistent syncframes. strict: each frame follows the one before without a
    // gap and none changes rate or size; lenient: gaps are passed over and a changed frame becomes the one the
    // next are compared with. A run that reaches the end of the data with fewer than two frame sizes left
    // counts as found.
    bool Detect(const BYTE* data, UINT32 size, bool strict);

    const AC3Hdr& GetHeader() const { return m_Hdr; }
    const BYTE* GetPosition() const { return m_pPosition; }
    UINT32 GetStreamKind() const { return m_dwStreamKind; }
    void SetStreamKind(UINT32 kind) { m_dwStreamKind = kind; }

    AC3Hdr m_Hdr;
    // The start of the bytes last given to Detect, or 100 bytes before their end when there were more.
    const BYTE* m_pPosition = nullptr;
    // 0 AC-3 (E-AC-3 too), 2 TrueHD carried with an AC-3 core.
    UINT32 m_dwStreamKind = kKindAC3;
};
} // namespace SPL_AC3
