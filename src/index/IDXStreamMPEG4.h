// The index stream of an MPEG-4 Part 2 video stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "streamlib/StreamKey.h"

namespace SPL_MPEG4
{
class MPEG4StreamDescriptor;
}

namespace DMX::IDX
{
class IDXStreamMPEG4 : public IDXStreamBase
{
public:
    IDXStreamMPEG4(const SPL::StreamKey& key, const SPL_MPEG4::MPEG4StreamDescriptor&) : IDXStreamBase(key) {}
};
} // namespace DMX::IDX
