// Turns each PVA packet start into a packet event.
#pragma once

#include "containers/pva/PVAHdr.h"
#include "streamlib/BaseParserConsumer.h"

namespace SPL_PVA
{
class PVAParserConsumer : public SPL::BaseParserConsumer
{
public:
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        if (!m_Hdr.Read(data, size))
            return nullptr;
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }

    PVAHdr m_Hdr;
    SPL::BaseEventParser<PVAHdr> m_Event{&m_Hdr};
};
} // namespace SPL_PVA
