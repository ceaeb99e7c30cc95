// The root of a transport stream's parser tree: one event per transport packet comes in; the stream checks the
// continuity counters, hands PCRs to the programs, lets its table supervisor collect PSI and SI, creates a PID
// stream for every supported elementary stream a PMT lists (and, when asked, for PES PIDs no PMT lists), routes
// each packet to the PID streams of its PID, and says when the program structure has been found.
#pragma once

#include <map>
#include <typeinfo>
#include <vector>

#include "containers/ESType.h"
#include "containers/ts/TSPESFeed.h"
#include "containers/ts/TSPIDContext.h"
#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSStreamPIDBase.h"
#include "containers/ts/TSStreamTypeMapping.h"
#include "containers/ts/TSTablePAT.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTableSupervisor.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/BaseEventConsumer.h"
#include "streamlib/BaseStream.h"
#include "streamlib/StreamState.h"

namespace SPL_TS
{
enum class E_TransportStreamState : UINT32
{
    Packet = 0,        // every transport packet; the event is the packet event
    StreamAdded = 4,   // no event; GetLastAddedStream is the stream
    PAT = 5,           // the event holds the PAT just completed
    PMT = 6,           // the event holds the PMT just completed
    ContinuityGap = 7, // a plain event
};

class TSTransportStream : public SPL::BaseStream,
                          public SPL::BaseEventConsumer,
                          public SPL::StreamState<E_TransportStreamState>,
                          public TSTableSupervisor,
                          public TSStreamTypeMapping
{
public:
    using PIDStreamMap = std::multimap<WORD, TSStreamPIDBase*>;

    // What CheckContinuity answers.
    static constexpr UINT32 CONTINUITY_OK = 0;
    static constexpr UINT32 CONTINUITY_GAP = 1;
    static constexpr UINT32 CONTINUITY_REPEATED = 2;
    // PMT sections on one PID after which programs whose PMT never came are passed over.
    static constexpr UINT32 PMT_SECTIONS_ENOUGH = 11;
    // One second at 27 MHz: a stream that got no payload in that span of PCRs does not hold detection up.
    static constexpr LONGLONG PCR_SPAN_ENOUGH = 27000000;
    // A payload that an unannounced PES header is looked for in must be longer than this.
    static constexpr UINT32 UNANNOUNCED_MIN_PAYLOAD = 20;

    TSTransportStream();
    // The PID streams go with it, as children.
    ~TSTransportStream() override;

    // A child that is a PID stream leaves the PID map first.
    void RemoveChild(SPL::BaseRelation* child) override;
    void EndOfStream() override;
    // Whether every program and stream is found and every PID stream has decided (or, without payload over a
    // second of PCRs, does not count); with force, whether some stream has decided.
    virtual bool IsDetectionComplete(bool force);
    virtual void CompleteDetection();
    // PIDs that no PMT lists get a PID stream once their payload starts with an MPEG video or audio PES header.
    virtual void EnableUnannouncedPES();
    // Registers the stream under its PID, then state 4.
    virtual void AddStream(TSStreamPIDBase* stream);
    // The per-packet path; false only for a packet with transport_error_indicator set.
    virtual bool OnTSPacketHdr(SPL::BaseEventParser<TSPacketHdr>* event, SPL::SkipInfo* info);
    // Whether the stream takes OnTSPacket and OnTSPayload as TSStreamPIDBase does: then the packet path does
    // that itself, without the calls. Only streams of the exact classes that keep both answer true.
    virtual bool IsPlainPIDStream(const TSStreamPIDBase& stream) const;
    // The feed that a plain stream's OnPESStart and OnPESData hand their bytes to with its PID and nothing else
    // done, so that the packet path may call it in their place; null when there is none. Only streams of the
    // exact classes that keep both have one.
    virtual TSPESFeed* GetDirectFeed(TSStreamPIDBase& stream) const;
    // Every PCR of a program (0 for a PID no stored PMT lists), 27 MHz units.
    virtual void OnPCR(WORD, LONGLONG) {}
    // A new PID stream, already a child; null when none can be made.
    virtual TSStreamPIDBase* CreateStream(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType);
    // Whether every program of the PAT has its PMT (unless some PMT PID delivered 11 sections) and every
    // supported stream of every PMT has a PID stream; with force, whether there is any PID stream.
    virtual bool IsDetected(bool force);

    // Packet events go to OnTSPacketHdr; any other answers false.
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        // Once per packet: the consumer's own event type is told by its type alone, before the general cast.
        using PacketEvent = SPL::BaseEventParser<TSPacketHdr>;
        if (event != nullptr && typeid(*event) == typeid(PacketEvent))
            return OnTSPacketHdr(static_cast<PacketEvent*>(event), info);
        return OnOtherEvent(event, info);
    }
    // What OnEvent does with an event of the packet consumer: its own packet event is known by its address.
    using ConsumerEventClass = TSTransportStream;
    bool OnConsumerEvent(const TSTransportStreamParserConsumer& consumer, SPL::BaseEvent* event, SPL::SkipInfo* info)
    {
        if (consumer.IsPacketEvent(event))
            return OnTSPacketHdr(static_cast<SPL::BaseEventParser<TSPacketHdr>*>(event), info);
        return OnEvent(event, info);
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    // The PID streams forget what is in progress, the continuity counters are forgotten and unannounced PES is
    // off again; PID streams, gap counts and tables stay.
    void Reset() override;

    void OnPAT(TSTablePAT& pat) override;
    // Each entry's PID gets a stream of the program unless it has one; a stream of no program yet is claimed.
    void OnPMT(TSTablePMT& pmt) override;

    // The ES_Descriptor that the SL_descriptor of the PID's PMT entry names, once an object descriptor carried
    // it; null otherwise.
    const SPL_MPEG4::MPEG4DescriptorES* FindSLESDescriptor(WORD PID) const;
    // The stream for one ES entry of a PMT, registered; null when the entry is not supported or none is made.
    TSStreamPIDBase* CreatePIDStream(const TSTablePMT& pmt, const TSTablePMT::ESEntry& entry, UINT32 requested);
    // A stream of the PID set aside stays a child and in the PID map (a PMT finds it, PCRs and the end of the
    // stream reach it) but gets no packet; set aside or taken back, it forgets what it had in progress, so that it
    // starts again at its next unit start. The stream is only compared until it is found under the PID; false when
    // it is not there.
    bool SetAside(WORD PID, const TSStreamPIDBase* stream, bool aside);
    // The PID streams of the PID in registration order.
    void GetPIDStreams(WORD PID, std::vector<TSStreamPIDBase*>& streams) const;
    // CONTINUITY_OK (in order, or not checked), CONTINUITY_GAP or CONTINUITY_REPEATED.
    UINT32 CheckContinuity(const TSPacketHdr& hdr);

    const PIDStreamMap& GetPIDStreamMap() const { return m_PIDStreams; }
    TSStreamPIDBase* GetLastAddedStream() const { return m_pLastAdded; }
    UINT64 GetTotalGaps() const { return m_qwTotalGaps; }
    // The gaps counted on the PID; 0 for a PID not seen.
    UINT64 GetGapCount(WORD PID) const;
    // Repeated packets dropped.
    UINT64 GetRepeatedPackets() const { return m_qwRepeatedPackets; }
    bool IsUnannouncedPESEnabled() const { return m_bUnannouncedPES != 0; }

protected:
    // What the PID streams of a packet are handed.
    struct PacketView
    {
        LONGLONG position;
        const BYTE* data;
        UINT32 packetBytes;
        UINT32 payloadOffset;
        UINT32 payloadSize; // 0 without payload
        BYTE discontinuity;
        BYTE unitStart;
        BYTE scrambled;
        BYTE tablePID;
        INT32 PIDKind;
        WORD PID;
        const BYTE* section;
        INT32 sectionSize;
    };
    void DeliverPacket(TSStreamPIDBase* stream, const PacketView& packet);
    // What OnTSPacketHdr does, for an override to call in its place: seen whole where it is called, the packet
    // that most streams are made of costs no call beyond its stream's.
    bool TakePacket(SPL::BaseEventParser<TSPacketHdr>* event, SPL::SkipInfo* info)
    {
        const TSPacketHdr& hdr = *event->GetHeader();
        Publish(E_TransportStreamState::Packet, event);
        info->skip = hdr.GetPacketSize();
        TSPIDContext& context = GetPIDContext(hdr.PID());
        if (context.direct != 0 && context.tableKind == 0 && hdr.IsPlainPayload())
        {
            // The answer of the general steps for such a packet in step: no gap, no PCR, no section, the one
            // stream noting the payload and taking it as the continuation or the start of a PES packet.
            const BYTE counter = hdr.continuity_counter();
            const BYTE state = context.continuity;
            if (state != TSPIDContext::CONTINUITY_NOT_SEEN && counter == ((state + 1) & 0x0F))
            {
                context.continuity = counter;
                TSStreamPIDBase* stream = context.only;
                stream->NotePayload();
                constexpr UINT32 offset = 4;
                const LONGLONG position = event->m_llPosition + offset;
                const BYTE* payload = event->m_pData + offset;
                if (TSPESFeed* feed = context.feed)
                {
                    // What the stream's own calls would do, without them.
                    const WORD pid = stream->GetPID();
                    if (hdr.payload_unit_start_indicator() != 0)
                        feed->OnPESStart(position, payload, TSPacketHdr::kPacketSize - offset, 0, pid);
                    else
                        feed->OnPESData(position, payload, TSPacketHdr::kPacketSize - offset, 0, pid);
                    return true;
                }
                if (hdr.payload_unit_start_indicator() != 0)
                    stream->OnPESStart(position, payload, TSPacketHdr::kPacketSize - offset, 0);
                else
                    stream->OnPESData(position, payload, TSPacketHdr::kPacketSize - offset, 0);
                return true;
            }
        }
        return TakeGeneralPacket(event, context);
    }
    // The PCR to the programs whose stored PMT lists the PID (program 0 when none does) and their PID streams.
    void DistributePCR(WORD PID, LONGLONG PCR);
    void SendPCR(WORD program_number, LONGLONG PCR);
    // A PID stream for a PID no PMT lists, when its payload starts with an MPEG video or audio PES header.
    TSStreamPIDBase* CreateUnannouncedStream(const PacketView& packet);

private:
    bool OnOtherEvent(SPL::BaseEvent* event, SPL::SkipInfo* info);
    // After the map changed for the PID.
    void UpdateRoute(WORD PID);
    // A gap on the PID, in the totals; apart from the continuity test, which every packet runs.
    [[gnu::noinline]] void CountGap(WORD PID);
    // The steps of a packet after its state-0 notification.
    bool TakeGeneralPacket(SPL::BaseEventParser<TSPacketHdr>* event, TSPIDContext& context);
    // CheckContinuity with the PID's context at hand.
    UINT32 CheckContinuity(const TSPacketHdr& hdr, TSPIDContext& context);
    // DeliverPacket to a stream that takes the packet and its payload as the base does.
    void DeliverPlain(TSStreamPIDBase* stream, const PacketView& packet);
    void DeliverData(TSStreamPIDBase* stream, const PacketView& packet);

    PIDStreamMap m_PIDStreams;
    std::map<WORD, UINT64> m_GapCounts;
    UINT64 m_qwTotalGaps = 0;
    TSStreamPIDBase* m_pLastAdded = nullptr;
    BYTE m_bUnannouncedPES = 0;
    UINT64 m_qwRepeatedPackets = 0;
    SPL::BaseEventParser<TSTablePAT> m_PATEvent;
    SPL::BaseEventParser<TSTablePMT> m_PMTEvent;
    SPL::BaseEvent m_GapEvent;
};
} // namespace SPL_TS
