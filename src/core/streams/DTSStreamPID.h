// The core's PID stream of a transport PID that carries PES packets: a one-PID
// program-stream container whose detectors are the core's, so that the PID's
// elementary stream is offered to the stream factory and delivered by the
// core's carriers. A PES header that the end of a packet cuts is held and
// completed from the next packets of the PID (TSPESFeed), the detectors are
// owned by the detector map (TSPESLayer).
#pragma once

#include "containers/ts/TSPESFeed.h"
#include "containers/ts/TSPESLayer.h"
#include "containers/ts/TSStreamPIDBase.h"
#include "core/IDataDispatcher.h"
#include "core/streams/DPSProgramStream.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace DMX::STREAMS
{
class DTSStreamPID : public SPL_TS::TSPESLayer<DPSProgramStream>, public SPL_TS::TSStreamPIDBase
{
public:
    // ownFactory: what the SL and splice PID streams offer their streams to, not
    // owned. The container's factory, which its detectors use, is set with
    // SetStreamFactory.
    DTSStreamPID(IDataDispatcher* ownFactory, WORD PID, WORD program_number, BYTE stream_type, UINT32 esType);

    // Every PES packet of the PID belongs to one stream: the key takes this
    // stream's program and PID and the PID flag.
    void NormalizeKey(SPL::StreamKey& key) const override;
    // The detector of a stream met the first time, its hint from the stream_type
    // (or the stream_id, else the PMT level's code), with the PID's PMT
    // descriptors; none without a container factory.
    Detector* CreateStream(const SPL::StreamKey& key) override;
    UINT32 GetPID() const override { return m_wPID; }

    bool OnTSPacket(LONGLONG, const BYTE*, UINT32, BYTE, BYTE, WORD) override { return true; }
    bool OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override;
    bool OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override
    {
        return m_Feed.OnPESData(position, data, size, discontinuity, m_wPID);
    }
    // Subtitles, teletext, splice information and stream_type 0x90 are decided
    // without payload.
    bool IsDetected(bool force) override;
    void CompleteDetection() override;
    // A detector for the PID from its first PES packet on, before any payload.
    void StartDetection() override;
    // The container forgets what is in progress, with a held PES header; the PCRs
    // and the payload flag stay.
    void Reset() override;
    void EndOfStream() override;

    IDataDispatcher* GetOwnFactory() const { return m_pOwnFactory; }
    // Bytes of a cut PES header waiting for the rest of it; 0 when none is.
    UINT32 GetHeldHeaderBytes() const { return m_Feed.GetHeldHeaderBytes(); }
    // What OnPESStart and OnPESData hand their bytes to, with the PID.
    SPL_TS::TSPESFeed& GetPESFeed() { return m_Feed; }

    // The hint of a PES stream of the PID: from the stream_type, else the
    // stream_id, else the PMT level's code.
    static UINT32 HintFor(BYTE stream_type, BYTE stream_id, UINT32 esType);

protected:
    IDataDispatcher* m_pOwnFactory;
    // The core's carriers hand the unit-start flag of each PES packet event to
    // their sinks. This container takes continuations as the program-stream
    // container does (to its current stream), so the feed calls that directly.
    SPL_TS::TSPESFeed m_Feed{this, 1, L"DTSStreamPID::OnPESStart", true};
};
} // namespace DMX::STREAMS
