// The consumer of a format with one header kind: each unit whose header reads becomes that kind's event.
#pragma once

#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"

namespace SPL
{
// Holds the header record and the event that points at it; both are overwritten by the next unit. Hdr::Read
// must refuse a unit too short for its header, so that the record is never read from past the data.
template <class Hdr> class HeaderParserConsumer : public BaseParserConsumer
{
public:
    BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        if (!m_Hdr.Read(data, size))
            return nullptr;
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }

    const Hdr& GetHeader() const { return m_Hdr; }

protected:
    Hdr m_Hdr;
    BaseEventParser<Hdr> m_Event{&m_Hdr};
};
} // namespace SPL
