// What detection found out about an LPCM stream: one header of each form. The type detector reads the headers
// itself; there is no Detect here.
#pragma once

#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/lpcm/LPCMHDMVHdr.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"

namespace SPL_LPCM
{
class LPCMStreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    BaseStreamDescriptor* Clone() const override { return new LPCMStreamDescriptor(*this); }

    LPCMHdr m_Hdr;
    LPCMHDMVHdr m_HDMVHdr;
};
} // namespace SPL_LPCM
