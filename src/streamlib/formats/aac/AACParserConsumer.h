// Turns each ADTS sync into a frame event carrying its header.
#pragma once

#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/aac/AACHdr.h"

namespace SPL_AAC
{
class AACParserConsumer : public SPL::BaseParserConsumer
{
public:
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        if (!m_Hdr.Read(data, size))
            return nullptr;
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }

    AACHdr m_Hdr;
    SPL::BaseEventParser<AACHdr> m_Event{&m_Hdr};
};
} // namespace SPL_AAC
