// What the transport stream drives for every elementary stream a PMT lists: one object per PID and program,
// told of every packet of its PID, of the payload, of the PES starts and continuations (or the section bytes of
// a table PID) and of the PCRs of its program.
#pragma once

#include "containers/ts/TSTablePMTDescriptors.h"
#include "platform/Types.h"
#include "streamlib/StreamKey.h"

namespace SPL_TS
{
class TSStreamPIDBase
{
public:
    // The program number of a stream that no PMT has claimed yet.
    static constexpr WORD PROGRAM_UNCLAIMED = 0x7FFF;
    // A PCR of 27 MHz units that has not been seen.
    static constexpr LONGLONG PCR_NONE = 0x7FFFFFFFFFFFFFFFLL;

    TSStreamPIDBase() = default;
    TSStreamPIDBase(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType)
        : m_wPID(PID), m_wProgramNumber(program_number), m_bStreamType(stream_type), m_dwESType(esType)
    {
    }
    TSStreamPIDBase(const TSStreamPIDBase&) = delete;
    TSStreamPIDBase& operator=(const TSStreamPIDBase&) = delete;
    virtual ~TSStreamPIDBase() = default;

    // The whole packet (packet size bytes from the sync byte).
    virtual bool OnTSPacket(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                            WORD PID);
    // The packet's payload, scrambled or not.
    virtual bool OnTSPayload(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE unitStart,
                             WORD PID);
    // Bytes that continue a PES packet (or a section).
    virtual bool OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) = 0;
    // Bytes of a packet whose payload_unit_start_indicator is set, from the start of the PES packet (or section).
    virtual bool OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity) = 0;
    // A PCR of the stream's program, 27 MHz units: the first is kept as the first PCR, each later one as the last.
    virtual void OnPCR(LONGLONG PCR);
    virtual bool IsDetected(bool force) = 0;
    // Decides with what has arrived and builds the stream's elementary streams.
    virtual void CompleteDetection() = 0;
    virtual void StartDetection() {}
    // PID and program_number from the key, and the mapped stream_type and the code chosen for the PMT entry.
    virtual void SetKey(const SPL::StreamKey& key, BYTE stream_type, UINT32 esType);
    virtual void SetPMTDescriptors(const TSTablePMTDescriptors& descriptors);
    // Forgets the payload flag and both PCRs.
    virtual void Reset();
    virtual void EndOfStream() {}

    WORD GetPID() const { return m_wPID; }
    WORD GetProgramNumber() const { return m_wProgramNumber; }
    BYTE GetStreamType() const { return m_bStreamType; }
    UINT32 GetESType() const { return m_dwESType; }
    LONGLONG GetFirstPCR() const { return m_llFirstPCR; }
    LONGLONG GetLastPCR() const { return m_llLastPCR; }
    bool HasPayload() const { return m_bPayload != 0; }
    // What the base OnTSPayload does, for a caller that knows the stream keeps it.
    void NotePayload() { m_bPayload = 1; }
    bool HasPCRSpan() const { return m_llFirstPCR != PCR_NONE && m_llLastPCR != PCR_NONE; }
    // |last PCR - first PCR|; 0 without both.
    LONGLONG GetPCRSpan() const;
    const TSTablePMTDescriptors& GetPMTDescriptors() const { return m_Descriptors; }
    // Whether another stream holds the PID for now (then the transport stream gives this one no packet).
    bool IsSetAside() const { return m_bSetAside != 0; }
    void SetSetAside(bool aside) { m_bSetAside = aside ? 1 : 0; }
    // The key of the PID stream: its program, its PID, the PID flag.
    SPL::StreamKey GetStreamKey() const { return SPL::StreamKey(m_wProgramNumber, 0, 0, m_wPID, 1); }

protected:
    WORD m_wPID = 0;
    WORD m_wProgramNumber = 0;
    BYTE m_bStreamType = 0;
    UINT32 m_dwESType = 0;
    LONGLONG m_llLastPCR = PCR_NONE;
    LONGLONG m_llFirstPCR = PCR_NONE;
    BYTE m_bPayload = 0;
    BYTE m_bSetAside = 0;
    TSTablePMTDescriptors m_Descriptors;
};
} // namespace SPL_TS
