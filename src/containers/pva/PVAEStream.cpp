/*
 * Sets the skip of a PVA packet, finds where its payload starts and publishes it; for audio, an
 * inner PES header moves that start and supplies the PTS.
 */
#include "containers/pva/PVAEStream.h"

#include "containers/ps/PSPesPacket.h"

namespace SPL_PVA
{
bool PVAEStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    const PVAHdr* header = event->GetHeader();
    StartPacket(*event, header->GetTotalSize(), false, info);
    const UINT32 skip = info->skip;
    UINT32 offset = header->GetHeaderSize();
    if (header->stream_id == PVAHdr::STREAM_ID_AUDIO)
    {
        m_llPTS = PTS_UNSET;
        // A skip that ends within the header gives 0 instead of wrapping, and no PES header is
        // tried.
        const UINT32 length = skip > offset ? skip - offset : 0;
        // A payload that is no PES packet is delivered whole.
        SPL_PS::PSPesPacket pes;
        if (length != 0 && pes.Read(event->m_pData + offset, length, true))
        {
            offset += pes.GetHeaderSize();
            if (pes.IsPTSValid())
                m_llPTS = static_cast<LONGLONG>(pes.GetPTS());
        }
    }
    PublishPacket(event, offset, skip);
    return true;
}
} // namespace SPL_PVA
