// The least a stream can do with the transport packet parser's events: take each header's PID, counter and PCR
// and move on by one packet. The benchmarks measure the packet scan alone with it.
#pragma once

#include "containers/ts/TSPacketHdr.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseEventConsumer.h"

namespace bench
{
class PacketSum : public SPL::BaseEventConsumer
{
public:
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        const SPL_TS::TSPacketHdr* h = static_cast<SPL::BaseEventParser<SPL_TS::TSPacketHdr>*>(event)->GetHeader();
        m_llSum += h->PID() + h->continuity_counter();
        if (h->HasAdaptationField() && h->GetAdaptationField()->HasPCR())
            m_llSum += static_cast<LONGLONG>(h->GetAdaptationField()->PCR);
        info->skip = h->GetPacketSize();
        return true;
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override {}
    void EndOfStream() {}
    LONGLONG m_llSum = 0;
};
} // namespace bench
