// The PES packet header (ISO/IEC 13818-1 2.4.3.6), the one record every container reads its PES packets with.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseHeader.h"

namespace SPL_PS
{
class PSPesPacket : public SPL::BaseHeaderSimple
{
public:
    static constexpr BYTE STREAM_ID_PROGRAM_STREAM_MAP = 0xBC;
    static constexpr BYTE STREAM_ID_PRIVATE_1 = 0xBD;
    static constexpr BYTE STREAM_ID_PADDING = 0xBE;
    static constexpr BYTE STREAM_ID_PRIVATE_2 = 0xBF;
    // The fixed part up to and including PES_header_data_length.
    static constexpr UINT32 FIXED_HEADER_SIZE = 9;

    void Reset() override;
    // Strict mode also checks the '10' bits of byte 6 and the marker bits of PTS and DTS. A true answer with
    // IsValid false is a padding packet or a program stream map, whose header fields are not read. Never reads
    // past size: a header cut before its fixed part or its time stamps answers false.
    virtual bool Read(const BYTE* data, UINT32 size, bool strict);

    // PES_packet_length + 6, or 0 for an unbounded packet (it ends at the next start code).
    UINT32 GetPacketSize() const { return PES_packet_length == 0 ? 0 : PES_packet_length + 6u; }
    // Where the payload begins.
    UINT32 GetHeaderSize() const;
    // A PES_packet_length that does not even hold the header it stands in: the packet size is wrong.
    bool IsShorterThanItsHeader() const { return PES_packet_length != 0 && GetPacketSize() < GetHeaderSize(); }
    BYTE GetPTSDTSFlags() const { return static_cast<BYTE>(PES_flags_2 >> 6); }
    // The 33-bit value of the PTS field; take it only when IsPTSValid answers true.
    ULONGLONG GetPTS() const { return TimeStamp(PTS); }
    bool IsPTSValid() const;

    // The 33 bits of a 5-byte PTS or DTS field, marker bits left out.
    static ULONGLONG TimeStamp(const BYTE* field);
    // 00 00 01 followed by a stream_id of a PES packet (0xBC..0xFE); reads 4 bytes.
    static bool IsPESStartCode(const BYTE* data)
    {
        return data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= 0xBC && data[3] != 0xFF;
    }

    // '10', PES_scrambling_control, PES_priority, data_alignment_indicator, copyright, original_or_copy.
    BYTE PES_flags_1 = 0;
    // PTS_DTS_flags, ESCR_flag, ES_rate_flag, DSM_trick_mode_flag, additional_copy_info_flag, PES_CRC_flag,
    // PES_extension_flag.
    BYTE PES_flags_2 = 0;
    BYTE PES_header_data_length = 0;
    // Packet bytes 9-13 and 14-18 as they stand, marker bits included.
    BYTE PTS[5] = {};
    BYTE DTS[5] = {};
    BYTE stream_id = 0;
    UINT16 PES_packet_length = 0;
    // private_stream_1: the first payload byte; private_stream_2: byte 6; 0 for every other stream_id.
    BYTE sub_stream_id = 0;

private:
    // A refused header leaves the record reset.
    bool Refuse();
};
} // namespace SPL_PS
