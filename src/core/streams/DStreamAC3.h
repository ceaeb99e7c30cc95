// AC-3 (also E-AC-3, TrueHD and DTS, which it carries) inside a container: the carrier, with the payload also run
// through the parser of its format. The frames it finds time nothing: the stream is delivered as its carrier delivers
// it, with the carrier's calculated time.
#pragma once

#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamTemplate.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3ParserConsumer.h"
#include "streamlib/formats/ac3/AC3Stream.h"

namespace DMX::STREAMS
{
// The inner stream keeps the library's handlers; its notification interface has no operation.
class DStreamAC3Helper : public SPL_AC3::AC3Stream
{
public:
    class DStreamAC3HelperNotify
    {
    protected:
        ~DStreamAC3HelperNotify() = default;
    };

    DStreamAC3HelperNotify* m_pNotify = nullptr;
};

using DStreamAC3Processor = SPL::ParserProcessor<SPL_AC3::AC3Parser, SPL_AC3::AC3ParserConsumer, DStreamAC3Helper>;

template <class Carrier>
class DStreamAC3 : public DStreamTemplate<Carrier, DStreamAC3Processor, DStreamAC3Helper::DStreamAC3HelperNotify>
{
public:
    using DStreamTemplate<Carrier, DStreamAC3Processor, DStreamAC3Helper::DStreamAC3HelperNotify>::DStreamTemplate;
};

extern template class DStreamAC3<DPSPESStream>;
extern template class DStreamAC3<DSSESStream>;
extern template class DStreamAC3<DStreamEPVA>;
} // namespace DMX::STREAMS
