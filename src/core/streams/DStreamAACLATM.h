// AAC in LOAS/LATM inside a container: the carrier, with the payload also run through the parser of its format. The
// frames it finds time nothing: the stream is delivered as its carrier delivers it, with the carrier's
// calculated time.
#pragma once

#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamTemplate.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"

namespace DMX::STREAMS
{
// The inner stream keeps the library's handlers; its notification interface has no operation.
class DStreamAACLATMHelper : public SPL_AAC::AACLATMStream
{
public:
    class DStreamAACLATMHelperNotify
    {
    protected:
        ~DStreamAACLATMHelperNotify() = default;
    };

    DStreamAACLATMHelperNotify* m_pNotify = nullptr;
};

using DStreamAACLATMProcessor =
    SPL::ParserProcessor<SPL_AAC::AACLatmParser, SPL_AAC::AACLatmParserConsumer, DStreamAACLATMHelper>;

template <class Carrier>
class DStreamAACLATM
    : public DStreamTemplate<Carrier, DStreamAACLATMProcessor, DStreamAACLATMHelper::DStreamAACLATMHelperNotify>
{
public:
    using DStreamTemplate<Carrier, DStreamAACLATMProcessor,
                          DStreamAACLATMHelper::DStreamAACLATMHelperNotify>::DStreamTemplate;
};

extern template class DStreamAACLATM<DPSPESStream>;
extern template class DStreamAACLATM<DSSESStream>;
extern template class DStreamAACLATM<DStreamEPVA>;
} // namespace DMX::STREAMS
