#include "streamlib/formats/h264/SEIMessageReader.h"

#include "streamlib/StartCode.h"

namespace SPL_H264
{
namespace
{
// Whether the source byte at i of a span is the 0x03 of an emulation-prevention pattern, by the bit reader's
// rule: the two zeros before it are looked at in the source.
bool IsEmulationPrevention(const BYTE* p, UINT32 i)
{
    return i >= 2 && p[i] == 0x03 && p[i - 1] == 0 && p[i - 2] == 0;
}
} // namespace

SEIMessageReader::SEIMessageReader(const BYTE* rbsp, UINT32 size, bool endAt80) : m_pArea(rbsp), m_bEndAt80(endAt80)
{
    if (rbsp == nullptr)
        return;
    // The message area ends at rbsp_trailing_bits: the unit's last non-zero byte, 0x80 since the messages end
    // byte-aligned (the zeros after it are trailing_zero_8bits or the first zero of a 4-byte start code).
    const BYTE* next = SPL::FindStartCodePrefix(rbsp, rbsp + size, rbsp + size);
    const UINT32 unitEnd = next != nullptr ? static_cast<UINT32>(next - rbsp) : size;
    UINT32 lastNonZero = unitEnd;
    while (lastNonZero > 0 && rbsp[lastNonZero - 1] == 0)
        --lastNonZero;
    m_dwEnd = lastNonZero > 0 && rbsp[lastNonZero - 1] == 0x80 ? lastNonZero - 1 : unitEnd;
}

bool SEIMessageReader::Next(SEIMessage& message)
{
    if (m_dwPos >= m_dwEnd || (m_bEndAt80 && m_pArea[m_dwPos] == 0x80))
        return false;
    // payloadType and payloadSize are runs of 0xFF bytes closed by one other byte.
    UINT64 values[2] = {0, 0};
    UINT32 pos = m_dwPos;
    for (UINT64& v : values)
    {
        while (pos < m_dwEnd && m_pArea[pos] == 0xFF)
        {
            v += 0xFF;
            ++pos;
        }
        if (pos >= m_dwEnd)
        {
            m_dwPos = m_dwEnd;
            return false;
        }
        v += m_pArea[pos++];
    }
    const UINT32 left = m_dwEnd - pos;
    if (values[1] == 0 || values[1] > left)
    {
        m_dwPos = m_dwEnd;
        return false;
    }

    // The payload is payloadSize bytes of RBSP: the source span holds its emulation-prevention bytes as well,
    // and one that follows its last byte. A span that does not fit the area ends the loop.
    const BYTE* payload = m_pArea + pos;
    UINT32 span = 0;
    UINT64 delivered = 0;
    while (delivered < values[1] && span < left)
    {
        if (!IsEmulationPrevention(payload, span))
            ++delivered;
        ++span;
    }
    if (delivered < values[1])
    {
        m_dwPos = m_dwEnd;
        return false;
    }
    if (span < left && IsEmulationPrevention(payload, span))
        ++span;

    message.payloadType = values[0];
    message.payloadSize = static_cast<UINT32>(values[1]);
    message.payload = payload;
    message.span = span;
    m_dwPos = pos + span;
    return true;
}
} // namespace SPL_H264
