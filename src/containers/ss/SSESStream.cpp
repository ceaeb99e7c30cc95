/*
 * Starts each packet with its size, 0 if unbounded, then publishes the bytes between header and
 * skip.
 */
#include "containers/ss/SSESStream.h"

namespace SPL_SS
{
bool SSESStream::OnPESPacket(PacketEvent* event, SPL::SkipInfo* info)
{
    const SSHdrPacket* header = event->GetHeader();
    StartPacket(*event, header->GetPacketSize(), false, info);
    PublishPacket(event, header->GetHeaderSize(), info->skip);
    return true;
}
} // namespace SPL_SS
