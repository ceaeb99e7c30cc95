// The container of a PVA file: a child stream per PVA stream id (1 video, 2 audio), a detector for each one met
// the first time, replaced by the stream of the decided type once detection is completed.
#pragma once

#include "containers/ps/PESContainer.h"
#include "containers/pva/PVAEStream.h"
#include "containers/pva/PVAHdr.h"

namespace SPL_PVA
{
enum class E_PVAStreamState : UINT32
{
    Packet = 0,         // the state's event is the packet event
    StreamDetected = 1, // no event
    CurrentStream = 2,  // the current stream changed; no event
};

class PVAStream;
using PVAStreamBase = SPL_PS::PESContainer<PVAStream, PVAEStream, E_PVAStreamState, E_PVAStreamState::StreamDetected,
                                           E_PVAStreamState::CurrentStream>;

class PVAStream : public PVAStreamBase
{
public:
    PVAStream() = default;

    // Packet events; any other event answers false.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // The MPEG video and MPEG audio streams of the map, in key order, made anew under the same key without a
    // descriptor and reported to the target; streams of any other kind are not cloned.
    virtual void CloneStreams(PVAStream* target);
    virtual bool OnPVAHdr(SPL::BaseEventParser<PVAHdr>* event, SPL::SkipInfo* info);
    // A detector with the hint of the PVA stream id (1 MPEG video, 2 MPEG audio, else none), made a child.
    Detector* CreateStream(const SPL::StreamKey& key) override;
    virtual Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint);
};
} // namespace SPL_PVA
