// Format "ts": every transport packet, as {"pid", "cc", "pusi", "afc", ["pcr",] "tei", "scrambling"}, and every
// complete PAT, PMT, NIT, SDT and EIT section as {"table": ..., "pos", "pid", ...}, each table once until it
// changes; the tables are those the table supervisor collects. A PMT with MPEG-4 SL streams adds its initial
// object descriptor ({"table": "IOD", ...}), an object-descriptor PID the object descriptors received so far
// ({"table": "OD", ...}), each likewise once until it changes. The packet size is measured from the file first
// and handed to the consumer.
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "Dump.h"
#include "containers/ESType.h"
#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSStreamTypeMapping.h"
#include "containers/ts/TSTableEIT.h"
#include "containers/ts/TSTableNIT.h"
#include "containers/ts/TSTablePAT.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "containers/ts/TSTableSDT.h"
#include "containers/ts/TSTableSupervisor.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/BaseESStream.h"

namespace
{
using dump::HexBytes;
using SPL_TS::TSPacketHdr;

// The spacing at which sync bytes repeat from some offset near the file start: 188, 192 or 204, or 188 when
// none holds for the packets the file has (up to eight). Not the container probe's measure: the probe gives a size
// only to a buffer it takes for a transport stream, and this format reads any file of packets, a file of two or
// three too.
BYTE MeasurePacketSize(const dump::FileBytes& file)
{
    // Offsets up to 203 are enough: even if the file begins in the middle of a packet of the
    // largest size, the next sync byte lies within that range.
    for (size_t offset = 0; offset < 204 && offset < file.size(); ++offset)
    {
        if (file[offset] != TSPacketHdr::kSyncByte)
            continue;
        // The sizes are tried in this order at each sync byte, and the first that holds wins. A
        // stray byte with the sync value is passed over when none of the three chains from it
        // holds.
        for (size_t size : {188u, 192u, 204u})
        {
            size_t seen = 0;
            size_t at = offset;
            while (seen < 8 && at < file.size() && file[at] == TSPacketHdr::kSyncByte)
            {
                ++seen;
                at += size;
            }
            // A chain counts only if it ended at eight hits or at the end of the file, not at a
            // mismatch. With three packets of 188 bytes (564 in all), at runs 0, 188, 376, 564 and
            // seen is 3, so 188 is returned. A lone packet gives seen = 1 and falls through to the
            // default.
            if (seen >= 2 && (seen == 8 || at >= file.size()))
                return static_cast<BYTE>(size);
        }
    }
    return 188;
}

std::vector<long long> Kinds(const SPL_TS::TSTablePMTDescriptors& d)
{
    return std::vector<long long>(d.GetKinds().begin(), d.GetKinds().end());
}

// Builds the text of a JSON array, which the caller inserts with Raw. The index is bounded by
// kStoredSets as well as by count, so a count above the stored number does not read past the
// array.
std::string HexArray(const SPL_MPEG4::MPEG4ConfigAVCSpecific::ParameterSet* sets, UINT32 count)
{
    std::string json = "[";
    for (UINT32 i = 0; i < count && i < SPL_MPEG4::MPEG4ConfigAVCSpecific::kStoredSets; ++i)
    {
        if (sets[i].length == 0)
            continue;
        // The test is for text after the opening bracket, not for i > 0, because empty sets are
        // skipped. Lengths 0 and 4 give one element with no comma before it.
        if (json.size() > 1)
            json += ",";
        json += dump::Quote(HexBytes(sets[i].data, sets[i].length));
    }
    return json + "]";
}

// The flags and field lengths are printed for every descriptor. The values that depend on a flag
// follow only when that flag calls for them, so a missing key means "not applicable" and not zero.
dump::Fields DescribeSLConfig(const SPL_MPEG4::MPEG4DescriptorSLConfig& sl)
{
    dump::Fields f;
    f.Int("predefined", sl.predefined)
        .Int("use_au_start", sl.useAccessUnitStartFlag)
        .Int("use_au_end", sl.useAccessUnitEndFlag)
        .Int("use_random_access", sl.useRandomAccessPointFlag)
        .Int("random_access_only", sl.hasRandomAccessUnitsOnlyFlag)
        .Int("use_padding", sl.usePaddingFlag)
        .Int("use_timestamps", sl.useTimeStampsFlag)
        .Int("use_idle", sl.useIdleFlag)
        .Int("duration", sl.durationFlag)
        .UInt("timestamp_resolution", sl.timeStampResolution)
        .UInt("ocr_resolution", sl.OCRResolution)
        .Int("timestamp_length", sl.timeStampLength)
        .Int("ocr_length", sl.OCRLength)
        .Int("au_length", sl.AU_Length)
        .Int("instant_bitrate_length", sl.instantBitrateLength)
        .Int("degradation_priority_length", sl.degradationPriorityLength)
        .Int("au_seqnum_length", sl.AU_seqNumLength)
        .Int("packet_seqnum_length", sl.packetSeqNumLength);
    if (sl.durationFlag != 0)
        f.UInt("time_scale", sl.timeScale)
            .Int("au_duration", sl.accessUnitDuration)
            .Int("cu_duration", sl.compositionUnitDuration);
    // This condition is the reverse of the one above: the start times apply when the SL packets
    // carry no time stamps of their own.
    if (sl.useTimeStampsFlag == 0)
        f.UInt("start_dts", sl.startDecodingTimeStamp).UInt("start_cts", sl.startCompositionTimeStamp);
    return f;
}

dump::Fields DescribeDecoderConfig(const SPL_MPEG4::MPEG4DescriptorDecoderConfig& dc)
{
    dump::Fields f;
    f.Int("object_type", dc.objectTypeIndication)
        .Int("stream_type", dc.streamType)
        .Int("up_stream", dc.upStream)
        .UInt("buffer_size", dc.bufferSizeDB)
        .UInt("max_bitrate", dc.maxBitrate)
        .UInt("avg_bitrate", dc.avgBitrate);
    const SPL_MPEG4::MPEG4DescriptorDecoderSpecificInfo& dsi = dc.m_DecoderSpecificInfo;
    // Without decoder-specific info the result ends with the six general fields.
    if (!dsi.IsValid())
        return f;
    const auto& asc = dsi.m_AudioSpecific;
    const auto& avc = dsi.m_AVCSpecific;
    // At most one form is printed, tested in the order audio, AVC, other. If none is valid, no
    // configuration key appears at all.
    if (asc.IsValid())
        f.Obj("audio", dump::Fields()
                           .Int("object_type", asc.audioObjectType)
                           .Int("sampling_frequency_index", asc.samplingFrequencyIndex)
                           .UInt("sampling_frequency", asc.samplingFrequency)
                           .Int("channel_configuration", asc.channelConfiguration)
                           .Str("config", HexBytes(asc.GetData(), asc.GetLength())));
    else if (avc.IsValid())
        f.Obj("avc", dump::Fields()
                         .Int("version", avc.configurationVersion)
                         .Int("profile", avc.AVCProfileIndication)
                         .Int("compatibility", avc.profile_compatibility)
                         .Int("level", avc.AVCLevelIndication)
                         .Int("length_size_minus_one", avc.lengthSizeMinusOne)
                         .Raw("sps", HexArray(avc.sequenceParameterSets, avc.numOfSequenceParameterSets))
                         .Raw("pps", HexArray(avc.pictureParameterSets, avc.numOfPictureParameterSets)));
    else if (dsi.m_Other.IsValid())
        f.Str("config", HexBytes(dsi.m_Other.GetData(), dsi.m_Other.GetLength()));
    return f;
}

// Serves both the IOD and the OD lines, so a stream is described by the same keys in either. The
// decoder and SL configurations are nested objects, added only when valid, and ocr_es_id appears
// only when its flag is set.
std::vector<dump::Fields> DescribeESDescriptors(const std::vector<SPL_MPEG4::MPEG4DescriptorES>& list)
{
    std::vector<dump::Fields> items;
    for (const SPL_MPEG4::MPEG4DescriptorES& es : list)
    {
        dump::Fields f;
        f.Int("es_id", es.ES_ID)
            .Int("stream_dependence", es.streamDependenceFlag)
            .Int("url", es.URL_Flag)
            .Int("ocr_stream", es.OCRstreamFlag)
            .Int("priority", es.streamPriority);
        if (es.OCRstreamFlag != 0)
            f.Int("ocr_es_id", es.OCR_ES_Id);
        if (es.m_DecoderConfig.IsValid())
            f.Obj("decoder_config", DescribeDecoderConfig(es.m_DecoderConfig));
        if (es.m_SLConfig.IsValid())
            f.Obj("sl_config", DescribeSLConfig(es.m_SLConfig));
        items.push_back(f);
    }
    return items;
}

// Collects the tables through the transport stream's table supervisor and prints each table that completes,
// unless it equals what was printed last for the same section; likewise the initial object descriptor of a PMT
// with MPEG-4 SL streams and the object descriptors of its object-descriptor PIDs.
class TableCollector : public SPL_TS::TSTableSupervisor
{
public:
    explicit TableCollector(dump::Output& out) : m_Out(out) {}

    void OnPacket(const SPL::BaseEventParser<TSPacketHdr>& packet)
    {
        // The position has to be stored before ProcessPacket, which leads to the table overrides
        // below, and those print with m_llPos. The "pos" of a table is therefore that of the
        // packet being processed when it is handed over, not of the packet in which its section
        // began.
        m_llPos = packet.m_llPosition;
        const BYTE* section = nullptr;
        INT32 size = 0;
        const bool done = ProcessPacket(packet, &section, &size);
        const WORD pid = packet.GetHeader()->PID();
        const auto kind = GetTablePIDKinds().find(pid);
        // Object descriptors have no override here, so they are picked up after a finished
        // section. The PID's kind is checked too, because done by itself does not say which sort
        // of section was finished. The end() test must stay ahead of the access to kind->second.
        if (done && kind != GetTablePIDKinds().end() && kind->second.kind == kKindObjectDescriptor)
            PrintObjectDescriptors(pid);
    }

    void OnPAT(SPL_TS::TSTablePAT& pat) override
    {
        // The base handler still has to run for PAT and PMT, since overriding it would otherwise
        // cut off the supervisor's own handling of the table.
        TSTableSupervisor::OnPAT(pat);
        Print("PAT", 0x0000, pat, [&](dump::Fields& f) { DescribePAT(pat, f); });
    }
    void OnPMT(SPL_TS::TSTablePMT& pmt) override
    {
        TSTableSupervisor::OnPMT(pmt);
        Print("PMT", pmt.PID, pmt, [&](dump::Fields& f) { DescribePMT(pmt, f); });
        bool sl = false;
        // Type 0x12 is an SL stream carried in PES packets and 0x13 one carried in sections; one
        // such entry is enough. A PMT without either prints no IOD, even if GetIOD returns a valid
        // one.
        for (const auto& e : pmt.GetEntries())
            sl = sl || e.stream_type == 0x12 || e.stream_type == 0x13;
        if (sl && GetIOD().IsValid())
            PrintIOD(pmt);
    }
    // For NIT, SDT and EIT the PID given to Print is the fixed DVB value, 0x10, 0x11 or 0x12. It
    // is not read from the packet, and it becomes part of the key under which the table is
    // remembered.
    void OnNIT(SPL_TS::TSTableNIT& nit) override
    {
        Print("NIT", 0x0010, nit, [&](dump::Fields& f) { DescribeNIT(nit, f); });
    }
    void OnSDT(SPL_TS::TSTableSDT& sdt) override
    {
        Print("SDT", 0x0011, sdt, [&](dump::Fields& f) { DescribeSDT(sdt, f); });
    }
    void OnEIT(SPL_TS::TSTableEIT& eit) override
    {
        Print("EIT", 0x0012, eit, [&](dump::Fields& f) { DescribeEIT(eit, f); });
    }

private:
    // A repetition differs from what was printed only by its position.
    template <class Describe>
    void PrintOnce(const std::tuple<WORD, int, WORD, BYTE>& key, const char* name, WORD pid, Describe describe)
    {
        // describe runs twice, first into this body for the comparison and then into the line to
        // print. It must therefore give the same fields both times and leave the position out;
        // with the position in the body, every repetition would look new.
        dump::Fields body;
        describe(body);
        // A new key gets an empty string here, which differs from any body with fields, so the
        // first table is printed. Only the latest text is kept: contents A, A, B, A give three
        // lines, for A, B and A again.
        std::string& last = m_Printed[key];
        if (last == body.Text())
            return;
        last = body.Text();
        dump::Fields line;
        line.Str("table", name).Int("pos", m_llPos).Int("pid", pid);
        describe(line);
        m_Out.Line(line);
    }
    // Sections of one table are remembered separately, so section 1 does not displace section 0.
    // The version number is neither in this key nor among the described fields, so a new version
    // with the same contents prints nothing.
    template <class Describe> void Print(const char* name, WORD pid, const SPL_TS::TSTable& table, Describe describe)
    {
        PrintOnce(
            std::make_tuple(pid, static_cast<int>(table.table_id), table.table_id_extension, table.section_number),
            name, pid, describe);
    }

    // The program number is taken from the PMT and also fills the key's extension slot, which
    // keeps the descriptors of different programs apart.
    void PrintIOD(const SPL_TS::TSTablePMT& pmt)
    {
        const SPL_MPEG4::MPEG4DescriptorIOD& iod = GetIOD();
        auto describe = [&](dump::Fields& f)
        {
            f.Int("program_number", pmt.program_number)
                .Int("scope", iod.Scope_of_IOD_label)
                .Int("label", iod.IOD_label)
                .Int("od_id", iod.ObjectDescriptorID)
                .Int("url", iod.URL_Flag)
                .Int("include_inline", iod.includeInlineProfileLevelFlag)
                .IntArr("profiles",
                        {iod.ODProfileLevelIndication, iod.sceneProfileLevelIndication, iod.audioProfileLevelIndication,
                         iod.visualProfileLevelIndication, iod.graphicsProfileLevelIndication})
                .Arr("es", DescribeESDescriptors(iod.GetESDescriptors()));
        };
        PrintOnce(std::make_tuple(pmt.PID, kIODKey, pmt.program_number, 0), "IOD", pmt.PID, describe);
    }

    // Prints the whole list gathered so far, not just what the last section brought, so a later
    // line for the same PID can repeat earlier objects and add new ones. The list is built once,
    // before PrintOnce, and both runs of the lambda use it.
    void PrintObjectDescriptors(WORD pid)
    {
        std::vector<dump::Fields> objects;
        for (const auto& od : GetSection14496().GetObjectDescriptors())
            objects.push_back(dump::Fields()
                                  .Int("od_id", od->ObjectDescriptorID)
                                  .Int("url", od->URL_Flag)
                                  .Arr("es", DescribeESDescriptors(od->GetESDescriptors())));
        PrintOnce(std::make_tuple(pid, kODKey, 0, 0), "OD", pid, [&](dump::Fields& f) { f.Arr("objects", objects); });
    }

    void DescribePAT(const SPL_TS::TSTablePAT& pat, dump::Fields& f)
    {
        std::vector<dump::Fields> programs;
        for (const auto& e : pat.GetEntries())
        {
            // Program number 0 does not name a program; its PID is that of the network information
            // table, so it gets a key of its own.
            if (e.program_number == 0)
                programs.push_back(dump::Fields().Int("program_number", 0).Int("network_pid", e.PID));
            else
                programs.push_back(dump::Fields().Int("program_number", e.program_number).Int("pmt_pid", e.PID));
        }
        f.Int("transport_stream_id", pat.table_id_extension).Arr("programs", programs);
    }
    void DescribePMT(const SPL_TS::TSTablePMT& pmt, dump::Fields& f)
    {
        std::vector<dump::Fields> streams;
        for (const auto& e : pmt.GetEntries())
        {
            // A fresh object for each entry keeps the kinds of one stream from showing up under
            // the next.
            SPL_TS::TSTablePMTDescriptors descriptors;
            BYTE mapped = 0;
            UINT32 esType = 0;
            // The result is only reported: an unsupported stream is still listed, with its raw
            // descriptor bytes, so nothing in the PMT is hidden by the mapping. MapPMTEntry also
            // fills mapped, which is not printed.
            const bool supported =
                m_Mapping.MapPMTEntry(e.stream_type, e.elementary_PID, e.ES_info.data(),
                                      static_cast<INT32>(e.ES_info.size()), 0, descriptors, &mapped, &esType);
            streams.push_back(dump::Fields()
                                  .Int("stream_type", e.stream_type)
                                  .Int("pid", e.elementary_PID)
                                  .IntArr("kinds", Kinds(descriptors))
                                  .Int("es_type", esType)
                                  .Bool("supported", supported)
                                  .Str("es_info", HexBytes(e.ES_info.data(), e.ES_info.size())));
        }
        f.Int("program_number", pmt.program_number)
            .Int("pcr_pid", pmt.PCR_PID)
            .Str("program_info", HexBytes(pmt.GetProgramInfo(), pmt.program_info_length))
            .Arr("streams", streams);
    }

    void DescribeNIT(const SPL_TS::TSTableNIT& nit, dump::Fields& f)
    {
        std::vector<dump::Fields> streams;
        for (const auto& e : nit.GetEntries())
            streams.push_back(dump::Fields()
                                  .Int("transport_stream_id", e.transport_stream_id)
                                  .Int("original_network_id", e.original_network_id)
                                  .Str("descriptors", HexBytes(e.m_Descriptors.data(), e.m_Descriptors.size())));
        // In a NIT the table_id_extension field holds the network id. The table_id is printed as
        // well, because tables for the actual network and for other networks share one PID.
        f.Int("table_id", nit.table_id)
            .Int("network_id", nit.table_id_extension)
            .Str("network_descriptors", HexBytes(nit.GetNetworkDescriptors(), nit.network_descriptors_length))
            .Arr("transport_streams", streams);
    }

    void DescribeSDT(const SPL_TS::TSTableSDT& sdt, dump::Fields& f)
    {
        std::vector<dump::Fields> services;
        for (const auto& e : sdt.GetEntries())
            services.push_back(dump::Fields()
                                   .Int("service_id", e.service_id)
                                   .Int("eit_schedule", e.EIT_schedule_flag)
                                   .Int("eit_present_following", e.EIT_present_following_flag)
                                   .Int("running_status", e.running_status)
                                   .Int("free_ca_mode", e.free_CA_mode)
                                   .Str("descriptors", HexBytes(e.m_Descriptors.data(), e.m_Descriptors.size())));
        f.Int("table_id", sdt.table_id)
            .Int("transport_stream_id", sdt.transport_stream_id())
            .Int("original_network_id", sdt.original_network_id)
            .Arr("services", services);
    }

    // The table_id in the result separates present/following from schedule tables, which arrive on
    // the same PID. Start time and duration are printed as the entry holds them, with no
    // conversion here.
    void DescribeEIT(const SPL_TS::TSTableEIT& eit, dump::Fields& f)
    {
        std::vector<dump::Fields> events;
        for (const auto& e : eit.GetEntries())
            events.push_back(dump::Fields()
                                 .Int("event_id", e.event_id)
                                 .UInt("start_time", e.start_time)
                                 .UInt("duration", e.duration)
                                 .Int("running_status", e.running_status)
                                 .Int("free_ca_mode", e.free_CA_mode));
        f.Int("table_id", eit.table_id)
            .Int("service_id", eit.service_id())
            .Int("transport_stream_id", eit.transport_stream_id)
            .Int("original_network_id", eit.original_network_id)
            .Arr("events", events);
    }

    // Keys of the MPEG-4 lines beside the tables' (table_id is 8 bits).
    static constexpr int kIODKey = 0x100;
    // Both keys lie above 0xFF, so they cannot meet a real table_id on the same PID. This is why
    // the tuple's second element is an int: a BYTE would cut 0x101 down to 0x01.
    static constexpr int kODKey = 0x101;

    dump::Output& m_Out;
    SPL_TS::TSStreamTypeMapping m_Mapping;
    LONGLONG m_llPos = 0;
    // Text last printed for each key of PID, table_id or MPEG-4 key, extension and section number.
    // Entries are replaced but not removed, so the map grows with the number of different sections
    // in the file.
    std::map<std::tuple<WORD, int, WORD, BYTE>, std::string> m_Printed;
};

enum class TsState : UINT32
{
    Packet = 0,
};

// Hands every packet to the listeners and moves the scan on by the packet size.
class TsDumpStream : public SPL::BaseESStream<TsState>
{
public:
    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        return Dispatch(this, event, info, &TsDumpStream::OnPacket);
    }
    bool OnPacket(SPL::BaseEventParser<TSPacketHdr>* e, UINT32* skip)
    {
        // The step is the packet size reported by the header: with 192-byte packets the scan goes
        // from 0 to 192. A smaller step could take a payload byte with the sync value for the
        // start of a packet.
        return OnTyped(TsState::Packet, e, skip, e->GetHeader()->GetPacketSize());
    }
};

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out), m_Tables(out) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The casts need no state check, because this printer is subscribed only to a
        // TsDumpStream, whose single state carries this event type.
        auto* stream = static_cast<TsDumpStream*>(source);
        auto* event = static_cast<SPL::BaseEventParser<TSPacketHdr>*>(stream->GetEvent());
        const TSPacketHdr& hdr = *event->GetHeader();
        dump::Fields f;
        f.Int("pid", hdr.PID())
            .Int("cc", hdr.continuity_counter())
            .Int("pusi", hdr.payload_unit_start_indicator())
            .Int("afc", hdr.adaptation_field_control());
        // The order of the two tests matters: the adaptation field is consulted only when the
        // packet has one. A packet without a PCR gets no "pcr" key, so a printed 0 is a real
        // value.
        if (hdr.HasAdaptationField() && hdr.GetAdaptationField()->HasPCR())
            f.UInt("pcr", hdr.GetAdaptationField()->PCR);
        f.Int("tei", hdr.transport_error_indicator()).Int("scrambling", hdr.transport_scrambling_control());
        m_Out.Unit(event->m_llPosition, f);
        // The tables come after the packet's own line, so a table line follows the line of the
        // packet that completed it.
        m_Tables.OnPacket(*event);
    }

private:
    dump::Output& m_Out;
    TableCollector m_Tables;
};

class TsFormat : public dump::Format
{
public:
    const char* Name() const override { return "ts"; }
    const char* Help() const override
    {
        return "every transport packet, every PAT, PMT, NIT, SDT and EIT, and the MPEG-4 object descriptors";
    }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        // Measured on the whole file before parsing starts, so the result does not depend on how
        // the options have the data fed in.
        const BYTE packetSize = MeasurePacketSize(file);
        // The stream is given a pointer to this object, so it has to live until RunProcessor
        // returns.
        Printer printer(out);
        dump::RunProcessor<Parser, Consumer, TsDumpStream>(
            options, file, [&](SPL::ParserProcessor<Parser, Consumer, TsDumpStream>& processor) {
                // The consumer gets the measured packet size before the first byte, as the container probe
                // hands it in.
                processor.GetConsumer().SetPacketSize(packetSize);
                processor.GetStream().Subscribe(&printer);
            });
        return 0;
    }

private:
    using Parser = SPL_TS::TSTransportStreamParser;
    using Consumer = SPL_TS::TSTransportStreamParserConsumer;
};
KOLBRIN_DUMP_FORMAT(TsFormat);
} // namespace
