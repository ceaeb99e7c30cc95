// Decides which transport packets carry sections, reassembles the sections of every table PID and keeps the
// tables last completed: the PAT, each program's PMT, the DVB NIT, SDT and EIT (ETSI EN 300 468), and the
// MPEG-4 initial object descriptor with the object descriptors of the programs that carry SL streams
// (ISO/IEC 13818-1 2.11). The transport stream derives from it and acts on PAT and PMT.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/ts/TSPIDContext.h"
#include "containers/ts/TSPacketHdr.h"
#include "containers/ts/TSSection14496.h"
#include "containers/ts/TSTableEIT.h"
#include "containers/ts/TSTableNIT.h"
#include "containers/ts/TSTablePAT.h"
#include "containers/ts/TSTablePMT.h"
#include "containers/ts/TSTableSDT.h"
#include "platform/Types.h"
#include "streamlib/BaseEvent.h"

namespace SPL_TS
{
class TSTableSupervisor
{
public:
    // What a table PID carries.
    static constexpr UINT32 kKindPMT = 1;
    static constexpr UINT32 kKindObjectDescriptor = 2;
    // ISO/IEC 13818-1 2.4.4.8 leaves these PIDs to PMTs that no PAT lists (ATSC and ARIB use them so).
    static constexpr WORD kFirstFixedPMTPID = 0x1FC8;
    static constexpr WORD kLastFixedPMTPID = 0x1FCF;
    // Below it the PAT and the DVB tables' own PIDs.
    static constexpr WORD kFirstDynamicPID = 0x0013;

    struct TablePIDKind
    {
        UINT32 kind = 0;
        // The PMT sections completed on the PID.
        UINT32 count = 0;
    };

    TSTableSupervisor() = default;
    TSTableSupervisor(const TSTableSupervisor&) = delete;
    TSTableSupervisor& operator=(const TSTableSupervisor&) = delete;
    virtual ~TSTableSupervisor() = default;

    // Each receives the collector that has just completed its table; the stored copy is already made. The
    // transport stream overrides OnPAT and OnPMT and calls these first.
    virtual void OnPAT(TSTablePAT& pat);
    virtual void OnPMT(TSTablePMT& pmt);
    virtual void OnNIT(TSTableNIT&) {}
    virtual void OnSDT(TSTableSDT&) {}
    virtual void OnEIT(TSTableEIT&) {}

    // Whether the packet's PID carries sections; a PID of 0x1FC8 to 0x1FCF is taken as a PMT PID from then on.
    bool IsTablePID(const SPL::BaseEventParser<TSPacketHdr>& packet)
    {
        // Every packet asks: a PID past the PAT and DVB ones and outside the fixed PMT range is one the PAT
        // made a table PID, or none.
        const WORD pid = packet.GetHeader()->PID();
        return IsTablePID(pid, m_PIDContexts[pid]);
    }
    // PID 0, the DVB table PIDs while they are taken as such, and every PID sections are collected on; with no
    // regard to whether a PAT has come.
    bool IsTablePIDNumber(WORD PID) const;
    // Feeds the packet's sections to their collectors. True when the packet completed what it carried (or, on
    // an object-descriptor PID that no stored PMT ties to the initial object descriptor, was taken whole).
    // *section and *sectionSize tell the bytes of the section that starts in the packet (of the whole payload
    // when none starts), both 0 when the packet reports none.
    bool ProcessPacket(const SPL::BaseEventParser<TSPacketHdr>& packet, const BYTE** section, INT32* sectionSize);

    // The program_number of the first stored PMT that lists the PID (its PCR PID included); 0 when none does.
    WORD FindProgramByPID(WORD PID) const;
    // That PMT's entry for the PID.
    const TSTablePMT::ESEntry* FindESEntry(WORD PID) const;

    const TSTablePAT& GetPAT() const { return m_PAT; }
    const std::map<WORD, std::unique_ptr<TSTablePMT>>& GetPMTs() const { return m_PMTs; }
    const TSTableNIT& GetNIT() const { return m_NIT; }
    const TSTableSDT& GetSDT() const { return m_SDT; }
    const TSTableEIT& GetEIT() const { return m_EIT; }
    const SPL_MPEG4::MPEG4DescriptorIOD& GetIOD() const { return m_IOD; }
    const TSSection14496& GetSection14496() const { return m_Section14496; }
    const std::map<WORD, TablePIDKind>& GetTablePIDKinds() const { return m_TablePIDKinds; }
    bool IsNotDVB() const { return m_bNotDVB != 0; }
    // For a supervisor that starts where another one stands (a parser tree seeded from the playback tree).
    void SetNotDVB(BYTE notDVB) { m_bNotDVB = notDVB != 0 ? 1 : 0; }

    // The ES_ID of an SL_descriptor (ISO/IEC 13818-1 2.6.42) that opens the entry's ES_info.
    static bool ReadSLDescriptor(const TSTablePMT::ESEntry& entry, WORD* ES_ID);
    // ISO/IEC 13818-1 Table 2-34: SL-packetised streams in PES packets (0x12) and in ISO/IEC 14496 sections (0x13).
    static bool IsSLStreamType(BYTE stream_type) { return stream_type == 0x12 || stream_type == 0x13; }

protected:
    // The context of every PID; the supervisor keeps each one's table kind, the transport stream the rest.
    TSPIDContext& GetPIDContext(WORD PID) { return m_PIDContexts[PID & 0x1FFF]; }
    // IsTablePID for a PID whose context the caller holds.
    bool IsTablePID(WORD pid, const TSPIDContext& context)
    {
        if (pid >= kFirstDynamicPID && (pid < kFirstFixedPMTPID || pid > kLastFixedPMTPID))
            return m_PAT.IsValid() && context.tableKind != 0;
        return IsReservedTablePID(pid);
    }

private:
    // What becomes of a section by its table_id.
    enum class Verdict
    {
        Take,
        PassOver,
        Refuse,
    };

    template <class GetCollector, class Accept, class Complete>
    bool Collect(const BYTE* payload, INT32 size, bool start, GetCollector get, Accept accept, Complete complete);
    bool ProcessDVB(WORD PID, const BYTE* payload, INT32 size, bool start);
    bool ProcessPMT(WORD PID, const BYTE* payload, INT32 size, bool start);
    bool ProcessObjectDescriptors(WORD PID, const BYTE* payload, INT32 size, bool start);
    // Gives the collector the programs of every section of the current PAT version.
    void UnitePAT();
    // Enters the PID in the kinds with that kind (its count kept) and in the flat table.
    void MarkTablePID(WORD PID, UINT32 kind);
    // IsTablePID for the PAT's, the DVB tables' and the fixed PMT PIDs.
    bool IsReservedTablePID(WORD pid);
    // The ES_Descriptor in the initial object descriptor of the first stored PMT that names the PID in an
    // SL_descriptor.
    const SPL_MPEG4::MPEG4DescriptorES* FindObjectDescriptorStream(WORD PID) const;

    TSTablePAT m_PAT;
    std::map<WORD, std::unique_ptr<TSTablePMT>> m_PMTCollectors;
    std::map<WORD, std::unique_ptr<TSTablePMT>> m_PMTs;
    TSSection14496 m_Section14496;
    TSTableEIT m_EIT;
    TSTableSDT m_SDT;
    TSTableNIT m_NIT;
    BYTE m_bNotDVB = 0;
    SPL_MPEG4::MPEG4DescriptorIOD m_IOD;
    std::map<WORD, TablePIDKind> m_TablePIDKinds;
    // The kind of each PID of m_TablePIDKinds (0 for any other) is in its context, for the test and the choice
    // every packet makes.
    std::array<TSPIDContext, 0x2000> m_PIDContexts{};
    TSTablePAT m_PATCollector;
    TSTableEIT m_EITCollector;
    TSTableSDT m_SDTCollector;
    TSTableNIT m_NITCollector;
    // The programs of each section_number of the PAT version being collected.
    std::map<BYTE, std::vector<TSTablePAT::Entry>> m_PATSections;
    std::vector<TSTablePAT::Entry> m_PATUnited;
};
} // namespace SPL_TS
