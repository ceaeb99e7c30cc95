// What detection finds of an MPEG-1/2 video stream: its sequence header (with the extension for MPEG-2), the
// first I or P picture after it, and the sequence header bytes as configuration.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/formats/mpv/VESPictureCodingExt.h"
#include "streamlib/formats/mpv/VESPictureHdr.h"
#include "streamlib/formats/mpv/VESSeqExt.h"
#include "streamlib/formats/mpv/VESSeqHdr.h"

namespace SPL_VES
{
class VESStreamDetector : public SPL::BaseStreamDescriptor
{
public:
    VESStreamDetector() = default;
    // The records with their valid flags; the position is not copied.
    VESStreamDetector(const VESStreamDetector& other);
    VESStreamDetector& operator=(const VESStreamDetector& other);

    SPL::BaseStreamDescriptor* Clone() const override { return new VESStreamDetector(*this); }

    // True once a sequence header, its extension if any, and the headers that may follow it lead to an I or P
    // picture. Never raises.
    bool Detect(const BYTE* data, UINT32 size);

    // Into the bytes last given to Detect: the last sequence header it took, else 100 bytes before their end.
    const BYTE* GetPosition() const { return m_pPosition; }

    VESSeqHdr m_SeqHdr;
    VESSeqExt m_SeqExt;
    VESPictureHdr m_PictureHdr;
    VESPictureCodingExt m_PictureCodingExt;

private:
    bool DetectUnits(const BYTE* data, UINT32 size);

    const BYTE* m_pPosition = nullptr;
};
} // namespace SPL_VES
