// The core's program-stream container: the library's, whose detectors are the core's, so that every stream it
// meets is offered to the stream factory and, once accepted, carried by the core's carrier of its kind. Pack
// headers keep the library's handling.
#pragma once

#include "containers/ps/PSProgramStream.h"
#include "core/streams/DCommonStreamDetector.h"
#include "core/streams/DContainerFactory.h"

namespace DMX::STREAMS
{
class DPSProgramStream : public DContainerFactory<SPL_PS::PSProgramStream, DPSStreamDetector>
{
public:
    // None without a factory: the stream's packets then reach no sink.
    Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint) override { return NewCoreDetector(key, hint); }
};
} // namespace DMX::STREAMS
