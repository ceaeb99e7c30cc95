// Turns each LOAS sync into a frame event, tracking the StreamMuxConfig in force.
#pragma once

#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"
#include "streamlib/formats/aac/AACLatmHdr.h"

namespace SPL_AAC
{
class AACLatmParserConsumer : public SPL::BaseParserConsumer
{
public:
    // A frame that runs past the data is left for the next call (incomplete); only a whole frame is read, and
    // its StreamMuxConfig only from its own bytes, so the result does not depend on where the data was cut.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override
    {
        m_bIncomplete = 0;
        if (size < AACLatmHdr::SYNC_SIZE || AACLatmHdr::FrameSize(data) > size)
        {
            m_bIncomplete = 1;
            return nullptr;
        }
        if (!m_Hdr.Read(data, AACLatmHdr::FrameSize(data), m_Config))
            return nullptr;
        m_Event.Set(position, data, size, 0);
        return &m_Event;
    }

    AACLatmHdr m_Hdr;
    SPL::BaseEventParser<AACLatmHdr> m_Event{&m_Hdr};
    AACLATMStreamMuxConfig m_Config;
};
} // namespace SPL_AAC
