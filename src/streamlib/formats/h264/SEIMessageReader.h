// The sei_message() loop of an SEI RBSP (ITU-T H.264 7.3.2.3.1, ITU-T H.265 7.3.5), shared by the H.264 and
// HEVC SEI records: where each message's type, size and payload lie within the unit's own bytes.
#pragma once

#include "platform/Types.h"

namespace SPL_H264
{
// One message: its payloadType and payloadSize, and the source bytes of its payload. span is payloadSize plus
// the emulation-prevention bytes among them (and one that directly follows them, which belongs to neither
// message); a reader with emulation-prevention removal over payload and span delivers exactly the payload.
struct SEIMessage
{
    UINT64 payloadType = 0;
    UINT32 payloadSize = 0;
    const BYTE* payload = nullptr;
    UINT32 span = 0;
};

class SEIMessageReader
{
public:
    // rbsp: the first byte after the NAL unit header, size bytes from there to the end of the data given. The
    // unit ends at the next start-code prefix (7.4.1, 7.4.2: none occurs inside a NAL unit), however far the
    // data runs on; its messages end at rbsp_trailing_bits. With endAt80, a message that would begin with the
    // byte 0x80 is taken for the trailing bits, as H.264 readers do; HEVC defines payloadType 128.
    SEIMessageReader(const BYTE* rbsp, UINT32 size, bool endAt80 = true);

    // The next message whose payload lies whole in the unit. False at the end of the messages, and also when
    // the unit ends inside a type or size run, on a payloadSize of 0 and on a payload larger than the bytes left:
    // the loop ends there with the messages read so far.
    bool Next(SEIMessage& message);

private:
    const BYTE* m_pArea = nullptr;
    UINT32 m_dwEnd = 0;
    UINT32 m_dwPos = 0;
    bool m_bEndAt80 = true;
};
} // namespace SPL_H264
