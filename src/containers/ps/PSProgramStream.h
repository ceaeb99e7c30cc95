// The container of an MPEG-2 program stream: one child stream per elementary stream, keyed by stream_id and,
// for private_stream_1, the sub-stream id. A key met the first time gets a stream detector, which the stream of
// the decided type replaces once detection is completed; listeners see every header and packet through the
// container's state.
#pragma once

#include "containers/ps/PESContainer.h"
#include "containers/ps/PSHdrSysPack.h"
#include "containers/ps/PSPESStream.h"
#include "containers/ps/PSPackHeader.h"
#include "containers/ps/PSPesPacket.h"

namespace SPL_PS
{
enum class E_ProgramStreamState : UINT32
{
    PESPacket = 0,      // the state's event is the PES-packet event
    PackHeader = 1,     // the pack-header event
    SystemHeader = 2,   // the system-header event
    StreamDetected = 3, // no event
    CurrentStream = 4,  // the current stream changed; no event
};

class PSProgramStream;
using PSProgramStreamBase = PESContainer<PSProgramStream, PSPESStream, E_ProgramStreamState,
                                         E_ProgramStreamState::StreamDetected, E_ProgramStreamState::CurrentStream>;

class PSProgramStream : public PSProgramStreamBase
{
public:
    // The program number of a transport PID stream made before its program was known.
    static constexpr UINT32 PROGRAM_PENDING = 0x7FFF;
    // Leading bytes of a DVD AC-3 sub-stream payload: the sub-stream id, the frame count and the first access
    // unit pointer.
    static constexpr UINT32 AC3_SUB_STREAM_HEADER = 4;

    PSProgramStream() = default;

    // Pack headers, system headers and PES packets; any other event answers false.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    // Every stream of the map, in key order, made anew under the same key by the kind of its descriptor, with no
    // descriptor of its own, and reported to the target: the parser trees of navigation and indexing start with
    // the streams the playback tree found.
    virtual void CloneStreams(PSProgramStream* target);
    // The PID of a transport PID's PES layer; a program stream has none.
    virtual UINT32 GetPID() const { return 0; }
    virtual bool OnPSPackHeader(SPL::BaseEventParser<PSPackHeader>* event, SPL::SkipInfo* info);
    virtual bool OnPSPesPacket(SPL::BaseEventParser<PSPesPacket>* event, SPL::SkipInfo* info);
    virtual bool OnPSHdrSysPack(SPL::BaseEventParser<PSHdrSysPack>* event, SPL::SkipInfo* info);
    // A registered detector that becomes a child and the current stream at once: for types that need no payload
    // to be decided.
    virtual void AddDetector(const SPL::StreamKey& key, UINT32 hint);
    // Program, PID and PID flag cleared; private_stream_1 keeps its sub-stream id, every other stream_id follows
    // the first stream of the map with that stream_id.
    virtual void NormalizeKey(SPL::StreamKey& key) const;
    // A detector with the hint of the stream_id, made a child; none for padding.
    Detector* CreateStream(const SPL::StreamKey& key) override;
    virtual Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint);

protected:
    void AfterFind(PSPESStream* stream, const SPL::StreamKey& key) override;
    PSPESStream* MakePlainStream(const SPL::StreamKey& key) override;
};
} // namespace SPL_PS
