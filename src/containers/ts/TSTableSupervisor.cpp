#include "containers/ts/TSTableSupervisor.h"

namespace SPL_TS
{
namespace
{
constexpr WORD kPATPID = 0x0000;
constexpr WORD kNITPID = 0x0010;
constexpr WORD kSDTPID = 0x0011;
constexpr WORD kEITPID = 0x0012;
static_assert(TSTableSupervisor::kFirstDynamicPID == kEITPID + 1);
// ISO/IEC 13818-1 2.6.42.
constexpr BYTE kSLDescriptorTag = 0x1E;
// ETSI EN 300 468 5.1.3: the bouquet association table shares PID 0x0011 with the SDT, and a stuffing table
// may replace a section on any of the three PIDs; this library keeps neither.
constexpr BYTE kTableIdBAT = 0x4A;
constexpr BYTE kTableIdST = 0x72;
// ISO/IEC 13818-1 2.4.4.1: 0xFF where a table_id would be is stuffing up to the end of the packet.
constexpr BYTE kStuffing = 0xFF;

// table_id, the two indicators and section_length; a section whose header a packet end cut reports what the
// packet holds of it.
INT32 SectionBytes(const BYTE* start, INT32 left)
{
    if (left < 3)
        return left;
    const INT32 total = 3 + (((start[1] & 0x0F) << 8) | start[2]);
    return total < left ? total : left;
}
} // namespace

bool TSTableSupervisor::ReadSLDescriptor(const TSTablePMT::ESEntry& entry, WORD* ES_ID)
{
    if (entry.ES_info.size() < 4 || entry.ES_info[0] != kSLDescriptorTag || entry.ES_info[1] != 2)
        return false;
    *ES_ID = static_cast<WORD>((entry.ES_info[2] << 8) | entry.ES_info[3]);
    return true;
}

void TSTableSupervisor::MarkTablePID(WORD PID, UINT32 kind)
{
    m_TablePIDKinds[PID].kind = kind;
    if (PID < m_PIDContexts.size())
        m_PIDContexts[PID].tableKind = static_cast<BYTE>(kind);
}

bool TSTableSupervisor::IsTablePIDNumber(WORD PID) const
{
    if (PID == kPATPID)
        return true;
    if (PID >= kNITPID && PID <= kEITPID && m_bNotDVB == 0)
        return true;
    return PID < m_PIDContexts.size() && m_PIDContexts[PID].tableKind != 0;
}

bool TSTableSupervisor::IsReservedTablePID(WORD pid)
{
    if (pid == kPATPID)
        return true;
    if (pid >= kNITPID && pid <= kEITPID && m_bNotDVB == 0)
        return true;
    if (pid >= kFirstFixedPMTPID && pid <= kLastFixedPMTPID)
    {
        if (m_PIDContexts[pid].tableKind == 0)
            MarkTablePID(pid, kKindPMT);
        return true;
    }
    if (!m_PAT.IsValid())
        return false;
    return m_PIDContexts[pid].tableKind != 0;
}

template <class GetCollector, class Accept, class Complete>
bool TSTableSupervisor::Collect(const BYTE* payload, INT32 size, bool start, GetCollector get, Accept accept,
                                Complete complete)
{
    if (!start)
    {
        TSTable* table = get(false);
        INT32 taken = size;
        return table != nullptr && table->AddAndParse(payload, &taken, false) && complete(*table);
    }
    bool answer = false;
    const INT32 pointer = payload[0];
    const BYTE* p = payload + 1;
    // ISO/IEC 13818-1 2.4.4.2: pointer_field counts the bytes that end the section in progress. When they do not
    // end it (a packet of it was lost), what was collected is dropped rather than glued to the new section.
    if (TSTable* table = get(false); table != nullptr && table->GetFilled() > 0 && !table->IsComplete())
    {
        INT32 taken = pointer;
        if (table->AddAndParse(p, &taken, false))
            answer = complete(*table);
        else if (!table->IsComplete())
            table->FreeSection();
    }
    p += pointer;
    INT32 left = size - 1 - pointer;
    while (left > 0 && p[0] != kStuffing)
    {
        const Verdict verdict = accept(p[0]);
        if (verdict == Verdict::Refuse)
            return false;
        if (verdict == Verdict::PassOver)
        {
            // A section passed over whose end lies in a later packet leaves no section started, so its
            // continuation is not taken.
            const INT32 n = SectionBytes(p, left);
            if (left < 3 || n >= left)
                break;
            p += n;
            left -= n;
            continue;
        }
        TSTable* table = get(true);
        INT32 taken = left;
        if (table->AddAndParse(p, &taken, true))
            answer = complete(*table) || answer;
        // A section that runs on into the next packet took every byte left; one that failed its parse took its
        // own, and the next may still be good.
        p += taken;
        left -= taken;
    }
    return answer;
}

bool TSTableSupervisor::ProcessPacket(const SPL::BaseEventParser<TSPacketHdr>& packet, const BYTE** section,
                                      INT32* sectionSize)
{
    *section = nullptr;
    *sectionSize = 0;
    const TSPacketHdr& hdr = *packet.GetHeader();
    if (!IsTablePID(packet) || !hdr.IsValid() || !hdr.HasPayload() || packet.m_pData == nullptr)
        return false;
    // The payload within the 188 bytes from the sync byte, and within what the event holds of them.
    const INT32 packetBytes =
        packet.m_dwLength < TSPacketHdr::kPacketSize ? static_cast<INT32>(packet.m_dwLength) : TSPacketHdr::kPacketSize;
    const INT32 offset = hdr.GetPayloadOffset();
    // A packet whose adaptation field fills it has no payload, whatever its start flag says.
    if (offset >= packetBytes)
        return false;
    const BYTE* payload = packet.m_pData + offset;
    const INT32 size = packetBytes - offset;
    const bool start = hdr.payload_unit_start_indicator() != 0;
    if (start)
    {
        // With pointer_field equal to the payload size or more, the new section would start beyond the packet.
        const INT32 pointer = payload[0];
        if (pointer >= size)
            return false;
        *section = payload + 1 + pointer;
        *sectionSize = SectionBytes(*section, size - 1 - pointer);
    }
    else
    {
        *section = payload;
        *sectionSize = size;
    }

    const WORD pid = hdr.PID();
    if (pid == kPATPID)
        return Collect(
            payload, size, start, [this](bool) { return &m_PATCollector; }, [](BYTE) { return Verdict::Take; },
            [this](TSTable&)
            {
                UnitePAT();
                m_PAT = m_PATCollector;
                OnPAT(m_PATCollector);
                return true;
            });
    if (pid >= kNITPID && pid <= kEITPID && m_bNotDVB == 0)
        return ProcessDVB(pid, payload, size, start);
    if ((pid < kFirstFixedPMTPID || pid > kLastFixedPMTPID) && !m_PAT.IsValid())
        return false;
    switch (m_PIDContexts[pid].tableKind)
    {
    case 0:
        return false;
    case kKindPMT:
        return ProcessPMT(pid, payload, size, start);
    case kKindObjectDescriptor:
        return ProcessObjectDescriptors(pid, payload, size, start);
    default:
        return true;
    }
}

bool TSTableSupervisor::ProcessDVB(WORD PID, const BYTE* payload, INT32 size, bool start)
{
    // ETSI EN 300 468 5.1.3: the table_ids each DVB PID may carry. Another one means the PIDs are not used as
    // DVB defines them, and they are left alone from then on.
    auto accept = [this, PID](BYTE table_id)
    {
        if (table_id == kTableIdST || (PID == kSDTPID && table_id == kTableIdBAT))
            return Verdict::PassOver;
        const bool ours = PID == kNITPID   ? table_id == 0x40 || table_id == 0x41
                          : PID == kSDTPID ? table_id == 0x42 || table_id == 0x46
                                           : table_id >= 0x4E && table_id <= 0x6F;
        if (ours)
            return Verdict::Take;
        m_bNotDVB = 1;
        return Verdict::Refuse;
    };
    switch (PID)
    {
    case kNITPID:
        return Collect(
            payload, size, start, [this](bool) { return &m_NITCollector; }, accept,
            [this](TSTable&)
            {
                m_NIT = m_NITCollector;
                OnNIT(m_NITCollector);
                return true;
            });
    case kSDTPID:
        return Collect(
            payload, size, start, [this](bool) { return &m_SDTCollector; }, accept,
            [this](TSTable&)
            {
                m_SDT = m_SDTCollector;
                OnSDT(m_SDTCollector);
                return true;
            });
    default:
        return Collect(
            payload, size, start, [this](bool) { return &m_EITCollector; }, accept,
            [this](TSTable&)
            {
                m_EIT = m_EITCollector;
                OnEIT(m_EITCollector);
                return true;
            });
    }
}

bool TSTableSupervisor::ProcessPMT(WORD PID, const BYTE* payload, INT32 size, bool start)
{
    // A PID's collector stays once made; between sections it holds none, so a continuation without its start is
    // not taken, and the next section reuses its buffer and entries.
    auto get = [this, PID](bool create) -> TSTable*
    {
        auto it = m_PMTCollectors.find(PID);
        if (it != m_PMTCollectors.end())
            return it->second.get();
        if (!create)
            return nullptr;
        return m_PMTCollectors.emplace(PID, std::make_unique<TSTablePMT>()).first->second.get();
    };
    return Collect(
        payload, size, start, get, [](BYTE) { return Verdict::Take; },
        [this, PID](TSTable& table)
        {
            auto& pmt = static_cast<TSTablePMT&>(table);
            pmt.PID = PID;
            OnPMT(pmt);
            pmt.ClearSection();
            return true;
        });
}

const SPL_MPEG4::MPEG4DescriptorES* TSTableSupervisor::FindObjectDescriptorStream(WORD PID) const
{
    for (const auto& [program, pmt] : m_PMTs)
    {
        for (const TSTablePMT::ESEntry& e : pmt->GetEntries())
        {
            WORD id = 0;
            if (e.elementary_PID != PID || !ReadSLDescriptor(e, &id))
                continue;
            if (const SPL_MPEG4::MPEG4DescriptorES* es = m_IOD.FindESDescriptor(id))
                return es;
            break;
        }
    }
    return nullptr;
}

bool TSTableSupervisor::ProcessObjectDescriptors(WORD PID, const BYTE* payload, INT32 size, bool start)
{
    const SPL_MPEG4::MPEG4DescriptorES* es = FindObjectDescriptorStream(PID);
    if (es == nullptr)
        return true;
    return Collect(
        payload, size, start, [this](bool) { return &m_Section14496; }, [](BYTE) { return Verdict::Take; },
        [this, es](TSTable& table)
        {
            if (m_Section14496.ParseSL(table.GetSection(), table.GetFilled(), es->m_SLConfig))
                return true;
            m_Section14496.FreeSection();
            return false;
        });
}

void TSTableSupervisor::UnitePAT()
{
    // A new transport stream or a new version replaces every section of the last one.
    if (!m_PAT.IsValid() || m_PAT.table_id_extension != m_PATCollector.table_id_extension ||
        m_PAT.version_number != m_PATCollector.version_number)
        m_PATSections.clear();
    m_PATSections[m_PATCollector.section_number] = m_PATCollector.GetEntries();
    // The united entries are gathered in a vector kept for it, then copied into the collector's own.
    m_PATUnited.clear();
    for (const auto& [number, entries] : m_PATSections)
        m_PATUnited.insert(m_PATUnited.end(), entries.begin(), entries.end());
    m_PATCollector.SetEntries(m_PATUnited);
}

void TSTableSupervisor::OnPAT(TSTablePAT& pat)
{
    for (const TSTablePAT::Entry& e : pat.GetEntries())
        MarkTablePID(e.PID, kKindPMT);
}

void TSTableSupervisor::OnPMT(TSTablePMT& pmt)
{
    if (auto it = m_TablePIDKinds.find(pmt.PID); it != m_TablePIDKinds.end())
        ++it->second.count;
    // A program's PMT is copied over the last one it sent, into the storage that one holds.
    if (std::unique_ptr<TSTablePMT>& kept = m_PMTs[pmt.program_number])
        *kept = pmt;
    else
        kept = std::make_unique<TSTablePMT>(pmt);

    bool sl = false;
    for (const TSTablePMT::ESEntry& e : pmt.GetEntries())
        sl = sl || IsSLStreamType(e.stream_type);
    if (!sl)
        return;
    UINT32 consumed = 0;
    const INT32 length = pmt.program_info_length < TSTablePMT::kProgramInfoSize ? pmt.program_info_length : 0;
    if (!m_IOD.Read(pmt.GetProgramInfo(), length, &consumed))
        return;
    // ISO/IEC 14496-1 8.7: the object-descriptor and scene-description streams that the initial object
    // descriptor names carry ISO/IEC 14496 sections on the PIDs whose SL_descriptor gives their ES_ID.
    for (const SPL_MPEG4::MPEG4DescriptorES& es : m_IOD.GetESDescriptors())
    {
        const BYTE streamType = es.m_DecoderConfig.streamType;
        if (streamType != SPL_MPEG4::kStreamTypeObjectDescriptor &&
            streamType != SPL_MPEG4::kStreamTypeSceneDescription)
            continue;
        for (const TSTablePMT::ESEntry& e : pmt.GetEntries())
        {
            WORD id = 0;
            if (IsSLStreamType(e.stream_type) && m_TablePIDKinds.count(e.elementary_PID) == 0 &&
                ReadSLDescriptor(e, &id) && id == es.ES_ID)
                MarkTablePID(e.elementary_PID, kKindObjectDescriptor);
        }
    }
}

WORD TSTableSupervisor::FindProgramByPID(WORD PID) const
{
    for (const auto& [program, pmt] : m_PMTs)
        for (const TSTablePMT::ESEntry& e : pmt->GetEntries())
            if (e.elementary_PID == PID)
                return program;
    return 0;
}

const TSTablePMT::ESEntry* TSTableSupervisor::FindESEntry(WORD PID) const
{
    for (const auto& [program, pmt] : m_PMTs)
        for (const TSTablePMT::ESEntry& e : pmt->GetEntries())
            if (e.elementary_PID == PID)
                return &e;
    return nullptr;
}
} // namespace SPL_TS
