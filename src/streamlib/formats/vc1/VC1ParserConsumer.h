// Turns each start-code unit of a VC-1 advanced-profile stream into the event of the header it reads as.
#pragma once

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseParserConsumer.h"
#include "streamlib/formats/vc1/VC1HdrEntryPoint.h"
#include "streamlib/formats/vc1/VC1HdrPictureLayer.h"
#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"

namespace SPL_VC1
{
using VC1EventSequenceLayer = SPL::BaseEventParser<VC1HdrSequenceLayer>;
using VC1EventEntryPoint = SPL::BaseEventParser<VC1HdrEntryPoint>;
using VC1EventPictureLayer = SPL::BaseEventParser<VC1HdrPictureLayer>;

class VC1ParserConsumer : public SPL::BaseParserConsumer
{
public:
    VC1ParserConsumer() = default;
    // The events point at this object's own records.
    VC1ParserConsumer(const VC1ParserConsumer&) = delete;
    VC1ParserConsumer& operator=(const VC1ParserConsumer&) = delete;

    // With a valid sequence layer: picture layer, then entry point. Then a new sequence layer, which replaces
    // the kept one only when it reads, so a known layer survives units that fail to read. A unit whose header
    // reaches past size is left for more data.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;

    VC1HdrSequenceLayer m_VC1HdrSequenceLayer;
    VC1HdrEntryPoint m_VC1HdrEntryPoint;
    VC1HdrPictureLayer m_VC1HdrPictureLayer;

    VC1EventSequenceLayer m_evSequenceLayer{&m_VC1HdrSequenceLayer};
    VC1EventEntryPoint m_evEntryPoint{&m_VC1HdrEntryPoint};
    VC1EventPictureLayer m_evPictureLayer{&m_VC1HdrPictureLayer};

private:
    // Where a sequence layer is read before it may replace the kept one.
    VC1HdrSequenceLayer m_Scratch;
};
} // namespace SPL_VC1
