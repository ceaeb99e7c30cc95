// Format "ts": every transport packet, as {"pid", "cc", "pusi", "afc", ["pcr",] "tei", "scrambling"}, and every
// complete PAT, PMT, NIT, SDT and EIT section as {"table": ..., "pos", "pid", ...}, each table once until it
// changes. The packet size is measured from the file first and handed to the consumer.
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "Dump.h"
#include "containers/ESType.h"
#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSTablePMTDescriptors.h"
#include "containers/ts/TSTableEIT.h"
#include "containers/ts/TSTableNIT.h"
#include "containers/ts/TSTablePAT.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTableSDT.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/BaseESStream.h"

namespace
{
using dump::HexBytes;
using SPL_TS::TSPacketHdr;

// The spacing at which sync bytes repeat from some offset near the file start: 188, 192 or 204, or 188 when
// none holds for the packets the file has (up to eight).
BYTE MeasurePacketSize(const std::vector<std::uint8_t>& file)
{
    for (size_t offset = 0; offset < 204 && offset < file.size(); ++offset)
    {
        if (file[offset] != TSPacketHdr::kSyncByte)
            continue;
        for (size_t size : {188u, 192u, 204u})
        {
            size_t seen = 0;
            size_t at = offset;
            while (seen < 8 && at < file.size() && file[at] == TSPacketHdr::kSyncByte)
            {
                ++seen;
                at += size;
            }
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

// Collects sections on PID 0, the PMT PIDs of the last PAT and the NIT, SDT and EIT PIDs, and prints each
// table that completes, unless it equals what was printed last for the same section.
class TableCollector
{
public:
    explicit TableCollector(dump::Output& out) : m_Out(out) {}

    void OnPacket(LONGLONG pos, const BYTE* data, const TSPacketHdr& hdr)
    {
        if (!hdr.IsValid() || !hdr.HasPayload() || hdr.transport_scrambling_control() != 0)
            return;
        SPL_TS::TSTable* table = TableOf(hdr.PID());
        if (table == nullptr)
            return;
        const BYTE* payload = data + hdr.GetPayloadOffset();
        INT32 size = hdr.GetPayloadSize();
        if (hdr.payload_unit_start_indicator() == 0)
        {
            Add(pos, hdr.PID(), table, payload, size, false);
            return;
        }
        // ISO/IEC 13818-1 2.4.4.2: pointer_field counts the bytes that end the previous section.
        if (size < 1)
            return;
        const INT32 pointer = payload[0];
        if (1 + pointer > size)
            return;
        if (pointer > 0)
            Add(pos, hdr.PID(), table, payload + 1, pointer, false);
        payload += 1 + pointer;
        size -= 1 + pointer;
        // Several sections may follow one another; 0xFF where a table_id would be is stuffing.
        while (size > 0 && payload[0] != 0xFF)
        {
            const INT32 taken = Add(pos, hdr.PID(), table, payload, size, true);
            if (taken <= 0 || taken >= size)
                break;
            payload += taken;
            size -= taken;
        }
    }

private:
    SPL_TS::TSTable* TableOf(WORD pid)
    {
        switch (pid)
        {
        case 0x0000:
            return &m_PAT;
        case 0x0010:
            return &m_NIT;
        case 0x0011:
            return &m_SDT;
        case 0x0012:
            return &m_EIT;
        default:
            break;
        }
        auto it = m_PMTs.find(pid);
        return it != m_PMTs.end() ? it->second.get() : nullptr;
    }

    INT32 Add(LONGLONG pos, WORD pid, SPL_TS::TSTable* table, const BYTE* data, INT32 size, bool start)
    {
        INT32 taken = size;
        if (table->AddAndParse(data, &taken, start))
            Print(pos, pid, table);
        return taken;
    }

    void Print(LONGLONG pos, WORD pid, SPL_TS::TSTable* table)
    {
        // A repetition differs from what was printed only by its position.
        dump::Fields body;
        const char* name = Describe(table, body);
        const auto key = std::make_tuple(pid, table->table_id, table->table_id_extension, table->section_number);
        std::string& last = m_Printed[key];
        if (last != body.Text())
        {
            last = body.Text();
            dump::Fields line;
            line.Str("table", name).Int("pos", pos).Int("pid", pid);
            Describe(table, line);
            m_Out.Line(line);
        }
        if (table == &m_PAT)
            FollowPAT();
    }

    const char* Describe(SPL_TS::TSTable* table, dump::Fields& f)
    {
        if (table == &m_PAT)
            return DescribePAT(f), "PAT";
        if (table == &m_NIT)
            return DescribeNIT(f), "NIT";
        if (table == &m_SDT)
            return DescribeSDT(f), "SDT";
        if (table == &m_EIT)
            return DescribeEIT(f), "EIT";
        return DescribePMT(static_cast<SPL_TS::TSTablePMT&>(*table), f), "PMT";
    }

    // The PMT PIDs are those of the last PAT; a PMT still collecting on a PID that stays listed is kept.
    void FollowPAT()
    {
        std::map<WORD, std::unique_ptr<SPL_TS::TSTablePMT>> pmts;
        for (const auto& e : m_PAT.GetEntries())
        {
            if (e.program_number == 0 || pmts.count(e.PID) != 0)
                continue;
            auto it = m_PMTs.find(e.PID);
            pmts[e.PID] = it != m_PMTs.end() ? std::move(it->second) : std::make_unique<SPL_TS::TSTablePMT>();
            pmts[e.PID]->PID = e.PID;
        }
        m_PMTs = std::move(pmts);
    }

    void DescribePAT(dump::Fields& f)
    {
        std::vector<dump::Fields> programs;
        for (const auto& e : m_PAT.GetEntries())
        {
            if (e.program_number == 0)
                programs.push_back(dump::Fields().Int("program_number", 0).Int("network_pid", e.PID));
            else
                programs.push_back(dump::Fields().Int("program_number", e.program_number).Int("pmt_pid", e.PID));
        }
        f.Int("transport_stream_id", m_PAT.table_id_extension).Arr("programs", programs);
    }

    void DescribePMT(const SPL_TS::TSTablePMT& pmt, dump::Fields& f)
    {
        std::vector<dump::Fields> streams;
        for (const auto& e : pmt.GetEntries())
        {
            SPL_TS::TSTablePMTDescriptors descriptors;
            BYTE mapped = 0;
            UINT32 esType = 0;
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

    void DescribeNIT(dump::Fields& f)
    {
        std::vector<dump::Fields> streams;
        for (const auto& e : m_NIT.GetEntries())
            streams.push_back(dump::Fields()
                                  .Int("transport_stream_id", e.transport_stream_id)
                                  .Int("original_network_id", e.original_network_id)
                                  .Str("descriptors", HexBytes(e.m_Descriptors.data(), e.m_Descriptors.size())));
        f.Int("table_id", m_NIT.table_id)
            .Int("network_id", m_NIT.table_id_extension)
            .Str("network_descriptors",
                 HexBytes(m_NIT.GetNetworkDescriptors(), m_NIT.network_descriptors_length))
            .Arr("transport_streams", streams);
    }

    void DescribeSDT(dump::Fields& f)
    {
        std::vector<dump::Fields> services;
        for (const auto& e : m_SDT.GetEntries())
            services.push_back(dump::Fields()
                                   .Int("service_id", e.service_id)
                                   .Int("eit_schedule", e.EIT_schedule_flag)
                                   .Int("eit_present_following", e.EIT_present_following_flag)
                                   .Int("running_status", e.running_status)
                                   .Int("free_ca_mode", e.free_CA_mode)
                                   .Str("descriptors", HexBytes(e.m_Descriptors.data(), e.m_Descriptors.size())));
        f.Int("table_id", m_SDT.table_id)
            .Int("transport_stream_id", m_SDT.transport_stream_id())
            .Int("original_network_id", m_SDT.original_network_id)
            .Arr("services", services);
    }

    void DescribeEIT(dump::Fields& f)
    {
        std::vector<dump::Fields> events;
        for (const auto& e : m_EIT.GetEntries())
            events.push_back(dump::Fields()
                                 .Int("event_id", e.event_id)
                                 .UInt("start_time", e.start_time)
                                 .UInt("duration", e.duration)
                                 .Int("running_status", e.running_status)
                                 .Int("free_ca_mode", e.free_CA_mode));
        f.Int("table_id", m_EIT.table_id)
            .Int("service_id", m_EIT.service_id())
            .Int("transport_stream_id", m_EIT.transport_stream_id)
            .Int("original_network_id", m_EIT.original_network_id)
            .Arr("events", events);
    }

    dump::Output& m_Out;
    SPL_TS::TSStreamTypeMapping m_Mapping;
    SPL_TS::TSTablePAT m_PAT;
    SPL_TS::TSTableNIT m_NIT;
    SPL_TS::TSTableSDT m_SDT;
    SPL_TS::TSTableEIT m_EIT;
    std::map<WORD, std::unique_ptr<SPL_TS::TSTablePMT>> m_PMTs;
    std::map<std::tuple<WORD, BYTE, WORD, BYTE>, std::string> m_Printed;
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
        return OnTyped(TsState::Packet, e, skip, e->GetHeader()->GetPacketSize());
    }
};

class Printer : public SPL::BaseNotify
{
public:
    explicit Printer(dump::Output& out) : m_Out(out), m_Tables(out) {}
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = static_cast<TsDumpStream*>(source);
        auto* event = static_cast<SPL::BaseEventParser<TSPacketHdr>*>(stream->GetEvent());
        const TSPacketHdr& hdr = *event->GetHeader();
        dump::Fields f;
        f.Int("pid", hdr.PID())
            .Int("cc", hdr.continuity_counter())
            .Int("pusi", hdr.payload_unit_start_indicator())
            .Int("afc", hdr.adaptation_field_control());
        if (hdr.HasAdaptationField() && hdr.GetAdaptationField()->HasPCR())
            f.UInt("pcr", hdr.GetAdaptationField()->PCR);
        f.Int("tei", hdr.transport_error_indicator()).Int("scrambling", hdr.transport_scrambling_control());
        m_Out.Unit(event->m_llPosition, f);
        m_Tables.OnPacket(event->m_llPosition, event->m_pData, hdr);
    }

private:
    dump::Output& m_Out;
    TableCollector m_Tables;
};

class TsFormat : public dump::Format
{
public:
    const char* Name() const override { return "ts"; }
    const char* Help() const override { return "every transport packet and every PAT, PMT, NIT, SDT and EIT"; }
    int Run(const dump::Options& options, const std::vector<std::uint8_t>& file, dump::Output& out) override
    {
        const BYTE packetSize = MeasurePacketSize(file);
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
