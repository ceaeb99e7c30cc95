// The identity of a stream inside a container, and the stream-id predicates.
#pragma once

#include "platform/Types.h"

namespace SPL
{
constexpr UINT32 PROGRAM_NONE = 0x7FFFFFFF;

// Two kinds of key exist and a map holds one kind only: PID keys (PID flag set), which compare by PID alone,
// and stream-id keys, which compare by program, stream_id and sub-stream id.
class StreamKey
{
public:
    StreamKey() = default;
    StreamKey(UINT32 program, BYTE streamId, BYTE subStreamId, UINT32 pid, BYTE pidFlag)
        : m_dwProgram(program), m_bStreamId(streamId), m_bSubStreamId(subStreamId), m_dwPID(pid), m_bPIDFlag(pidFlag)
    {
    }

    // Decided by the left operand's kind: a PID key compares PIDs only, so it also matches a stream-id key that
    // happens to carry the same PID.
    bool operator==(const StreamKey& other) const;
    bool operator!=(const StreamKey& other) const { return !(*this == other); }
    // The strict order of every stream map; both keys must be of one kind.
    bool operator<(const StreamKey& other) const;

    // "Prog %d, PID %d", "Prog %d, SID %d, SubSID %d" or "Prog %d, SID %d"; the buffer holds at least 64 chars.
    char* ToString(char* buffer) const;

    bool IsMPEGAudio() const;
    bool IsMPEGVideo() const;
    bool IsPrivateStream1() const;
    bool IsPadding() const;
    bool IsPrivateStream2() const;
    bool IsPIDKey() const { return m_bPIDFlag != 0; }

    UINT32 m_dwProgram = PROGRAM_NONE;
    BYTE m_bStreamId = 0;
    BYTE m_bSubStreamId = 0;
    UINT32 m_dwPID = 0;
    BYTE m_bPIDFlag = 0;
};

constexpr size_t STREAM_KEY_TEXT_SIZE = 64;

bool IsMPEGAudioStreamId(BYTE id);
bool IsMPEGVideoStreamId(BYTE id);
// A PES packet of stream_id 0xBF has no PES header extension.
bool IsPrivateStream2Id(BYTE id);
bool IsSubpictureSubStreamId(BYTE id);
bool IsAC3SubStreamId(BYTE id);
bool IsDTSSubStreamId(BYTE id);
bool IsLPCMSubStreamId(BYTE id);
bool IsKnownSubStreamId(BYTE id);

// 90 kHz ticks to 100-ns units: ts * 1000 / 9, truncated, saturating; no 33-bit masking.
LONGLONG PTSToReferenceTime(LONGLONG timeStamp);
} // namespace SPL
