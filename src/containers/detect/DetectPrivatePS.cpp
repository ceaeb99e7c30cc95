/*
 * Collects one sub-stream's payload in a buffer and reports its format to the owning detector
 * once. Feed settles LPCM and sub-pictures from the header at a payload start, while AC-3 and DTS
 * wait for Decide, which runs when the buffer is full or when the owner asks. Decided is called
 * before the owner's callback, so the callback finds both objects already marked.
 */
#include "containers/detect/DetectPrivatePS.h"

#include <algorithm>
#include <cstring>

#include "containers/detect/DetectStreams.h"
#include "streamlib/formats/lpcm/LPCMHdr.h"

namespace SPL
{
DetectPrivatePS::DetectPrivatePS(DetectStreams* owner, const StreamKey& key, UINT32 kind)
    : m_pOwner(owner), m_Key(key), m_dwKind(kind),
      m_dwHeaderLength(kind == KIND_AC3 || kind == KIND_DTS ? AUDIO_HEADER_LENGTH : 0),
      m_Buffer(DetectStreams::BUFFER_CAPACITY)
{
}

void DetectPrivatePS::Decided(UINT32 kind)
{
    m_dwDecidedKind = kind;
    m_pOwner->m_dwDecidedType = ES_TYPE_PRIVATE_1;
}

void DetectPrivatePS::Feed(const BYTE* data, UINT32 size, BYTE payloadStart)
{
    // A sub-stream decides once; what comes after is not looked at.
    if (IsDecided() || size == 0)
        return;
    if (payloadStart != 0)
        m_dwHeaderLeft = m_dwHeaderLength;
    // The header bytes of this packet are left out, even when the chunk ends inside them.
    const UINT32 header = std::min(m_dwHeaderLeft, size);
    // An AC-3 payload start cut to 3 bytes uses up 3 of the 4 header bytes and leaves 1 to be
    // removed from the next chunk.
    m_dwHeaderLeft -= header;

    const UINT32 count = size - header;
    if (m_Buffer.GetFreeSize() <= count)
    {
        m_Buffer.Compact();
        if (m_Buffer.GetFreeSize() <= count)
        {
            // Last try on the gathered bytes before they are thrown away to make room.
            Decide();
            m_Buffer.Reset();
        }
    }

    if (payloadStart != 0 && m_dwKind == KIND_LPCM)
    {
        // DVD-Video: the LPCM audio header follows the sub-stream id byte.
        SPL_LPCM::LPCMHdr hdr;
        if (hdr.Read(data + 1, size - 1) && hdr.IsPlausible())
        {
            // The first plausible header is only remembered, and a later one of the same format
            // decides. A differing one leaves the remembered header in place.
            if (!m_LPCM.m_Hdr.IsValid())
                m_LPCM.m_Hdr = hdr;
            else if (hdr.IsSameFormat(m_LPCM.m_Hdr))
            {
                Decided(KIND_LPCM);
                m_pOwner->OnLPCM(m_LPCM, m_Key);
            }
        }
    }
    else if (payloadStart != 0 && m_dwKind == KIND_SUBPICTURE && m_SUBP.Detect(data, size, true))
    {
        Decided(KIND_SUBPICTURE);
        m_pOwner->OnSubpicture(m_SUBP, m_Key);
    }

    // A chunk larger than the emptied buffer is cut to what fits.
    const UINT32 take = std::min(count, m_Buffer.GetFreeSize());
    if (take != 0)
    {
        std::memcpy(m_Buffer.GetWritePtr(), data + header, take);
        m_Buffer.Commit(take);
    }
}

void DetectPrivatePS::Decide()
{
    if (IsDecided() || m_Buffer.GetDataSize() == 0)
        return;
    const BYTE* bytes = m_Buffer.GetReadPtr();
    const UINT32 size = m_Buffer.GetDataSize();
    if (m_dwKind == KIND_AC3 && m_AC3.Detect(bytes, size, true))
    {
        Decided(KIND_AC3);
        m_pOwner->OnAC3(m_AC3, m_Key);
    }
    else if (m_dwKind == KIND_DTS && m_DTS.Detect(bytes, size, true))
    {
        Decided(KIND_DTS);
        m_pOwner->OnDTS(m_DTS, m_Key);
    }
}
} // namespace SPL
