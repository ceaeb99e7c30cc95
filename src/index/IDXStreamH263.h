// The index stream of an H.263 stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "streamlib/StreamKey.h"

namespace SPL_H263
{
class H263StreamDescriptor;
}

namespace DMX::IDX
{
class IDXStreamH263 : public IDXStreamBase
{
public:
    IDXStreamH263(const SPL::StreamKey& key, const SPL_H263::H263StreamDescriptor&) : IDXStreamBase(key) {}
};
} // namespace DMX::IDX
