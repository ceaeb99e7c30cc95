// The PES layer of one transport PID: the program-stream container over the PES packets of the PID, in which
// every stream_id of the PID maps to one child stream, typed by the PMT's stream_type and the code the PMT level
// chose. Its detectors are registered without becoming children, and the detector map owns them.
#pragma once

#include "containers/ps/PSProgramStream.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "platform/Types.h"
#include "streamlib/SkipInfo.h"
#include "streamlib/StreamKey.h"

namespace SPL_TS
{
class TSProgramStream : public SPL_PS::PSProgramStream
{
public:
    TSProgramStream() = default;

    UINT32 GetPID() const override { return m_Key.m_dwPID; }
    // The PID stream's program and PID, and the PID flag: every stream_id of the PID is one stream.
    void NormalizeKey(SPL::StreamKey& key) const override;
    // A detector for the code the PES level chooses from the stream_id, the stream_type and the PMT level's
    // code; the routing registers it, and it becomes no child.
    Detector* CreateStream(const SPL::StreamKey& key) override;
    // A detector that an entry of the map gives way to is deleted.
    void RegisterDetector(Detector* detector) override;
    // The detectors build their streams and are deleted; a deleted detector does not stay the current stream.
    void CompleteDetection() override;
    // Deletes every detector without building anything: for a PID whose stream is known without detection.
    void DeleteDetectors();
    // A child that leaves is no longer routed to, nor named by the skip record.
    void RemoveChild(SPL::BaseRelation* child) override;

    // The record of the processor that feeds this container: it names the stream that takes the front of the
    // next chunk, and must not name one that is gone (a new stream at the freed address would take bytes that
    // are not its own).
    void SetSkipRecord(SPL::SkipInfo* record) { m_pSkipRecord = record; }

    void SetKey(const SPL::StreamKey& key, BYTE stream_type, UINT32 esType);
    void SetPMTDescriptors(const TSTablePMTDescriptors& descriptors) { m_Descriptors = descriptors; }

    const SPL::StreamKey& GetKey() const { return m_Key; }
    BYTE GetStreamType() const { return m_bStreamType; }
    UINT32 GetESType() const { return m_dwESType; }
    const TSTablePMTDescriptors& GetPMTDescriptors() const { return m_Descriptors; }

protected:
    // A stream made while the PID had no program yet (0x7FFF, or 0 for a PID found by its PES headers alone)
    // takes the program the PID has now.
    void AfterFind(SPL_PS::PSPESStream* stream, const SPL::StreamKey& key) override;

private:
    bool IsDetector(const SPL_PS::PSPESStream* stream) const;
    // Out of the map and the tree; a detector that was current stops being it.
    void DeleteDetector(Detector* detector);
    // The skip record forgets the packet in progress when the stream that takes it goes.
    void ForgetConsumer(const SPL::BaseEventConsumer* stream);

    TSTablePMTDescriptors m_Descriptors;
    BYTE m_bStreamType = 0;
    SPL::StreamKey m_Key;
    UINT32 m_dwESType = 0;
    SPL::SkipInfo* m_pSkipRecord = nullptr;
};
} // namespace SPL_TS
