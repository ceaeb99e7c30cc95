/*
 * Compares, prints and classifies stream keys. The PID flag decides which fields comparison and
 * printing use, while the stream-id tests ignore it. Those tests share the free range predicates,
 * so a raw id byte and a key get the same answer.
 */
#include "streamlib/StreamKey.h"

#include <cstdio>

#include "platform/Check.h"
#include "platform/MulDiv.h"

namespace SPL
{
bool StreamKey::operator==(const StreamKey& other) const
{
    // The program is left out here: PID 256 in program 1 equals PID 256 in program 2.
    if (m_bPIDFlag != 0)
        return m_dwPID == other.m_dwPID;
    return m_dwProgram == other.m_dwProgram && m_bStreamId == other.m_bStreamId &&
           m_bSubStreamId == other.m_bSubStreamId;
}

bool StreamKey::operator<(const StreamKey& other) const
{
    // Across kinds the order is not strict and weak, so a map that mixed them would misbehave.
    KOLBRIN_CHECK((m_bPIDFlag != 0) == (other.m_bPIDFlag != 0));
    if (m_bPIDFlag != 0)
        return m_dwPID < other.m_dwPID;
    // The first differing field decides, so program 1 with id 0xE0 sorts before program 2 with id
    // 0xC0.
    if (m_dwProgram != other.m_dwProgram)
        return m_dwProgram < other.m_dwProgram;
    if (m_bStreamId != other.m_bStreamId)
        return m_bStreamId < other.m_bStreamId;
    return m_bSubStreamId < other.m_bSubStreamId;
}

char* StreamKey::ToString(char* buffer) const
{
    // Even the longest text fits the 64 bytes; a sub-stream id of 0 is not printed.
    if (m_bPIDFlag != 0)
        std::snprintf(buffer, STREAM_KEY_TEXT_SIZE, "Prog %d, PID %d", static_cast<int>(m_dwProgram),
                      static_cast<int>(m_dwPID));
    else if (m_bSubStreamId != 0)
        std::snprintf(buffer, STREAM_KEY_TEXT_SIZE, "Prog %d, SID %d, SubSID %d", static_cast<int>(m_dwProgram),
                      m_bStreamId, m_bSubStreamId);
    else
        std::snprintf(buffer, STREAM_KEY_TEXT_SIZE, "Prog %d, SID %d", static_cast<int>(m_dwProgram), m_bStreamId);
    return buffer;
}

bool StreamKey::IsMPEGAudio() const { return IsMPEGAudioStreamId(m_bStreamId); }
bool StreamKey::IsMPEGVideo() const { return IsMPEGVideoStreamId(m_bStreamId); }
bool StreamKey::IsPrivateStream1() const { return m_bStreamId == 0xBD; }
bool StreamKey::IsPadding() const { return m_bStreamId == 0xBE; }
bool StreamKey::IsPrivateStream2() const { return IsPrivateStream2Id(m_bStreamId); }

bool IsMPEGAudioStreamId(BYTE id) { return id >= 0xC0 && id <= 0xDF; }
bool IsMPEGVideoStreamId(BYTE id) { return id >= 0xE0 && id <= 0xEF; }
bool IsPrivateStream2Id(BYTE id) { return id == 0xBF; }
bool IsSubpictureSubStreamId(BYTE id) { return id >= 0x20 && id <= 0x3F; }
bool IsAC3SubStreamId(BYTE id) { return id >= 0x80 && id <= 0x87; }
bool IsDTSSubStreamId(BYTE id) { return id >= 0x88 && id <= 0x8F; }
bool IsLPCMSubStreamId(BYTE id) { return id >= 0xA0 && id <= 0xAF; }

bool IsKnownSubStreamId(BYTE id)
{
    // Together the ranges accept 0x20-0x3F, 0x60-0x8F and 0xA0-0xC7; 0 is refused.
    return IsSubpictureSubStreamId(id) || (id >= 0x60 && id <= 0x7F) || IsAC3SubStreamId(id) ||
           (id >= 0xC0 && id <= 0xC7) || IsDTSSubStreamId(id) || IsLPCMSubStreamId(id) || (id >= 0xB0 && id <= 0xBF);
}

// 90000 ticks give 10000000 units, one second; a single tick gives 111, its fraction dropped.
LONGLONG PTSToReferenceTime(LONGLONG timeStamp) { return llMulDiv(timeStamp, 1000, 9, 0); }
} // namespace SPL
