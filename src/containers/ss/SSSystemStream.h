// The container of an MPEG-1 system stream (ISO/IEC 11172-1): a child stream per audio or video stream_id, a
// detector for each one met the first time, replaced by the stream of the decided type once detection is
// completed. Packets of any other stream_id are dropped.
#pragma once

#include "containers/ps/PESContainer.h"
#include "containers/ps/PSHdrSysPack.h"
#include "containers/ss/SSESStream.h"
#include "containers/ss/SSHdrPack.h"
#include "containers/ss/SSHdrPacket.h"

namespace SPL_SS
{
enum class E_SystemStreamState : UINT32
{
    Packet = 0,         // the state's event is the packet event
    PackHeader = 1,     // the pack-header event
    SystemHeader = 2,   // the system-header event
    StreamDetected = 3, // no event
    CurrentStream = 4,  // the current stream changed; no event
};

class SSSystemStream;
using SSSystemStreamBase =
    SPL_PS::PESContainer<SSSystemStream, SSESStream, E_SystemStreamState, E_SystemStreamState::StreamDetected,
                         E_SystemStreamState::CurrentStream>;

class SSSystemStream : public SSSystemStreamBase
{
public:
    SSSystemStream() = default;

    // Pack headers, packets and system headers; any other event answers false.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override;

    virtual bool OnSSHdrPack(SPL::BaseEventParser<SSHdrPack>* event, SPL::SkipInfo* info);
    virtual bool OnSSHdrPacket(SPL::BaseEventParser<SSHdrPacket>* event, SPL::SkipInfo* info);
    virtual bool OnPSHdrSysPack(SPL::BaseEventParser<SPL_PS::PSHdrSysPack>* event, SPL::SkipInfo* info);
    // Program, PID and PID flag cleared; the sub-stream id follows the first stream of the map with the
    // stream_id.
    virtual void NormalizeKey(SPL::StreamKey& key) const;
    // A detector for an audio or video stream_id, made a child; none for any other.
    Detector* CreateStream(const SPL::StreamKey& key) override;
    virtual Detector* CreateDetector(const SPL::StreamKey& key, UINT32 hint);
};
} // namespace SPL_SS
