// Turns each picture start of an H.263 stream into a picture-header event.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/h263/H263HdrPicture.h"

namespace SPL_H263
{
using H263EventPicture = SPL::BaseEventParser<H263HdrPicture>;

class H263ParserConsumer : public SPL::BaseParserConsumer
{
public:
    H263ParserConsumer() = default;
    // The event points at this object's own record.
    H263ParserConsumer(const H263ParserConsumer&) = delete;
    H263ParserConsumer& operator=(const H263ParserConsumer&) = delete;

    // The picture header's event, or null. The record is reused, so a header without OPPTYPE keeps the last
    // one's. A header that reaches past size is left for more data.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;

    H263HdrPicture m_H263HdrPicture;
    H263EventPicture m_evPicture{&m_H263HdrPicture};
};
} // namespace SPL_H263
