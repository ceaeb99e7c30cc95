// The media types of AAC in ADTS or LATM/LOAS: HEAACWAVEFORMAT first, then (ADTS only) the ADTS AAC type, then
// the raw AAC type of the transport, each with the AudioSpecificConfig where the format carries one.
#pragma once

#include "platform/HResult.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/mediatype/IMediaTypeHandler.h"

namespace SPL_AAC
{
// An undetected descriptor: one type without format. Otherwise MakeType with the header's rate and channels,
// the bitrate of its frame, and for LATM the descriptor's configuration bytes, for ADTS those ConfigAAC writes.
HRESULT MakeTypeFromDescriptor(DMX::IMediaTypeHandler* handler, const AACStreamDescriptor* descriptor);
// Three offers for ADTS, two for LATM; E_OUTOFMEMORY when a format block cannot be allocated (the offers made
// before stay), E_INVALIDARG, nothing offered, for configuration bytes too many for a wave format's cbSize.
HRESULT MakeType(DMX::IMediaTypeHandler* handler, UINT32 samplingRate, UINT32 channels, UINT32 bitrate,
                 const BYTE* config, UINT32 size, BYTE latm);
} // namespace SPL_AAC
