#include "containers/ts/TSStreamDescriptor.h"

#include <memory>

#include "containers/ts/TSTransportStreamParser.h"

namespace SPL_TS
{
namespace
{
constexpr UINT32 kPIDCount = 0x2000;
constexpr UINT32 kAbsent = 0xFFFFFFFFu;

// The probe's two tallies. The run holds the PIDs counted since the packet grid or a continuity counter last broke,
// each with its last continuity_counter and count; emptying it costs only the PIDs it holds. The totals keep every
// packet counted in the buffer.
struct PIDTally
{
    PIDTally()
    {
        for (UINT32& count : runCount)
            count = kAbsent;
    }

    bool InRun(WORD pid) const { return runCount[pid] != kAbsent; }
    void ClearRun()
    {
        for (UINT32 i = 0; i < runPIDs; ++i)
            runCount[runPID[i]] = kAbsent;
        runPIDs = 0;
        runSum = 0;
    }
    // A PID that enters the run starts from a count of 0.
    void Enter(WORD pid, BYTE cc)
    {
        if (!InRun(pid))
        {
            runCount[pid] = 0;
            runPID[runPIDs++] = pid;
        }
        runCC[pid] = cc;
    }
    void Count(WORD pid, BYTE cc)
    {
        Enter(pid, cc);
        ++runCount[pid];
        ++runSum;
        if (totalCount[pid]++ == 0)
            ++totalPIDs;
        ++totalSum;
    }

    UINT32 runCount[kPIDCount];
    BYTE runCC[kPIDCount] = {};
    WORD runPID[kPIDCount] = {};
    UINT32 runPIDs = 0;
    UINT32 runSum = 0;
    UINT32 totalCount[kPIDCount] = {};
    UINT32 totalPIDs = 0;
    UINT32 totalSum = 0;
};

// ISO/IEC 13818-1 2.4.3.3: continuity_counter goes up by one per packet with payload and stays with a packet
// without, or with a duplicate; any other step is a discontinuity.
bool ContinuityHolds(BYTE last, BYTE cc)
{
    return cc == last || cc == ((last + 1) & 0x0F);
}

// Packets of 188 bytes, and longer ones whose extra bytes (time codes, parity) follow the 188: 192 and 204.
bool IsPacketSpacing(INT64 distance)
{
    const INT64 extra = distance - TSPacketHdr::kPacketSize;
    return extra == 0 || extra == 4 || extra == 8 || extra == 12 || extra == 16;
}
} // namespace

TSStreamDescriptor::TSStreamDescriptor(const TSStreamDescriptor& other) : BaseStreamDescriptor(other)
{
    CopyFrom(other);
}

TSStreamDescriptor& TSStreamDescriptor::operator=(const TSStreamDescriptor& other)
{
    if (this != &other)
    {
        BaseStreamDescriptor::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void TSStreamDescriptor::CopyFrom(const TSStreamDescriptor& other)
{
    m_dwPacketSize = other.m_dwPacketSize;
    m_TSPacketHdr.Reset();
    const TSPacketHdr& h = other.m_TSPacketHdr;
    if (!h.IsValid() && h.transport_error_indicator() == 0)
        return;
    // The header is read again from its own fields, with an empty adaptation field that then takes the other's
    // values: the copy's header points at the copy's record.
    const BYTE packet[5] = {TSPacketHdr::kSyncByte,
                            static_cast<BYTE>((h.transport_error_indicator() << 7) |
                                              (h.payload_unit_start_indicator() << 6) | (h.PID() >> 8)),
                            static_cast<BYTE>(h.PID()),
                            static_cast<BYTE>((h.transport_scrambling_control() << 6) |
                                              (h.adaptation_field_control() << 4) | h.continuity_counter()),
                            0};
    m_TSPacketHdr.ReadWithAdaptationField(packet, sizeof(packet), &m_TSAdaptationField);
    m_TSAdaptationField = other.m_TSAdaptationField;
}

bool TSStreamDescriptor::Detect(const BYTE* data, UINT32 size)
{
    // Detection must go on to the other probes whatever happens here.
    try
    {
        return DetectPackets(data, size);
    }
    catch (...)
    {
        return false;
    }
}

bool TSStreamDescriptor::DetectPackets(const BYTE* data, UINT32 size)
{
    m_dwPacketSize = TSPacketHdr::kPacketSize;
    m_TSPacketHdr.Reset();
    if (data == nullptr || size < TSPacketHdr::kPacketSize)
        return false;
    const std::unique_ptr<PIDTally> tally = std::make_unique<PIDTally>();
    TSTransportStreamParser parser;
    parser.SetData(data, size);
    const BYTE* previous = nullptr;
    // How far the scan moves on from a packet: 188 bytes until a spacing is measured, then that spacing, until the
    // grid breaks. Moving on 188 bytes only, the scan would search the extra bytes of longer packets (the
    // Reed-Solomon parity of 204-byte packets, the arrival time stamp of the next 192-byte one), and every 0x47
    // among them would break the grid twice.
    UINT32 stride = TSPacketHdr::kPacketSize;
    UINT32 resyncs = 0;
    UINT32 continuityErrors = 0;
    while (const BYTE* p = parser.FindNext())
    {
        // The scanner reports a sync byte only with a whole packet behind it.
        if (!m_TSPacketHdr.ReadWithAdaptationField(p, TSPacketHdr::kPacketSize, &m_TSAdaptationField))
        {
            tally->ClearRun();
            continue;
        }
        if (parser.GetUnitSize() > TSPacketHdr::kPacketSize)
            parser.Skip(static_cast<INT32>(stride));
        if (previous != nullptr)
        {
            const INT64 distance = p - previous;
            if (!IsPacketSpacing(distance))
            {
                previous = p;
                tally->ClearRun();
                ++resyncs;
                stride = TSPacketHdr::kPacketSize;
                continue;
            }
            m_dwPacketSize = static_cast<UINT32>(distance);
            stride = m_dwPacketSize;
        }
        const WORD pid = m_TSPacketHdr.PID();
        const BYTE cc = m_TSPacketHdr.continuity_counter();
        if (tally->InRun(pid) && pid != TSPacketHdr::kNullPID && !ContinuityHolds(tally->runCC[pid], cc))
        {
            tally->ClearRun();
            tally->Enter(pid, cc);
            previous = p;
            ++continuityErrors;
            continue;
        }
        tally->Count(pid, cc);
        previous = p;
        if (tally->runCount[pid] > 50 && (tally->runPIDs > 1 || resyncs == 0))
            return true;
    }

    if (continuityErrors == 0)
    {
        if (tally->runSum > 20 && tally->runPIDs > 7)
            return true;
        // A short buffer of clean packets with the PAT among them: the packets counted and one more cover it all.
        // Counted in packets of the size measured: at 188 bytes a dozen 204-byte packets would not cover theirs.
        if (resyncs == 0 && tally->runSum >= 5 && tally->runPIDs >= 3 && tally->InRun(0) &&
            (static_cast<UINT64>(tally->runSum) + 1) * m_dwPacketSize > size)
            return true;
    }
    if (resyncs > 0 && tally->totalSum / resyncs <= 50)
        return false;
    return tally->totalSum > 1000 && tally->totalPIDs >= 5;
}
} // namespace SPL_TS
