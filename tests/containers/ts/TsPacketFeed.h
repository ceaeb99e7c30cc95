// Hands a buffer of 188-byte transport packets to a table supervisor one packet event at a time, as the
// transport stream does.
#pragma once

#include <cstddef>
#include <vector>

#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSTableSupervisor.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"

namespace kolbrin_test::ts
{
// The answer of ProcessPacket for each packet, in order.
inline std::vector<bool> FeedPackets(SPL_TS::TSTableSupervisor& supervisor, const std::vector<BYTE>& ts,
                                     size_t first = 0)
{
    std::vector<bool> answers;
    for (size_t at = first; at + 188 <= ts.size(); at += 188)
    {
        SPL_TS::TSPacketHdr hdr;
        SPL_TS::TSAdaptationField af;
        if (!hdr.ReadWithAdaptationField(ts.data() + at, 188, &af))
        {
            answers.push_back(false);
            continue;
        }
        SPL::BaseEventParser<SPL_TS::TSPacketHdr> event(&hdr);
        event.Set(static_cast<LONGLONG>(at), ts.data() + at, 188, 0);
        const BYTE* section = nullptr;
        INT32 size = 0;
        answers.push_back(supervisor.ProcessPacket(event, &section, &size));
    }
    return answers;
}
} // namespace kolbrin_test::ts
