// The PES layer of one transport PID: the program-stream container over the PES packets of the PID, in which
// every stream_id of the PID maps to one child stream, typed by the PMT's stream_type and the code the PMT level
// chose. Its detectors are registered without becoming children, and the detector map owns them (TSPESLayer).
#pragma once

#include "containers/ps/PSProgramStream.h"
#include "containers/ts/TSPESLayer.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace SPL_TS
{
class TSProgramStream : public TSPESLayer<SPL_PS::PSProgramStream>
{
public:
    TSProgramStream() = default;

    UINT32 GetPID() const override { return m_Key.m_dwPID; }
    // The PID stream's program and PID, and the PID flag: every stream_id of the PID is one stream.
    void NormalizeKey(SPL::StreamKey& key) const override;
    // A detector for the code the PES level chooses from the stream_id, the stream_type and the PMT level's
    // code; the routing registers it, and it becomes no child.
    Detector* CreateStream(const SPL::StreamKey& key) override;

    void SetKey(const SPL::StreamKey& key, BYTE stream_type, UINT32 esType);
    void SetPMTDescriptors(const TSTablePMTDescriptors& descriptors) { m_Descriptors = descriptors; }

    const SPL::StreamKey& GetKey() const { return m_Key; }
    BYTE GetStreamType() const { return m_bStreamType; }
    UINT32 GetESType() const { return m_dwESType; }
    const TSTablePMTDescriptors& GetPMTDescriptors() const { return m_Descriptors; }

private:
    TSTablePMTDescriptors m_Descriptors;
    BYTE m_bStreamType = 0;
    SPL::StreamKey m_Key;
    UINT32 m_dwESType = 0;
};
} // namespace SPL_TS
