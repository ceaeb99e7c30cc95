// What detection found out about an AES3 stream: the header of the current run of matching payload headers and
// the run's length.
#pragma once

#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/aes3/AES3Hdr.h"

namespace SPL_AES3
{
class AES3StreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    AES3StreamDescriptor() = default;
    // The base and the header; the run starts again.
    AES3StreamDescriptor(const AES3StreamDescriptor& other);
    AES3StreamDescriptor& operator=(const AES3StreamDescriptor& other);

    BaseStreamDescriptor* Clone() const override { return new AES3StreamDescriptor(*this); }
    void Reset() override;

    // One PES payload start per call: detected once two matching headers follow each other. strict changes
    // nothing.
    bool Detect(const BYTE* data, UINT32 size, bool strict);
    bool IsConfirmed() const { return m_dwCount > 1; }
    // A header behind the first four bytes; fewer than eight bytes hold none.
    static bool CheckFrame(const BYTE* data, UINT32 size);

    AES3Hdr m_Hdr;
    UINT32 m_dwCount = 0;
};
} // namespace SPL_AES3
