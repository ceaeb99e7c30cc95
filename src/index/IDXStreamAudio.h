// The index stream of an audio stream, and of a plain PES stream.
//
// It builds no records yet: the navigation parser sends it no headers, and records reach it only through
// SetEntries.
#pragma once

#include "index/IDXStreamBase.h"
#include "streamlib/StreamKey.h"

namespace DMX::IDX
{
class IDXStreamAudio : public IDXStreamBase
{
public:
    explicit IDXStreamAudio(const SPL::StreamKey& key) : IDXStreamBase(key) {}

    bool IsVideo() const override { return false; }
};
} // namespace DMX::IDX
