/*
 * Makes the core's PID streams for the entries of a PMT and leaves the parsing itself to the base
 * container. IsStreamTypeSupported and MapStreamType consult the override map, and CreateStream
 * chooses the class for an entry and adds it to the tree as a child. Nothing is created until
 * SetStreamFactory has given a factory with mapped off. CompleteDetection and AddStream share a
 * flag that decides whether a newly added stream may be completed at once. CloneStreams rebuilds
 * the PID streams in a second container from library classes built without a factory.
 */
#include "core/streams/DTSTransportStream.h"

#include <new>
#include <typeinfo>

#include "containers/ESType.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSStreamPIDSL.h"
#include "core/streams/DTSStreamPID.h"
#include "core/streams/DTSStreamPIDSL.h"
#include "core/streams/DTSStreamPIDSplice.h"
#include "streamlib/Logging.h"

namespace DMX::STREAMS
{
void DTSTransportStream::SetStreamFactory(IDataDispatcher* factory, BYTE mapped)
{
    m_pFactory = factory;
    m_bMapped = mapped;
}

void DTSTransportStream::SetStreamTypeOverride(const std::map<WORD, WORD>& overrides)
{
    m_StreamTypeOverrides = overrides;
}

bool DTSTransportStream::IsPlainPIDStream(const SPL_TS::TSStreamPIDBase& stream) const
{
    // Their OnTSPacket does nothing and they keep the base OnTSPayload.
    const std::type_info& type = typeid(stream);
    // typeid names the exact class, so a DTSStreamPIDSplice, although it derives from
    // DTSStreamPID, does not match here and gets the base's answer. A further subclass would get
    // that answer too.
    return type == typeid(DTSStreamPID) || type == typeid(DTSStreamPIDSL) || TSTransportStream::IsPlainPIDStream(stream);
}

SPL_TS::TSPESFeed* DTSTransportStream::GetDirectFeed(SPL_TS::TSStreamPIDBase& stream) const
{
    const std::type_info& type = typeid(stream);
    if (type == typeid(DTSStreamPID) || type == typeid(DTSStreamPIDSL))
        return &static_cast<DTSStreamPID&>(stream).GetPESFeed();
    return TSTransportStream::GetDirectFeed(stream);
}

SPL_TS::TSStreamPIDBase* DTSTransportStream::CreateStream(WORD PID, WORD program_number, BYTE stream_type,
                                                          UINT32 esType)
{
    if (m_pFactory == nullptr || m_bMapped != 0)
        return nullptr;
    // Declared outside the try, so that the handler can tell a failed construction (still null)
    // from a failed AddChild, where the object exists and has to be detached.
    DTSStreamPID* stream = nullptr;
    // An allocation failure of any kind of PID stream answers none, and the next
    // PMT tries again.
    try
    {
        if (IsSLStreamType(stream_type))
        {
            // The descriptor may not have arrived when the PMT lists the PID. Without it the
            // payload type is unknown, so no stream is made.
            const SPL_MPEG4::MPEG4DescriptorES* es = FindSLESDescriptor(PID);
            if (es == nullptr)
                return nullptr;
            // The PMT's stream_type only says that the PID carries SL packets, so the type of the
            // payload is derived from the decoder configuration instead.
            const BYTE substitute = SPL_TS::TSStreamPIDSL::SubstituteStreamType(es->m_DecoderConfig.streamType);
            stream = new DTSStreamPIDSL(m_pFactory, PID, program_number, substitute, *es);
            stream->SetStreamFactory(m_pFactory, 0);
        }
        else if (esType == SPL::ES_TYPE_SPLICE_INFO)
            // Without a container factory it never makes detectors.
            stream = new DTSStreamPIDSplice(m_pFactory, PID, program_number, stream_type);
        else
        {
            stream = new DTSStreamPID(m_pFactory, PID, program_number, stream_type, esType);
            stream->SetStreamFactory(m_pFactory, 0);
        }
        AddChild(stream);
    }
    catch (const std::bad_alloc&)
    {
        SPL_LOG(Logging::CAT_ERROR, 1, L"DTSTransportStream::CreateStream PID %d: out of memory", PID);
        if (stream != nullptr)
            stream->DetachAll();
        return nullptr;
    }
    return stream;
}

bool DTSTransportStream::IsStreamTypeSupported(BYTE stream_type, const SPL_TS::TSTablePMTDescriptors& descriptors)
{
    if (TSTransportStream::IsStreamTypeSupported(stream_type, descriptors))
        return true;
    return m_StreamTypeOverrides.count(stream_type) != 0;
}

BYTE DTSTransportStream::MapStreamType(BYTE stream_type, WORD)
{
    auto found = m_StreamTypeOverrides.find(stream_type);
    // Only the low byte of the replacement is used, so 0x0181 gives 0x81. The map is read once:
    // with 0x06 to 0x81 and 0x81 to 0x1B held, 0x06 becomes 0x81.
    return found != m_StreamTypeOverrides.end() ? static_cast<BYTE>(found->second & 0xFF) : stream_type;
}

void DTSTransportStream::OnPMT(SPL_TS::TSTablePMT& pmt)
{
    TSTransportStream::OnPMT(pmt);
    if (m_pFactory != nullptr)
        m_pFactory->UpdateProgramNumbers(pmt);
}

void DTSTransportStream::OnSDT(SPL_TS::TSTableSDT& sdt)
{
    TSTransportStream::OnSDT(sdt);
    if (m_pFactory != nullptr)
        m_pFactory->UpdateServices(&sdt, 0, 0);
}

void DTSTransportStream::CompleteDetection()
{
    TSTransportStream::CompleteDetection();
    // Set after the base call, so on the first run a stream added while the base completes the
    // others is still left alone by AddStream.
    m_bDetectionCompleted = 1;
}

void DTSTransportStream::AddStream(SPL_TS::TSStreamPIDBase* stream)
{
    TSTransportStream::AddStream(stream);
    // A PID that a PMT first lists after the initial parse (a new PMT version, an
    // SL PID whose object descriptor came late) would otherwise never offer a
    // stream that needs no payload to be decided.
    if (stream != nullptr && m_bDetectionCompleted != 0 && stream->IsDetected(false))
        stream->CompleteDetection();
}

void DTSTransportStream::CloneStreams(SPL_TS::TSTransportStream* target, SPL::BaseNotify* listener)
{
    if (target == nullptr)
        return;
    target->SetNotDVB(IsNotDVB() ? 1 : 0);
    for (const auto& entry : GetPIDStreamMap())
    {
        auto* source = dynamic_cast<DTSStreamPID*>(entry.second);
        if (source == nullptr || dynamic_cast<DTSStreamPIDSplice*>(source) != nullptr)
            continue;
        const auto* sl = dynamic_cast<DTSStreamPIDSL*>(source);
        const SPL_TS::TSStreamPIDBase& pid = *source;
        SPL_TS::TSStreamPID* copy = nullptr;
        try
        {
            if (sl != nullptr)
                copy = new SPL_TS::TSStreamPIDSL(pid.GetPID(), pid.GetProgramNumber(), pid.GetStreamType(),
                                                 pid.GetESType(), sl->GetESDescriptor());
            else
                copy =
                    new SPL_TS::TSStreamPID(pid.GetPID(), pid.GetProgramNumber(), pid.GetStreamType(), pid.GetESType());
            copy->SetKey(SPL::StreamKey(pid.GetProgramNumber(), 0, 0, pid.GetPID(), 1), pid.GetStreamType(),
                         pid.GetESType());
            target->AddChild(copy);
        }
        catch (const std::bad_alloc&)
        {
            if (copy != nullptr)
                copy->DetachAll();
            continue;
        }
        target->AddStream(copy);
        // The listener is subscribed before the copy's streams are filled in below, so it is in
        // place when they appear.
        if (listener != nullptr)
            copy->GetProgramStream().Subscribe(listener);
        // An SL copy is completed from the descriptor it was built with, while a PES copy takes
        // over the elementary streams that the source has found.
        if (sl != nullptr)
            copy->CompleteDetection();
        else
            source->CloneStreams(&copy->GetProgramStream());
    }
}
} // namespace DMX::STREAMS
