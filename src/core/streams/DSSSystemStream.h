// The core's MPEG-1 system-stream container: the library's, whose detectors are the core's; its MPEG video and
// audio streams can be copied into a library container for the parser trees of navigation and indexing.
#pragma once

#include "containers/ss/SSSystemStream.h"
#include "core/streams/DCommonStreamDetector.h"
#include "core/streams/DContainerFactory.h"

namespace DMX::STREAMS
{
class DSSSystemStream : public DContainerFactory<SPL_SS::SSSystemStream, DSSStreamDetector>
{
public:
    Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint) override { return NewCoreDetector(key, hint); }
    // Every stream of the map with an MPEG video or MPEG audio descriptor, in key order, made anew in the
    // target as the library's carrier-bound stream of that format; no other stream is copied.
    void CloneStreams(SPL_SS::SSSystemStream* target) const { CloneVideoAudioStreams(target); }
};
} // namespace DMX::STREAMS
