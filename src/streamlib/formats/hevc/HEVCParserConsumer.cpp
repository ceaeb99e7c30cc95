#include "streamlib/formats/hevc/HEVCParserConsumer.h"

#include "streamlib/Logging.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"

namespace SPL_HEVC
{
namespace
{
// The units whose fields run to their end and are worth having whole: parameter sets and SEI.
bool IsReadWhole(UINT32 type)
{
    return type == kHEVCNalVPS || type == kHEVCNalSPS || type == kHEVCNalPPS || type == kHEVCNalPrefixSEI ||
           type == kHEVCNalSuffixSEI;
}

INT32 IdOf(const HEVCHdrVPS& vps)
{
    return vps.vps_video_parameter_set_id;
}
INT32 IdOf(const HEVCHdrSPS& sps)
{
    return static_cast<INT32>(sps.sps_seq_parameter_set_id);
}
INT32 IdOf(const HEVCHdrPPS& pps)
{
    return static_cast<INT32>(pps.pps_pic_parameter_set_id);
}

// A parameter set is read into a scratch record, so that a failed read leaves the current one as it was; one
// that reads replaces the map entry of its id.
template <class Record>
bool ReadParameterSet(Record& current, std::map<INT32, Record>& map, bool (*parse)(Record&, const BYTE*, UINT32),
                      const BYTE* data, UINT32 size)
{
    Record record;
    if (!parse(record, data, size))
        return false;
    map[IdOf(record)] = record;
    current = record;
    return true;
}

template <class Record> void Enter(std::map<INT32, Record>& map, const Record& record)
{
    // A record that never read stands for no id.
    if (record.IsValid())
        map[IdOf(record)] = record;
}
} // namespace

HEVCParserConsumer::HEVCParserConsumer(const HEVCParserConsumer& other) : HEVCParserConsumer()
{
    *this = other;
}

HEVCParserConsumer& HEVCParserConsumer::operator=(const HEVCParserConsumer& other)
{
    if (this == &other)
        return *this;
    m_mapVPS = other.m_mapVPS;
    m_mapSPS = other.m_mapSPS;
    m_mapPPS = other.m_mapPPS;
    return *this;
}

void HEVCParserConsumer::SetParameterSets(const HEVCDescriptor& descriptor)
{
    Enter(m_mapVPS, descriptor.m_VPS);
    Enter(m_mapSPS, descriptor.m_SPS);
    Enter(m_mapPPS, descriptor.m_PPS);
}

SPL::BaseEvent* HEVCParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    m_bIncomplete = 0;
    HEVCNalUnit header;
    if (header.ReadNalHeader(data, size) == nullptr)
        return nullptr;
    UINT32 unitSize = size;
    if (IsReadWhole(header.nal_unit_type))
    {
        unitSize = WholeUnitSize(data, size);
        if (unitSize == 0)
            return nullptr;
    }
    SPL::BaseEvent* event = ReadUnit(data, size, unitSize, header.nal_unit_type);
    if (event != nullptr)
        event->Set(position, data, size, 0);
    return event;
}

SPL::BaseEvent* HEVCParserConsumer::ReadUnit(const BYTE* data, UINT32 size, UINT32 unitSize, UINT32 type)
{
    if (SPL::BaseEvent* event = ReadSlice(data, size))
        return event;
    // Each parameter set reads only from a unit of its type: the scratch records are built for those alone.
    if (type == kHEVCNalVPS && ReadParameterSet(m_VPS, m_mapVPS, ParseVPS, data, unitSize))
        return &m_evVPS;
    if (type == kHEVCNalSPS && ReadParameterSet(m_SPS, m_mapSPS, ParseSPS, data, unitSize))
        return &m_evSPS;
    if (type == kHEVCNalPPS && ReadParameterSet(m_PPS, m_mapPPS, ParsePPS, data, unitSize))
        return &m_evPPS;
    if (m_AccessUD.Read(data, size))
        return &m_evAccessUD;
    if (Reads([&] { return m_SEI.Read(data, unitSize, m_SPS); }))
        return &m_evSEI;
    return nullptr;
}

SPL::BaseEvent* HEVCParserConsumer::ReadSlice(const BYTE* data, UINT32 size)
{
    if (!m_Slice.ReadFirstFields(data, size))
        return nullptr;
    // Missing parameter sets drop the slice silently: a stream joined mid-way meets many such slices before
    // its first IRAP picture.
    const auto pps = m_mapPPS.find(static_cast<INT32>(m_Slice.slice_pic_parameter_set_id));
    if (pps == m_mapPPS.end())
        return nullptr;
    const auto sps = m_mapSPS.find(static_cast<INT32>(pps->second.pps_seq_parameter_set_id));
    if (sps == m_mapSPS.end())
        return nullptr;
    if (m_mapVPS.find(sps->second.sps_video_parameter_set_id) == m_mapVPS.end())
        return nullptr;
    try
    {
        if (m_Slice.Read(data, size, sps->second, pps->second))
            return &m_evSlice;
    }
    catch (...)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"HEVCParserConsumer::OnSyntaxUnit m_H264HdrSlice.Read EXCPT");
    }
    return nullptr;
}
} // namespace SPL_HEVC
