#include "containers/ss/SSESStream.h"

namespace SPL_SS
{
bool SSESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    const SSHdrPacket* header = event->GetHeader();
    m_Cursor.Start(*event, header->GetPacketSize(), false, &FindNextStart, this, info);
    PublishPacket(event, header->GetHeaderSize(), info->skip);
    return true;
}
} // namespace SPL_SS
