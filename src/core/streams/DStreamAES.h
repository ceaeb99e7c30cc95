// MPEG audio inside a container: the carrier, with the payload also run through the parser of its format. The
// frames it finds time nothing: the stream is delivered as its carrier delivers it, with the carrier's
// calculated time.
#pragma once

#include "core/streams/DSSESStream.h"
#include "core/streams/DStreamEPVA.h"
#include "core/streams/DStreamTemplate.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESParserConsumer.h"
#include "streamlib/formats/mpa/AESStream.h"

namespace DMX::STREAMS
{
// The inner stream keeps the library's handlers; its notification interface has no operation.
class DStreamAESHelper : public SPL_AES::AESStream
{
public:
    class DStreamAESHelperNotify
    {
    protected:
        ~DStreamAESHelperNotify() = default;
    };

    DStreamAESHelperNotify* m_pNotify = nullptr;
};

using DStreamAESProcessor = SPL::ParserProcessor<SPL_AES::AESParser, SPL_AES::AESParserConsumer, DStreamAESHelper>;

template <class Carrier>
class DStreamAES : public DStreamTemplate<Carrier, DStreamAESProcessor, DStreamAESHelper::DStreamAESHelperNotify>
{
public:
    using DStreamTemplate<Carrier, DStreamAESProcessor, DStreamAESHelper::DStreamAESHelperNotify>::DStreamTemplate;
};

extern template class DStreamAES<DPSPESStream>;
extern template class DStreamAES<DSSESStream>;
extern template class DStreamAES<DStreamEPVA>;
} // namespace DMX::STREAMS
