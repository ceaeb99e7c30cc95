// The core's PID stream of splice information (SCTE 35 sections on a PID of
// their own): offered to the stream factory as "~Splice info" and delivered
// packet by packet, each packet after its 4-byte header.
#pragma once

#include "core/IDataDispatcherCallback.h"
#include "core/streams/DTSStreamPID.h"

namespace DMX::STREAMS
{
class DTSStreamPIDSplice : public DTSStreamPID
{
public:
    DTSStreamPIDSplice(IDataDispatcher* ownFactory, WORD PID, WORD program_number, BYTE stream_type);

    // For a mapped PID: the mapped output's sink, not owned.
    void SetSink(IDataDispatcherCallback* sink) { m_pSink = sink; }
    IDataDispatcherCallback* GetSink() const { return m_pSink; }

    // The 184 bytes after the packet header, an adaptation field included (not
    // the arrival stamp of the next packet, nor the parity bytes of a longer
    // packet). Answers false.
    bool OnTSPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                    WORD PID) override;
    bool OnTSPayload(LONGLONG, const BYTE*, UINT32, BYTE, BYTE, WORD) override { return false; }
    bool OnPESData(LONGLONG, const BYTE*, UINT32, BYTE) override { return false; }
    bool OnPESStart(LONGLONG, const BYTE*, UINT32, BYTE) override { return false; }
    bool IsDetected(bool) override { return true; }
    // Offers the stream once; the factory's sink becomes the sink.
    void CompleteDetection() override;

private:
    IDataDispatcherCallback* m_pSink = nullptr;
};
} // namespace DMX::STREAMS
