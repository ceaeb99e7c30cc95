// What detection finds of an H.263 stream: its first picture header, with that picture's bytes as configuration.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/h263/H263HdrPicture.h"

namespace SPL_H263
{
class H263StreamDescriptor : public SPL::BaseStreamDescriptor
{
public:
    H263StreamDescriptor() = default;
    // The picture header with its valid flag; the position is not copied.
    H263StreamDescriptor(const H263StreamDescriptor& other);
    H263StreamDescriptor& operator=(const H263StreamDescriptor& other);

    SPL::BaseStreamDescriptor* Clone() const override { return new H263StreamDescriptor(*this); }

    // True once a picture header is followed, each at the next picture start code, by ten more of the same
    // source format. Never raises.
    bool Detect(const BYTE* data, UINT32 size);

    // Into the bytes last given to Detect: the first picture it took, else 100 bytes before their end.
    const BYTE* GetPosition() const { return m_pPosition; }

    H263HdrPicture m_H263HdrPicture;

private:
    bool DetectUnits(const BYTE* data, UINT32 size);

    const BYTE* m_pPosition = nullptr;
};
} // namespace SPL_H263
