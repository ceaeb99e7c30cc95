// What detection finds of a VC-1 advanced-profile stream: a sequence layer, the entry point after it and the
// first picture after that, with the sequence layer and entry point bytes as configuration.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/vc1/VC1HdrEntryPoint.h"
#include "streamlib/formats/vc1/VC1HdrPictureLayer.h"
#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"

namespace SPL_VC1
{
class VC1StreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    VC1StreamDescriptor() = default;
    // The records with their valid flags; the position is not copied.
    VC1StreamDescriptor(const VC1StreamDescriptor& other);
    VC1StreamDescriptor& operator=(const VC1StreamDescriptor& other);

    SPL::BaseStreamDescriptor* Clone() const override { return new VC1StreamDescriptor(*this); }

    // True once a sequence layer is followed, with no second sequence layer between, by an entry point and then
    // a picture. Never raises.
    bool Detect(const BYTE* data, UINT32 size);

    // Into the bytes last given to Detect: the sequence layer it took, else 100 bytes before their end.
    const BYTE* GetPosition() const { return m_pPosition; }

    VC1HdrSequenceLayer m_VC1HdrSequenceLayer;
    VC1HdrEntryPoint m_VC1HdrEntryPoint;
    VC1HdrPictureLayer m_VC1HdrPictureLayer;

private:
    bool DetectUnits(const BYTE* data, UINT32 size);

    const BYTE* m_pPosition = nullptr;
};
} // namespace SPL_VC1
