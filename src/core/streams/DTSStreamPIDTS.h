// A transport PID that an application mapped onto an output of its own, delivered as it stands: whole transport
// packets, the packets' payloads, or the PSI sections the payloads carry. Nothing is detected or parsed beyond
// the section headers that say where a section ends.
#pragma once

#include "containers/ts/TSStreamPIDBase.h"
#include "containers/ts/TSTable.h"
#include "core/IDataDispatcherCallback.h"
#include "platform/Types.h"
#include "streamlib/BaseRelation.h"

namespace DMX::STREAMS
{
class DTSStreamPIDTS : public SPL::BaseRelation, public SPL_TS::TSStreamPIDBase
{
public:
    // What the PID delivers.
    static constexpr UINT32 CONTENT_PACKETS = 0;
    static constexpr UINT32 CONTENT_SECTIONS = 2;
    static constexpr UINT32 CONTENT_PAYLOAD = 3;

    // sink: not owned. flag: not used.
    DTSStreamPIDTS(WORD PID, WORD program_number, BYTE stream_type, IDataDispatcherCallback* sink, BYTE flag,
                   UINT32 content);

    // Transport packets: the 188 bytes from the sync byte (not the arrival stamp of the next packet, nor the
    // parity bytes of a longer packet); the first after construction or Reset at time 0, the rest untimed.
    bool OnTSPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                    WORD PID) override;
    // Payloads (time 0 on those that start a unit), or the sections in them.
    bool OnTSPayload(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                     WORD PID) override;
    bool OnPESData(LONGLONG, const BYTE*, UINT32, BYTE) override { return true; }
    bool OnPESStart(LONGLONG, const BYTE*, UINT32, BYTE) override { return true; }
    bool IsDetected(bool) override { return true; }
    void CompleteDetection() override {}
    void StartDetection() override {}
    // The section in progress is forgotten; the next packet delivered is timed again.
    void Reset() override;
    void EndOfStream() override {}

    UINT32 GetContent() const { return m_dwContent; }
    // Bytes of the section in progress still to come.
    UINT32 GetSectionRemaining() const { return m_dwSectionRemaining; }
    // Sections whose rest was dropped: at a continuity gap, or where a pointer_field said they end early.
    UINT64 GetDroppedSections() const { return m_qwDroppedSections; }
    // Packets whose pointer_field pointed past their payload.
    UINT64 GetPointerFaults() const { return m_qwPointerFaults; }

private:
    void Deliver(LONGLONG position, const BYTE* data, UINT32 size, BYTE unitStart, REFERENCE_TIME time,
                 BYTE discontinuity);
    // The rest of the section in progress from the bytes; answers the bytes it took.
    UINT32 ContinueSection(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity);
    // A section beginning at the first byte (not stuffing); answers the bytes it took.
    UINT32 StartSection(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity);
    bool IsSectionPending() const { return m_dwSectionRemaining != 0 || m_dwHeaderHeld != 0; }
    void DropSection();

    IDataDispatcherCallback* m_pSink;
    REFERENCE_TIME m_rtStart = 0;
    UINT32 m_dwContent;
    UINT32 m_dwSectionRemaining = 0;
    // The first bytes of a section whose 3-byte header the end of a packet cut; its length comes with the next.
    BYTE m_SectionHeader[3] = {};
    UINT32 m_dwHeaderHeld = 0;
    SPL_TS::TSTable m_Section;
    UINT64 m_qwDroppedSections = 0;
    UINT64 m_qwPointerFaults = 0;
};
} // namespace DMX::STREAMS
