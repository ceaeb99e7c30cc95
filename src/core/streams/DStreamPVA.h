// The core's PVA container: the library's, whose detectors are the core's. The PVA stream id tells the kind:
// 1 is MPEG video and 2 MPEG audio, whatever hint the caller gives.
#pragma once

#include "containers/pva/PVAStream.h"
#include "core/streams/DCommonStreamDetector.h"
#include "core/streams/DContainerFactory.h"

namespace DMX::STREAMS
{
class DStreamPVA : public DContainerFactory<SPL_PVA::PVAStream, DPVAStreamDetector>
{
public:
    Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint) override;
    // The MPEG video and audio streams, as the library container copies them.
    void CloneStreams(SPL_PVA::PVAStream* target) override { PVAStream::CloneStreams(target); }
};
} // namespace DMX::STREAMS
