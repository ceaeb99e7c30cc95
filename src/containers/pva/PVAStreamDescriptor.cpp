/*
 * Probes a buffer for PVA by finding a first header that reads and following the packet lengths
 * from there. A chained start that is out of place or does not read ends the probe with false; no
 * later first packet is tried.
 */
#include "containers/pva/PVAStreamDescriptor.h"

#include "containers/ps/PacketChain.h"
#include "containers/pva/PVAParser.h"

namespace SPL_PVA
{
namespace
{
constexpr UINT32 kPacketsWanted = 6;
} // namespace

bool PVAStreamDescriptor::Detect(const BYTE* data, UINT32 size)
{
    m_PVAHdr.Reset();
    if (data == nullptr)
        return false;
    PVAParser parser;
    parser.SetData(data, size);
    const BYTE* current =
        SPL_PS::FindFirstPacket(parser, [this](const BYTE* p, UINT32 n) { return m_PVAHdr.Read(p, n); });
    if (current == nullptr)
        return false;

    const BYTE* const end = data + size;
    PVAHdr fresh;
    UINT32 chained = 0;
    for (;;)
    {
        const UINT32 total = m_PVAHdr.GetTotalSize();
        parser.Skip(static_cast<INT32>(total));
        const BYTE* next = parser.FindNext();
        if (next == nullptr || next != current + total || !fresh.Read(next, parser.GetUnitSize()))
            return false;
        // A buffer that ends within two more packets of this size has shown all the packets it can.
        const INT64 packet = fresh.GetTotalSize();
        // With 1000-byte packets, one that starts 2500 bytes before the end leaves 1500, less than
        // 2000, and is enough. A packet cut by the end gives a negative rest, hence the signed
        // size.
        if (++chained == kPacketsWanted || (end - next) - packet < 2 * packet)
        {
            SetDetected(true);
            return true;
        }
        m_PVAHdr = fresh;
        current = next;
    }
}
} // namespace SPL_PVA
