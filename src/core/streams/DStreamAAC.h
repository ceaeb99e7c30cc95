// AAC in ADTS frames inside a container: the carrier, with the payload also run through the parser of its format. The
// frames it finds time nothing: the stream is delivered as its carrier delivers it, with the carrier's
// calculated time.
#pragma once

#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamTemplate.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACParserConsumer.h"
#include "streamlib/formats/aac/AACStream.h"

namespace DMX::STREAMS
{
// The inner stream keeps the library's handlers; its notification interface has no operation.
class DStreamAACHelper : public SPL_AAC::AACStream
{
public:
    class DStreamAACHelperNotify
    {
    protected:
        ~DStreamAACHelperNotify() = default;
    };

    DStreamAACHelperNotify* m_pNotify = nullptr;
};

using DStreamAACProcessor = SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, DStreamAACHelper>;

template <class Carrier>
class DStreamAAC : public DStreamTemplate<Carrier, DStreamAACProcessor, DStreamAACHelper::DStreamAACHelperNotify>
{
public:
    using DStreamTemplate<Carrier, DStreamAACProcessor, DStreamAACHelper::DStreamAACHelperNotify>::DStreamTemplate;
};

extern template class DStreamAAC<DPSPESStream>;
extern template class DStreamAAC<DSSESStream>;
extern template class DStreamAAC<DStreamEPVA>;
} // namespace DMX::STREAMS
