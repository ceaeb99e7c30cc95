/*
 * Offers each NAL unit to the header records in a fixed order and returns the event of the first
 * one that reads it, or null. For units with a start code, parameter sets are stored by id, and a
 * slice finds its PPS by id and then the SPS that PPS names, so both must arrive before the slice.
 * Units without a start code use just the current SPS and PPS. An event refers to a member record,
 * so its content lasts until that record is read again.
 */
#include "streamlib/formats/h264/H264ParserConsumer.h"

#include "streamlib/Logging.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace SPL_H264
{
namespace
{
// The units whose fields run to their end and are worth having whole: parameter sets and SEI.
bool IsReadWhole(BYTE nalUnitType) { return nalUnitType == 6 || nalUnitType == 7 || nalUnitType == 8; }
} // namespace

// The default constructor binds the events to this object's records, which leaves only the
// parameter sets for the assignment to copy.
H264ParserConsumer::H264ParserConsumer(const H264ParserConsumer& other) : H264ParserConsumer() { *this = other; }

// Records other than the SPS and PPS keep the target's own content, the subset SPS map included.
H264ParserConsumer& H264ParserConsumer::operator=(const H264ParserConsumer& other)
{
    if (this == &other)
        return *this;
    m_SPS = other.m_SPS;
    m_mapSPS = other.m_mapSPS;
    m_PPS = other.m_PPS;
    m_mapPPS = other.m_mapPPS;
    return *this;
}

void H264ParserConsumer::SetParameterSets(const H264StreamDescriptor& descriptor)
{
    m_mapSPS.clear();
    m_mapPPS.clear();
    m_SPS = descriptor.m_SPS;
    m_PPS = descriptor.m_PPS;
    // A record that never read stands for no id.
    if (m_SPS.IsValid())
        m_mapSPS[static_cast<INT32>(m_SPS.seq_parameter_set_id)] = m_SPS;
    if (m_PPS.IsValid())
        m_mapPPS[static_cast<INT32>(m_PPS.pic_parameter_set_id)] = m_PPS;
}

SPL::BaseEvent* H264ParserConsumer::OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size)
{
    // Cleared on each call, so the flag speaks for the latest unit only.
    m_bIncomplete = 0;
    const BYTE startCode = H264StartCodeLength(data, size);
    if (startCode == 0)
        return nullptr;
    // The low five bits of the NAL header byte are the type: 0x67 gives 7, an SPS.
    const BYTE type = static_cast<BYTE>(data[startCode] & 0x1F);
    UINT32 unitSize = size;
    if (IsReadWhole(type))
    {
        // Other kinds are read with size, which may reach past their own end into the units that
        // follow. A result of 0 here gives no event.
        unitSize = WholeUnitSize(data, size);
        if (unitSize == 0)
            return nullptr;
    }
    SPL::BaseEvent* event = ReadUnit(data, size, unitSize, type);
    if (event != nullptr)
        event->Set(position, data, size, 0);
    return event;
}

// A failed read passes the unit on to the next kind, while done stops the search: the unit is
// known to be a slice, but its parameter sets have not been met.
SPL::BaseEvent* H264ParserConsumer::ReadUnit(const BYTE* data, UINT32 size, UINT32 unitSize, BYTE type)
{
    bool done = false;
    if (SPL::BaseEvent* event = ReadSlice(data, size, done))
        return event;
    if (done)
        return nullptr;
    if (Reads([&] { return m_SEI.Read(data, unitSize, m_SPS); }))
        return &m_evSEI;
    if (Reads([&] { return m_AccessUD.Read(data, size); }))
        return &m_evAccessUD;
    // The parameter sets are read into scratch records (only units of their type): a failed read leaves the
    // current ones as they were.
    if (type == 7)
    {
        H264HdrSeqParSet sps;
        if (Reads([&] { return sps.Read(data, unitSize); }))
        {
            // A known id is replaced: a stream spliced to another picture size reuses its ids.
            m_mapSPS[static_cast<INT32>(sps.seq_parameter_set_id)] = sps;
            // The event points at m_SPS, not at the scratch record or the map entry, so the copy
            // has to be made before the event is returned.
            m_SPS = sps;
            return &m_evSPS;
        }
    }
    if (type == 8)
    {
        H264HdrPictParSet pps;
        if (Reads([&] { return pps.Read(data, unitSize); }))
        {
            // Stored without looking for its SPS. That lookup waits until a slice refers to this
            // PPS, so the SPS may also come after it.
            m_mapPPS[static_cast<INT32>(pps.pic_parameter_set_id)] = pps;
            m_PPS = pps;
            return &m_evPPS;
        }
    }
    if (Reads([&] { return m_Filler.Read(data, size); }))
        return &m_evFiller;
    if (type == 15)
    {
        H264HdrSubSetSPS subset;
        if (Reads([&] { return subset.Read(data, size); }))
        {
            // Kept apart from m_mapSPS, since a subset SPS may carry the same id as a plain one.
            // In a shared map, a subset SPS with id 0 would replace the SPS 0 that ordinary slices
            // need.
            m_mapSubSetSPS[static_cast<INT32>(subset.m_SPS.seq_parameter_set_id)] = subset;
            m_SubSetSPS = subset;
            return &m_evSubSetSPS;
        }
    }
    if (SPL::BaseEvent* event = ReadSliceExt(data, size, done))
        return event;
    if (done)
        return nullptr;
    if (Reads([&] { return m_NalPrev.Read(data, size); }))
        return &m_evNalPrev;
    return nullptr;
}

// Reads the slice twice: the first pass gets only the leading fields, among them the PPS id,
// because the width of later ones such as frame_num depends on the SPS. A slice naming PPS 3,
// whose SPS id is 1, is then read in full with m_mapSPS[1] and m_mapPPS[3].
SPL::BaseEvent* H264ParserConsumer::ReadSlice(const BYTE* data, UINT32 size, bool& done)
{
    if (!H264HdrSlice::IsSliceUnit(data, size) || !Reads([&] { return m_Slice.ReadFirstFields(data, size); }))
        return nullptr;
    const auto pps = m_mapPPS.find(static_cast<INT32>(m_Slice.pic_parameter_set_id));
    if (pps == m_mapPPS.end())
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"H264ParserConsumer::OnSyntaxUnit not found PPS %d",
                static_cast<int>(m_Slice.pic_parameter_set_id));
        done = true;
        return nullptr;
    }
    const auto sps = m_mapSPS.find(static_cast<INT32>(pps->second.seq_parameter_set_id));
    if (sps == m_mapSPS.end())
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"H264ParserConsumer::OnSyntaxUnit not found SPS %d",
                static_cast<int>(pps->second.seq_parameter_set_id));
        done = true;
        return nullptr;
    }
    // An exception counts as a failed read; done stays false, so ReadUnit goes on to the other
    // kinds.
    try
    {
        if (m_Slice.Read(data, size, sps->second, pps->second))
            return &m_evSlice;
    }
    catch (...)
    {
        SPL_LOG(Logging::CAT_TRACE, 1, L"H264ParserConsumer::OnSyntaxUnit m_H264HdrSlice.Read EXCPT");
    }
    return nullptr;
}

SPL::BaseEvent* H264ParserConsumer::ReadSliceExt(const BYTE* data, UINT32 size, bool& done)
{
    // The pass with null parameter sets serves to learn the PPS id. Before a first subset SPS is
    // met, done stays false and the unit can still be read as a prefix unit.
    if (!m_SubSetSPS.IsValid() || !Reads([&] { return m_SliceExt.Read(data, size, nullptr, nullptr); }))
        return nullptr;
    const auto pps = m_mapPPS.find(static_cast<INT32>(m_SliceExt.m_Slice.pic_parameter_set_id));
    // A missing PPS yields the end iterator, so pps is never dereferenced when nothing was found.
    const auto subset =
        pps != m_mapPPS.end() ? m_mapSubSetSPS.find(static_cast<INT32>(pps->second.seq_parameter_set_id))
                              : m_mapSubSetSPS.end();
    if (pps == m_mapPPS.end() || subset == m_mapSubSetSPS.end())
    {
        done = true;
        return nullptr;
    }
    if (Reads([&] { return m_SliceExt.Read(data, size, &subset->second.m_SPS, &pps->second); }))
        return &m_evSliceExt;
    return nullptr;
}

SPL::BaseEvent* H264ParserConsumer::OnNalUnit(LONGLONG position, const BYTE* nal, UINT32 size)
{
    SPL::BaseEvent* event = ReadNalUnit(nal, size);
    if (event != nullptr)
        event->Set(position, nal, size, 0);
    return event;
}

// Parameter sets read here replace the current ones but do not enter the maps, so OnSyntaxUnit's
// slices will not find them.
SPL::BaseEvent* H264ParserConsumer::ReadNalUnit(const BYTE* nal, UINT32 size)
{
    if (m_SPS.IsValid() && m_PPS.IsValid() && Reads([&] { return m_Slice.ReadNalUnit(nal, size, m_SPS, m_PPS); }))
        return &m_evSlice;
    // An empty unit gets type 0, which matches no parameter set, and nal[0] is not touched.
    const BYTE type = size > 0 ? static_cast<BYTE>(nal[0] & 0x1F) : 0;
    if (type == 7)
    {
        H264HdrSeqParSet sps;
        if (Reads([&] { return sps.ReadNalUnit(nal, size); }))
        {
            m_SPS = sps;
            return &m_evSPS;
        }
    }
    if (type == 8)
    {
        H264HdrPictParSet pps;
        if (Reads([&] { return pps.ReadNalUnit(nal, size); }))
        {
            m_PPS = pps;
            return &m_evPPS;
        }
    }
    if (m_SPS.IsValid() && Reads([&] { return m_SEI.ReadNalUnit(nal, size, m_SPS); }))
        return &m_evSEI;
    if (Reads([&] { return m_AccessUD.ReadNalUnit(nal, size); }))
        return &m_evAccessUD;
    return nullptr;
}
} // namespace SPL_H264
