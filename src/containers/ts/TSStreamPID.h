// The PID stream of an elementary stream carried in PES packets: the PID's PES starts and continuations go to
// its program-stream container (TSProgramStream), whose detector finds the elementary stream and builds its
// carrier and parser. The in-place processor over that container stays usable for bytes that come unsplit.
#pragma once

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/ts/TSPESFeed.h"
#include "containers/ts/TSProgramStream.h"
#include "containers/ts/TSStreamPIDBase.h"
#include "streamlib/BaseRelation.h"
#include "streamlib/ParserProcessorInPlace.h"

namespace SPL_TS
{
using TSStreamPIDProcessor =
    SPL::ParserProcessorInPlace<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, TSProgramStream>;

class TSStreamPID : public SPL::BaseRelation, public TSStreamPIDBase, public TSStreamPIDProcessor
{
public:
    TSStreamPID(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType);

    // Continues the PES packet; while a PES header cut by the end of a packet is held, its rest is taken first.
    bool OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override;
    // A PES header (read leniently) starts a packet of the container; a header that the payload ends inside is
    // held and completed from the next packets of the PID; bytes that are no PES header are dropped (true).
    bool OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) override;
    // Subtitles, teletext and splice information get their detector at once, before any payload.
    bool IsDetected(bool force) override;
    void CompleteDetection() override;
    void SetKey(const SPL::StreamKey& key, BYTE stream_type, UINT32 esType) override;
    void SetPMTDescriptors(const TSTablePMTDescriptors& descriptors) override;
    // The processor and the container forget what is in progress; the PCRs and the payload flag stay.
    void Reset() override;
    void EndOfStream() override;

    TSProgramStream& GetProgramStream() { return m_Stream; }
    // Bytes of a cut PES header waiting for the rest of it; 0 when none is.
    UINT32 GetHeldHeaderBytes() const { return m_Feed.GetHeldHeaderBytes(); }
    // What OnPESStart and OnPESData hand their bytes to, with the PID.
    TSPESFeed& GetPESFeed() { return m_Feed; }

protected:
    // The PES packets of the PID into the container, cut headers held. The container is a member, so its class
    // is known: it takes continuations as the program-stream container does.
    TSPESFeed m_Feed{&m_Stream, 0, L"TSStreamPID::StartPacket", true};
};
} // namespace SPL_TS
