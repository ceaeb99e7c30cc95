/*
 * Routes transport packets to the streams of their PID. Each packet has its continuity checked,
 * its PCR handed out and its sections collected by the base class, and then its payload is
 * delivered along the route kept in the PID's context. A completed PMT calls back into OnPMT,
 * which may create streams while that same packet is still being handled. Routes are derived from
 * m_PIDStreams, so every change to that map or to a stream's set-aside state must be followed by
 * UpdateRoute. The detection methods compare the stored tables with the streams made and ask each
 * stream how far it has come.
 */
#include "containers/ts/TSTransportStream.h"

#include <new>
#include <typeinfo>

#include "containers/ps/PSPesPacket.h"
#include "containers/ts/TSStreamPID.h"
#include "containers/ts/TSStreamPIDSL.h"
#include "streamlib/Logging.h"

namespace SPL_TS
{
namespace
{
// The stream_type an unannounced PES PID is given: MPEG-2 video, which the requested code overrides.
constexpr BYTE kStreamTypeUnannounced = 0x02;
// The GetPIDKind result that DeliverData requires before it passes payload on as PES, and that a
// PID needs before an unannounced stream is made for it.
constexpr INT32 kPIDKindOther = 8;

bool ListsPID(const TSTablePMT& pmt, WORD PID)
{
    for (const TSTablePMT::ESEntry& e : pmt.GetEntries())
        if (e.elementary_PID == PID)
            return true;
    return false;
}
} // namespace

TSTransportStream::TSTransportStream() = default;

TSTransportStream::~TSTransportStream()
{
    // Each pass shortens the list before it detaches the child, so the loop ends without relying
    // on DetachAll to take the child out.
    while (!m_Children.empty())
    {
        SPL::BaseRelation* child = m_Children.back();
        m_Children.pop_back();
        child->DetachAll();
    }
}

void TSTransportStream::RemoveChild(SPL::BaseRelation* child)
{
    if (auto* stream = dynamic_cast<TSStreamPIDBase*>(child))
    {
        // The search is by pointer over the whole map, because several streams may share a PID and
        // only this one must go.
        for (auto it = m_PIDStreams.begin(); it != m_PIDStreams.end();)
            it = it->second == stream ? m_PIDStreams.erase(it) : std::next(it);
        // The context holds a bare pointer to the stream. The route is rebuilt after the erase,
        // since UpdateRoute counts what the map still holds; the other way round the next packet
        // would go to the removed stream.
        UpdateRoute(stream->GetPID());
        if (m_pLastAdded == stream)
            m_pLastAdded = nullptr;
    }
    SPL::BaseStream::RemoveChild(child);
}

void TSTransportStream::EndOfStream()
{
    for (auto& entry : m_PIDStreams)
        entry.second->EndOfStream();
}

bool TSTransportStream::OnOtherEvent(SPL::BaseEvent* event, SPL::SkipInfo* info)
{
    if (auto* packet = dynamic_cast<SPL::BaseEventParser<TSPacketHdr>*>(event))
        return OnTSPacketHdr(packet, info);
    return false;
}

void TSTransportStream::Reset()
{
    for (auto& entry : m_PIDStreams)
        entry.second->Reset();
    // With its counter forgotten, a PID's first packet after a jump is accepted whatever its
    // number, rather than reported as a gap. The gap counts and the streams themselves are kept.
    for (UINT32 pid = 0; pid < 0x2000; ++pid)
        GetPIDContext(static_cast<WORD>(pid)).continuity = TSPIDContext::CONTINUITY_NOT_SEEN;
    // A caller that wants streams made from bare PES headers has to enable them again after each
    // reset.
    m_bUnannouncedPES = 0;
}

void TSTransportStream::EnableUnannouncedPES() { m_bUnannouncedPES = 1; }

UINT64 TSTransportStream::GetGapCount(WORD PID) const
{
    auto found = m_GapCounts.find(PID);
    return found != m_GapCounts.end() ? found->second : 0;
}

// Replaces the contents of the vector. Streams that are set aside are included, unlike in packet
// delivery.
void TSTransportStream::GetPIDStreams(WORD PID, std::vector<TSStreamPIDBase*>& streams) const
{
    streams.clear();
    auto range = m_PIDStreams.equal_range(PID);
    for (auto it = range.first; it != range.second; ++it)
        streams.push_back(it->second);
}

UINT32 TSTransportStream::CheckContinuity(const TSPacketHdr& hdr)
{
    return CheckContinuity(hdr, GetPIDContext(hdr.PID()));
}

// Compares the packet's four-bit counter with the last one seen on the PID and updates the
// context, so it must run once per packet: a second call for the same packet would report a
// repetition.
UINT32 TSTransportStream::CheckContinuity(const TSPacketHdr& hdr, TSPIDContext& context)
{
    const WORD pid = hdr.PID();
    // ISO/IEC 13818-1 2.4.3.3: the counter of null packets is undefined.
    if (pid == TSPacketHdr::kNullPID)
        return CONTINUITY_OK;
    BYTE& state = context.continuity;
    const BYTE counter = hdr.continuity_counter();
    if (state == TSPIDContext::CONTINUITY_NOT_SEEN)
    {
        state = counter;
        return CONTINUITY_OK;
    }
    // The same byte also holds the flag for a dropped repetition, which the mask removes before
    // the comparison.
    const BYTE last = state & 0x0F;
    if (counter == last)
    {
        // The counter does not advance in a packet without payload.
        if (hdr.adaptation_field_control() == 2)
            return CONTINUITY_OK;
        // A packet may be sent twice; only one repetition is dropped, so that a counter that is stuck loses
        // no more than that.
        if ((state & TSPIDContext::CONTINUITY_REPEAT_DROPPED) != 0)
            return CONTINUITY_OK;
        state |= TSPIDContext::CONTINUITY_REPEAT_DROPPED;
        return CONTINUITY_REPEATED;
    }
    // Storing the bare counter clears the repetition flag, so the next packet may again be sent
    // twice. After a gap, counting goes on from the number just received.
    state = counter;
    // The counter wraps at 16: after 15, (15 + 1) & 0x0F gives 0, so 0 is in order and 1 is a gap.
    if (counter == ((last + 1) & 0x0F))
        return CONTINUITY_OK;
    CountGap(pid);
    return CONTINUITY_GAP;
}

// A gap counts as one however many packets are missing, as a counter of 16 values cannot tell how
// many were lost.
void TSTransportStream::CountGap(WORD PID)
{
    ++m_qwTotalGaps;
    ++m_GapCounts[PID];
}

bool TSTransportStream::OnTSPacketHdr(SPL::BaseEventParser<TSPacketHdr>* event, SPL::SkipInfo* info)
{
    return TakePacket(event, info);
}

bool TSTransportStream::TakeGeneralPacket(SPL::BaseEventParser<TSPacketHdr>* event, TSPIDContext& context)
{
    const TSPacketHdr& hdr = *event->GetHeader();
    const WORD pid = hdr.PID();
    // A damaged packet is refused before its counter is read, since its header bits cannot be
    // relied on. The state stays at the last good packet, so the loss shows as a gap when the next
    // one arrives.
    if (hdr.transport_error_indicator() != 0)
        return false;

    BYTE discontinuity = 0;
    switch (CheckContinuity(hdr, context))
    {
    case CONTINUITY_GAP:
        Publish(E_TransportStreamState::ContinuityGap, &m_GapEvent);
        discontinuity = 1;
        break;
    case CONTINUITY_REPEATED:
        // ISO/IEC 13818-1 2.4.3.3: a duplicate carries nothing the first copy did not.
        ++m_qwRepeatedPackets;
        return true;
    default:
        break;
    }

    // The PCR goes out before the payload, and also from packets that have an adaptation field
    // only.
    if (hdr.HasAdaptationField() && hdr.GetAdaptationField()->HasPCR())
        DistributePCR(pid, static_cast<LONGLONG>(hdr.GetAdaptationField()->PCR));

    // Zeroed at the start, so a packet on a PID without tables keeps a null section and a section
    // size of 0.
    PacketView packet{};
    packet.position = event->m_llPosition;
    packet.data = event->m_pData;
    packet.packetBytes = hdr.GetPacketSize() < event->m_dwLength ? hdr.GetPacketSize() : event->m_dwLength;
    packet.payloadOffset = hdr.GetPayloadOffset();
    packet.payloadSize = hdr.HasPayload() ? hdr.GetPayloadSize() : 0;
    packet.discontinuity = discontinuity;
    packet.unitStart = hdr.payload_unit_start_indicator();
    packet.scrambled = hdr.transport_scrambling_control() != 0 ? 1 : 0;
    packet.PIDKind = hdr.GetPIDKind();
    packet.PID = pid;
    packet.tablePID = IsTablePID(pid, context) ? 1 : 0;
    // The result is not needed here: section and sectionSize say what to deliver, whether or not a
    // table was completed.
    if (packet.tablePID != 0)
        ProcessPacket(*event, &packet.section, &packet.sectionSize);

    // The tables may have changed the PID's streams: the route is read after them.
    if (TSStreamPIDBase* only = context.only)
    {
        if (context.plain != 0)
            DeliverPlain(only, packet);
        else
            DeliverPacket(only, packet);
        return true;
    }
    // Set when the PID has streams but not exactly one active. With all of them set aside, the
    // packet ends here without delivery, and no unannounced stream is made in their place.
    if (context.several != 0)
    {
        auto range = m_PIDStreams.equal_range(pid);
        for (auto it = range.first; it != range.second; ++it)
            if (!it->second->IsSetAside())
                DeliverPacket(it->second, packet);
        return true;
    }
    if (m_bUnannouncedPES != 0 && packet.PIDKind == kPIDKindOther)
    {
        // The packet whose PES header made the stream is its first.
        if (TSStreamPIDBase* stream = CreateUnannouncedStream(packet))
            DeliverPacket(stream, packet);
    }
    return true;
}

// The full path: the stream sees the whole packet even when it has no payload, then the raw
// payload, scrambled or not, and last the data DeliverData lets through.
void TSTransportStream::DeliverPacket(TSStreamPIDBase* stream, const PacketView& p)
{
    stream->OnTSPacket(p.position, p.data, p.packetBytes, p.discontinuity, p.unitStart, p.PID);
    if (p.payloadSize == 0)
        return;
    stream->OnTSPayload(p.position + p.payloadOffset, p.data + p.payloadOffset, p.payloadSize, p.discontinuity,
                        p.unitStart, p.PID);
    DeliverData(stream, p);
}

void TSTransportStream::DeliverPlain(TSStreamPIDBase* stream, const PacketView& p)
{
    if (p.payloadSize == 0)
        return;
    // Takes the place of the two packet callbacks for plain streams. It comes before DeliverData,
    // so scrambled payload is noted too although it is not passed on.
    stream->NotePayload();
    DeliverData(stream, p);
}

void TSTransportStream::DeliverData(TSStreamPIDBase* stream, const PacketView& p)
{
    const LONGLONG position = p.position + p.payloadOffset;
    const BYTE* payload = p.data + p.payloadOffset;
    // Scrambled payload is not passed on.
    if (p.scrambled != 0)
        return;
    if (p.tablePID != 0)
    {
        if (p.section == nullptr || p.sectionSize <= 0)
            return;
        // The section pointer lies within the packet, so its distance from the packet start gives
        // its position. For a packet at 1880 with no adaptation field and a pointer_field of 0,
        // the section starts at 1880 + 4 + 1 = 1885.
        const LONGLONG at = p.position + (p.section - p.data);
        const UINT32 size = static_cast<UINT32>(p.sectionSize);
        // In a packet that starts a section, the bytes pointer_field skips, which end the previous
        // section, are not delivered.
        if (p.unitStart != 0)
            stream->OnPESStart(at, p.section, size, p.discontinuity);
        else
            stream->OnPESData(at, p.section, size, p.discontinuity);
        return;
    }
    if (p.PIDKind != kPIDKindOther)
        return;
    if (p.unitStart != 0)
        stream->OnPESStart(position, payload, p.payloadSize, p.discontinuity);
    else
        stream->OnPESData(position, payload, p.payloadSize, p.discontinuity);
}

void TSTransportStream::DistributePCR(WORD PID, LONGLONG PCR)
{
    // A PCR PID that several programs share (ISO/IEC 13818-1 2.4.4.9 allows it) times each of them.
    bool listed = false;
    for (const auto& entry : GetPMTs())
    {
        if (!ListsPID(*entry.second, PID))
            continue;
        listed = true;
        SendPCR(entry.first, PCR);
    }
    // Program 0 is also the number of streams found by their PES header, so these get their time
    // before any PMT lists the PCR's PID.
    if (!listed)
        SendPCR(0, PCR);
}

void TSTransportStream::SendPCR(WORD program_number, LONGLONG PCR)
{
    OnPCR(program_number, PCR);
    for (auto& entry : m_PIDStreams)
        if (entry.second->GetProgramNumber() == program_number)
            entry.second->OnPCR(PCR);
}

TSStreamPIDBase* TSTransportStream::CreateUnannouncedStream(const PacketView& p)
{
    if (p.payloadSize <= UNANNOUNCED_MIN_PAYLOAD)
        return nullptr;
    SPL_PS::PSPesPacket h;
    if (!h.Read(p.data + p.payloadOffset, p.payloadSize, true) || !h.IsValid())
        return nullptr;
    UINT32 code = SPL::ES_TYPE_NONE;
    if (SPL::IsMPEGVideoStreamId(h.stream_id))
        code = SPL::ES_TYPE_VIDEO_DETECT;
    else if (SPL::IsMPEGAudioStreamId(h.stream_id))
        code = SPL::ES_TYPE_MPEG_AUDIO;
    else
        return nullptr;
    // An empty PMT supplies the program number, so the stream stays unclaimed until OnPMT meets a
    // PMT that lists the PID and gives it a new key.
    TSTablePMT pmt;
    TSTablePMT::ESEntry entry;
    entry.stream_type = kStreamTypeUnannounced;
    entry.elementary_PID = p.PID;
    return CreatePIDStream(pmt, entry, code);
}

// Returns null when MapPMTEntry turns the entry down or CreateStream makes no stream. In both
// cases nothing is entered in the map, so the next PMT that lists the PID tries again.
TSStreamPIDBase* TSTransportStream::CreatePIDStream(const TSTablePMT& pmt, const TSTablePMT::ESEntry& entry,
                                                    UINT32 requested)
{
    TSTablePMTDescriptors descriptors;
    BYTE stream_type = 0;
    UINT32 code = SPL::ES_TYPE_NONE;
    const BYTE* info = entry.ES_info.empty() ? nullptr : entry.ES_info.data();
    if (!MapPMTEntry(entry.stream_type, entry.elementary_PID, info, static_cast<INT32>(entry.ES_info.size()),
                     requested, descriptors, &stream_type, &code))
        return nullptr;
    SPL_LOG(Logging::CAT_TRACE, 1, L"TSTransportStream::CreatePIDStream PID %d, type %d, eTypeRequested %d",
            entry.elementary_PID, stream_type, code);
    TSStreamPIDBase* stream = CreateStream(entry.elementary_PID, pmt.program_number, stream_type, code);
    if (stream == nullptr)
        return nullptr;
    stream->SetPMTDescriptors(descriptors);
    // Descriptors and detection are set up before AddStream, because that publishes StreamAdded
    // and lets packets reach the stream.
    stream->StartDetection();
    AddStream(stream);
    return stream;
}

// Goes from the PID to its stored PMT entry, from there to the ES_ID, and on to the object
// descriptors received. An ES_info of 1E 02 00 C9 gives ES_ID 201. Null when one of these links is
// absent.
const SPL_MPEG4::MPEG4DescriptorES* TSTransportStream::FindSLESDescriptor(WORD PID) const
{
    const TSTablePMT::ESEntry* entry = FindESEntry(PID);
    WORD ES_ID = 0;
    if (entry == nullptr || !ReadSLDescriptor(*entry, &ES_ID))
        return nullptr;
    return GetSection14496().FindESDescriptor(ES_ID);
}

// Makes the stream a child only; entering it in the PID map and routing packets to it is left to
// AddStream.
TSStreamPIDBase* TSTransportStream::CreateStream(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType)
{
    TSStreamPID* stream = nullptr;
    try
    {
        if (IsSLStreamType(stream_type))
        {
            // The SL stream's format comes from the ES_Descriptor that its SL_descriptor names.
            const SPL_MPEG4::MPEG4DescriptorES* es = FindSLESDescriptor(PID);
            if (es == nullptr)
                return nullptr;
            // The type the PMT gave only says that the stream is SL-packetised, so both it and the
            // requested code give way to what the descriptor says.
            stream_type = TSStreamPIDSL::SubstituteStreamType(es->m_DecoderConfig.streamType);
            esType = SPL::ES_TYPE_NONE;
            stream = new TSStreamPIDSL(PID, program_number, stream_type, esType, *es);
        }
        else
            stream = new TSStreamPID(PID, program_number, stream_type, esType);
        stream->SetKey(SPL::StreamKey(program_number, 0, 0, PID, 1), stream_type, esType);
        AddChild(stream);
    }
    catch (const std::bad_alloc&)
    {
        // The stream may exist already when setting its key or adding it runs out of memory; it is
        // then let go through DetachAll, as in the destructor.
        if (stream != nullptr)
            stream->DetachAll();
        return nullptr;
    }
    return stream;
}

// Compares the exact type, so a class derived from either of these two is not plain and keeps
// getting the packet callbacks that DeliverPlain leaves out.
bool TSTransportStream::IsPlainPIDStream(const TSStreamPIDBase& stream) const
{
    const std::type_info& type = typeid(stream);
    return type == typeid(TSStreamPID) || type == typeid(TSStreamPIDSL);
}

TSPESFeed* TSTransportStream::GetDirectFeed(TSStreamPIDBase& stream) const
{
    const std::type_info& type = typeid(stream);
    if (type == typeid(TSStreamPID) || type == typeid(TSStreamPIDSL))
        return &static_cast<TSStreamPID&>(stream).GetPESFeed();
    return nullptr;
}

void TSTransportStream::UpdateRoute(WORD PID)
{
    // No packet carries a PID beyond 13 bits, so no route leads to a stream of one.
    if (PID > TSPacketHdr::kNullPID)
        return;
    // The context lookup masks the PID to 13 bits; without the test above, PID 0x2100 would
    // overwrite the route of 0x0100.
    TSPIDContext& route = GetPIDContext(PID);
    auto range = m_PIDStreams.equal_range(PID);
    TSStreamPIDBase* active = nullptr;
    UINT32 count = 0;
    UINT32 activeCount = 0;
    for (auto it = range.first; it != range.second; ++it, ++count)
        if (!it->second->IsSetAside())
        {
            active = it->second;
            ++activeCount;
        }
    route.only = activeCount == 1 ? active : nullptr;
    // Two streams with one set aside give count 2 and activeCount 1, so only is filled and several
    // is 0. With both set aside, only is null and several is 1.
    route.several = count > 0 && activeCount != 1 ? 1 : 0;
    route.plain = route.only != nullptr && IsPlainPIDStream(*route.only) ? 1 : 0;
    // The PIDs that IsTablePID may take by their number alone (and the few others below the first dynamic one),
    // and the null packets' PID, whose payload goes to no PES layer.
    const bool numbered = PID < kFirstDynamicPID || (PID >= kFirstFixedPMTPID && PID <= kLastFixedPMTPID) ||
                          PID == TSPacketHdr::kNullPID;
    route.direct = route.plain != 0 && !numbered ? 1 : 0;
    // The feed belongs to the stream in only, so the two are replaced together and neither
    // outlasts the stream's place in the map.
    route.feed = route.direct != 0 ? GetDirectFeed(*route.only) : nullptr;
}

bool TSTransportStream::SetAside(WORD PID, const TSStreamPIDBase* stream, bool aside)
{
    auto range = m_PIDStreams.equal_range(PID);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == stream)
        {
            // The stream is reset both when it is set aside and when it is taken back, so data
            // from before the pause is not joined to what follows.
            it->second->Reset();
            it->second->SetSetAside(aside);
            UpdateRoute(PID);
            return true;
        }
    return false;
}

void TSTransportStream::AddStream(TSStreamPIDBase* stream)
{
    if (stream == nullptr)
        return;
    // The map entry comes first because UpdateRoute counts the entries, and listeners are told
    // last, when the stream can already be found and reached.
    m_PIDStreams.emplace(stream->GetPID(), stream);
    UpdateRoute(stream->GetPID());
    m_pLastAdded = stream;
    Publish(E_TransportStreamState::StreamAdded, nullptr);
}

void TSTransportStream::OnPAT(TSTablePAT& pat)
{
    TSTableSupervisor::OnPAT(pat);
    m_PATEvent.SetHeader(&pat);
    Publish(E_TransportStreamState::PAT, &m_PATEvent);
}

void TSTransportStream::OnPMT(TSTablePMT& pmt)
{
    // The base class stores the PMT first. CreatePIDStream depends on that for SL streams, whose
    // ES_ID is looked up in the stored PMTs.
    TSTableSupervisor::OnPMT(pmt);
    for (const TSTablePMT::ESEntry& entry : pmt.GetEntries())
    {
        const WORD pid = entry.elementary_PID;
        auto range = m_PIDStreams.equal_range(pid);
        // The match is by program as well as PID, so a PID listed by two programs gets a stream
        // for each. A stream already made for the program is kept as it is, even if the entry's
        // type has changed.
        bool found = false;
        for (auto it = range.first; it != range.second && !found; ++it)
            found = it->second->GetProgramNumber() == pmt.program_number;
        // A stream made before any PMT listed the PID (0x7FFF, or 0 for one found by its PES header) becomes the
        // program's, so that the PID does not get a second stream.
        for (auto it = range.first; it != range.second && !found; ++it)
        {
            TSStreamPIDBase* stream = it->second;
            const WORD program = stream->GetProgramNumber();
            if (program != TSStreamPIDBase::PROGRAM_UNCLAIMED && program != 0)
                continue;
            stream->SetKey(SPL::StreamKey(pmt.program_number, 0, 0, pid, 1), stream->GetStreamType(),
                           stream->GetESType());
            found = true;
        }
        if (!found)
            CreatePIDStream(pmt, entry, SPL::ES_TYPE_NONE);
    }
    m_PMTEvent.SetHeader(&pmt);
    Publish(E_TransportStreamState::PMT, &m_PMTEvent);
}

bool TSTransportStream::IsDetected(bool force)
{
    if (m_PIDStreams.empty())
        return false;
    if (force)
        return true;

    // The highest section count among the PMT PIDs serves as a clock: once one PID has completed
    // PMT_SECTIONS_ENOUGH sections, programs whose PMT has still not come are no longer waited
    // for.
    UINT32 sections = 0;
    for (const auto& entry : GetTablePIDKinds())
        if (entry.second.kind == kKindPMT && entry.second.count > sections)
            sections = entry.second.count;
    const auto& pmts = GetPMTs();
    for (const TSTablePAT::Entry& program : GetPAT().GetEntries())
    {
        // Program 0 names the network PID.
        if (program.program_number == 0 || pmts.count(program.program_number) != 0)
            continue;
        if (sections >= PMT_SECTIONS_ENOUGH)
            continue;
        SPL_LOG(Logging::CAT_TRACE, 1, L"TSTransportStream::IsDetected not all PMT present");
        return false;
    }

    for (const auto& entry : pmts)
    {
        const TSTablePMT& pmt = *entry.second;
        for (const TSTablePMT::ESEntry& es : pmt.GetEntries())
        {
            // Entries on table PIDs and those of unsupported types are passed over, since waiting
            // for a stream of theirs could hold detection up for good.
            if (IsTablePIDNumber(es.elementary_PID))
                continue;
            TSTablePMTDescriptors descriptors;
            if (!es.ES_info.empty())
                descriptors.Parse(es.ES_info.data(), static_cast<INT32>(es.ES_info.size()));
            if (!IsStreamTypeSupported(es.stream_type, descriptors))
                continue;
            bool present = false;
            auto range = m_PIDStreams.equal_range(es.elementary_PID);
            for (auto it = range.first; it != range.second && !present; ++it)
                present = it->second->GetProgramNumber() == pmt.program_number;
            if (!present)
            {
                SPL_LOG(Logging::CAT_TRACE, 1, L"TSTransportStream::IsDetected not all STREAMS present");
                return false;
            }
        }
    }
    return true;
}

bool TSTransportStream::IsDetectionComplete(bool force)
{
    // Even a forced call fails here when there are no streams at all.
    if (!IsDetected(force))
        return false;
    // The PCR span of the first stream, in PID order, that has seen two PCRs.
    const TSStreamPIDBase* timed = nullptr;
    for (const auto& entry : m_PIDStreams)
    {
        if (entry.second->HasPCRSpan())
        {
            timed = entry.second;
            break;
        }
    }
    bool detected = false;
    bool blocked = false;
    for (auto& entry : m_PIDStreams)
    {
        TSStreamPIDBase* stream = entry.second;
        if (stream->IsDetected(force))
        {
            detected = true;
            continue;
        }
        // A stream without two PCRs of its own is measured by the first timed one. With no timed
        // stream at all, any undetected stream blocks, since nothing shows how long it has been
        // silent.
        const TSStreamPIDBase* span = stream->HasPCRSpan() ? stream : timed;
        // A stream that has had no payload for a second of PCRs does not hold the others up.
        if (stream->HasPayload() || span == nullptr || span->GetPCRSpan() < PCR_SPAN_ENOUGH)
            blocked = true;
    }
    // When forced, one detected stream is enough and the blocked ones are ignored; otherwise
    // silent streams may be missing, but at least one must have been detected.
    if (force)
        return detected;
    return !blocked && detected;
}

void TSTransportStream::CompleteDetection()
{
    for (auto& entry : m_PIDStreams)
        entry.second->CompleteDetection();
}
} // namespace SPL_TS
