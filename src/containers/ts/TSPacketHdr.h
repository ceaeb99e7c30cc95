// The 4-byte header of a transport packet (ISO/IEC 13818-1 2.4.3.2), with its adaptation field.
#pragma once

#include "containers/ts/TSAdaptationField.h"
#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_TS
{
class TSPacketHdr : public SPL::BaseHeaderSimple
{
public:
    static constexpr BYTE kSyncByte = 0x47;
    // The bytes from the sync byte that make up a packet; longer packets carry their extra bytes outside them.
    static constexpr UINT32 kPacketSize = 188;
    static constexpr WORD kNullPID = 0x1FFF;

    TSPacketHdr() = default;
    TSPacketHdr(const TSPacketHdr&) = delete;
    TSPacketHdr& operator=(const TSPacketHdr&) = delete;
    ~TSPacketHdr() override { FreeAdaptationField(); }

    // Forgets the adaptation field and clears the valid flag; the packet size stays.
    void Reset() override
    {
        FreeAdaptationField();
        BaseHeaderSimple::Reset();
    }
    virtual void FreeAdaptationField()
    {
        if (m_bAdaptationFieldOwned != 0)
            delete m_pAdaptationField;
        m_pAdaptationField = nullptr;
        m_bAdaptationFieldOwned = 0;
    }
    // A packet with transport_error_indicator set answers true but stays not valid, without adaptation field.
    // The adaptation field is kept as a copy of this header's own.
    virtual bool Read(const BYTE* data, UINT32 size);
    // The same, parsing the adaptation field into the caller's record, which the header only points at.
    bool ReadWithAdaptationField(const BYTE* data, UINT32 size, TSAdaptationField* adaptationField)
    {
        return ReadHeader(data, size, adaptationField);
    }

    BYTE transport_error_indicator() const { return (m_bHeader[0] >> 7) & 1; }
    BYTE payload_unit_start_indicator() const { return (m_bHeader[0] >> 6) & 1; }
    WORD PID() const { return static_cast<WORD>(((m_bHeader[0] & 0x1F) << 8) | m_bHeader[1]); }
    BYTE transport_scrambling_control() const { return (m_bHeader[2] >> 6) & 3; }
    BYTE adaptation_field_control() const { return (m_bHeader[2] >> 4) & 3; }
    BYTE continuity_counter() const { return m_bHeader[2] & 0x0F; }

    bool HasAdaptationField() const
    {
        return adaptation_field_control() >= 2 && m_pAdaptationField != nullptr && m_pAdaptationField->IsValid();
    }
    bool HasPayload() const { return (adaptation_field_control() & 1) != 0; }
    // Undamaged, not scrambled, payload and no adaptation field: the packet that most streams are made of, its
    // 184 bytes of payload after the 4 of the header.
    bool IsPlainPayload() const { return (m_bHeader[0] & 0x80) == 0 && (m_bHeader[2] & 0xF0) == 0x10; }
    // Counted within the 188 bytes from the sync byte, whatever the packet size; the offset follows from
    // adaptation_field_length alone.
    BYTE GetPayloadOffset() const
    {
        if (adaptation_field_control() >= 2 && m_pAdaptationField != nullptr)
            return static_cast<BYTE>(5 + m_pAdaptationField->adaptation_field_length);
        return 4;
    }
    BYTE GetPayloadSize() const { return static_cast<BYTE>(kPacketSize - GetPayloadOffset()); }
    // 0 for the PAT's PID, 9 for null packets, 8 for every other PID.
    INT32 GetPIDKind() const
    {
        const WORD pid = PID();
        return pid == 0 ? 0 : pid == kNullPID ? 9 : 8;
    }
    const TSAdaptationField* GetAdaptationField() const { return m_pAdaptationField; }

    BYTE GetPacketSize() const { return m_bPacketSize; }
    void SetPacketSize(BYTE packetSize) { m_bPacketSize = packetSize; }

private:
    // Every packet is read here, so it is seen whole by its callers: in the consumer, whose header is of this
    // very type, the reset and the field read need no virtual call.
    bool ReadHeader(const BYTE* data, UINT32 size, TSAdaptationField* target)
    {
        Reset();
        if (size < 4 || data[0] != kSyncByte)
            return false;
        m_bHeader[0] = data[1];
        m_bHeader[1] = data[2];
        m_bHeader[2] = data[3];
        // A packet the demodulator marked as damaged is not interpreted further (ISO/IEC 13818-1 2.4.3.3).
        if (transport_error_indicator() != 0)
            return true;
        if (adaptation_field_control() >= 2)
        {
            if (!target->Read(data + 4, size - 4))
                return false;
            m_pAdaptationField = target;
        }
        m_bValid = 1;
        return true;
    }

    TSAdaptationField* m_pAdaptationField = nullptr;
    BYTE m_bPacketSize = kPacketSize;
    BYTE m_bHeader[3] = {};
    BYTE m_bAdaptationFieldOwned = 0;
};
} // namespace SPL_TS
