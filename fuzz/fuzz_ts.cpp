// Input: a selector byte (packet size handed in, chunking), then transport packets or a section. The packets go
// through the scanner and consumer, and their payloads through section assembly per PID; the whole input is
// also parsed as one section by every table and as a descriptor loop.
#include <cstddef>
#include <cstdint>

#include "containers/ESType.h"
#include "containers/ts/TSStreamTypeMapping.h"
#include "containers/ts/TSTableEIT.h"
#include "containers/ts/TSTableNIT.h"
#include "containers/ts/TSTablePAT.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "containers/ts/TSTableSDT.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/ParserProcessorInPlace.h"

namespace
{
using namespace SPL_TS;

// Takes the stream's role behind the consumer and turns packet events into section bytes for the
// table chosen by PID. The tables live as long as this object, so a section left open by one
// packet can be finished by a later one.
class Sections : public SPL::BaseEventConsumer
{
public:
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        auto* e = dynamic_cast<SPL::BaseEventParser<TSPacketHdr>*>(event);
        const TSPacketHdr& h = *e->GetHeader();
        // Every packet event holds a whole packet of 188 bytes.
        if (e->m_dwLength < 188 || h.GetPayloadOffset() > 188)
            __builtin_trap();
        // Set before the early returns, so that a packet without payload is also stepped over
        // whole. The step is the packet size, which need not be the 188 bytes checked above.
        info->skip = h.GetPacketSize();
        if (!h.IsValid() || !h.HasPayload())
            return true;
        // Each PID without a table of its own here shares m_PMT, so sections from several such
        // PIDs go into the same assembly.
        TSTable* t = h.PID() == 0 ? static_cast<TSTable*>(&m_PAT)
                     : h.PID() == 0x10 ? static_cast<TSTable*>(&m_NIT)
                     : h.PID() == 0x11 ? static_cast<TSTable*>(&m_SDT)
                     : h.PID() == 0x12 ? static_cast<TSTable*>(&m_EIT)
                                       : static_cast<TSTable*>(&m_PMT);
        const BYTE* p = e->m_pData + h.GetPayloadOffset();
        INT32 size = h.GetPayloadSize();
        if (h.payload_unit_start_indicator() == 0)
            return t->AddAndParse(p, &size, false), true;
        // The first byte counts the bytes that still belong to the previous section. With a
        // 184-byte payload and a value of 10, bytes 1 to 10 go to that section and a new one
        // starts at byte 11, with 173 bytes left; a value above 183 points outside and drops the
        // payload.
        if (size < 1 || 1 + p[0] > size)
            return true;
        const INT32 pointer = p[0];
        INT32 n = pointer;
        t->AddAndParse(p + 1, &n, false);
        p += 1 + pointer;
        size -= 1 + pointer;
        while (size > 0 && p[0] != 0xFF)
        {
            n = size;
            t->AddAndParse(p, &n, true);
            // n goes in as the bytes on offer and comes back as the bytes used. Zero would keep
            // the loop on the same byte, and more than size would move p past the payload.
            if (n <= 0 || n > size)
                __builtin_trap();
            p += n;
            size -= n;
            if (!t->IsComplete())
                break;
        }
        return true;
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override {}
    void EndOfStream() {}

private:
    TSTablePAT m_PAT;
    TSTablePMT m_PMT;
    TSTableNIT m_NIT;
    TSTableSDT m_SDT;
    TSTableEIT m_EIT;
};

template <class Processor>
void Run(const BYTE* data, UINT32 size, BYTE selector)
{
    Processor processor;
    static const BYTE sizes[] = {188, 192, 204, 188};
    processor.GetConsumer().SetPacketSize(sizes[selector & 3]);
    // Selector values 0 to 3 feed one byte at a time, which cuts every packet across calls; 255
    // gives 1 + 63 * 37 = 2332 bytes.
    const UINT32 chunk = 1u + (selector >> 2) * 37u;
    UINT32 offset = 0;
    while (offset < size)
    {
        const UINT32 n = size - offset < chunk ? size - offset : chunk;
        processor.Process(offset, data + offset, n, 0, 0);
        offset += n;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const BYTE selector = input[0];
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);

    SPL::ParserProcessor<TSTransportStreamParser, TSTransportStreamParserConsumer, Sections> plain;
    plain.GetConsumer().SetPacketSize(selector & 1 ? 192 : 188);
    plain.Process(0, data, n, 0, 0);
    Run<SPL::ParserProcessorInPlace<TSTransportStreamParser, TSTransportStreamParserConsumer, Sections>>(data, n,
                                                                                                        selector);

    TSTablePAT pat;
    TSTablePMT pmt;
    TSTableNIT nit;
    TSTableSDT sdt;
    TSTableEIT eit;
    for (TSTable* t : {static_cast<TSTable*>(&pat), static_cast<TSTable*>(&pmt), static_cast<TSTable*>(&nit),
                       static_cast<TSTable*>(&sdt), static_cast<TSTable*>(&eit)})
        t->Parse(data, static_cast<INT32>(n));
    TSTablePMTDescriptors descriptors;
    descriptors.Parse(data, static_cast<INT32>(n));
    TSStreamTypeMapping mapping;
    BYTE mapped = 0;
    UINT32 type = 0;
    TSTablePMTDescriptors fresh;
    // A descriptor object of its own keeps the loop parsed above out of the mapping. type starts
    // at 0, so the PES choice below gets a defined value even if the mapping sets none.
    mapping.MapPMTEntry(selector, 0x100, data, static_cast<INT32>(n), 0, fresh, &mapped, &type);
    mapping.ChooseESTypePES(selector, n > 0 ? data[0] : 0, type);
    return 0;
}
