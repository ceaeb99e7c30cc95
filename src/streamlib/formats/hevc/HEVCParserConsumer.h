// Turns each HEVC NAL unit into the event of the header record it reads as, keeping the parameter sets met so
// far by id so that slice segments can be read with the ones they refer to.
#pragma once

#include <map>

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/formats/h264/NalUnitConsumer.h"
#include "streamlib/formats/hevc/HEVCHdrAccessUD.h"
#include "streamlib/formats/hevc/HEVCHdrPPS.h"
#include "streamlib/formats/hevc/HEVCHdrSEI.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCHdrSlice.h"
#include "streamlib/formats/hevc/HEVCHdrVPS.h"

namespace SPL_HEVC
{
using HEVCEventVPS = SPL::BaseEventParser<HEVCHdrVPS>;
using HEVCEventSPS = SPL::BaseEventParser<HEVCHdrSPS>;
using HEVCEventPPS = SPL::BaseEventParser<HEVCHdrPPS>;
using HEVCEventAccessUD = SPL::BaseEventParser<HEVCHdrAccessUD>;
using HEVCEventSEI = SPL::BaseEventParser<HEVCHdrSEI>;
using HEVCEventSlice = SPL::BaseEventParser<HEVCHdrSlice>;

class HEVCDescriptor;

class HEVCParserConsumer : public SPL_H264::NalUnitConsumer
{
public:
    HEVCParserConsumer() = default;
    // Only the maps are copied; the current records start empty, and the events point at this object's own
    // records.
    HEVCParserConsumer(const HEVCParserConsumer& other);
    HEVCParserConsumer& operator=(const HEVCParserConsumer& other);

    // A unit with its start code (size: bytes to the end of the data). Tries slice segment, VPS, SPS, PPS,
    // access unit delimiter and SEI; the first that reads gives the event. A parameter set or SEI unit with no
    // start code after it in the data is reported incomplete instead: read from the part present it would give
    // zeros for its missing fields.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;

    // The detected parameter sets join the maps, replacing entries of their ids, so that slices read before
    // any parameter set of the stream is met. The current records do not change.
    void SetParameterSets(const HEVCDescriptor& descriptor);

    HEVCHdrVPS m_VPS;
    HEVCEventVPS m_evVPS{&m_VPS};
    HEVCHdrSPS m_SPS;
    HEVCEventSPS m_evSPS{&m_SPS};
    HEVCHdrPPS m_PPS;
    HEVCEventPPS m_evPPS{&m_PPS};
    HEVCHdrAccessUD m_AccessUD;
    HEVCEventAccessUD m_evAccessUD{&m_AccessUD};
    HEVCHdrSEI m_SEI;
    HEVCEventSEI m_evSEI{&m_SEI};
    // Keyed by the ids, which the records bound to the standard's ranges (VPS 0..15, SPS 0..15, PPS 0..63): a
    // parameter set replaces the entry of its id.
    std::map<INT32, HEVCHdrVPS> m_mapVPS;
    std::map<INT32, HEVCHdrSPS> m_mapSPS;
    std::map<INT32, HEVCHdrPPS> m_mapPPS;
    HEVCHdrSlice m_Slice;
    HEVCEventSlice m_evSlice{&m_Slice};

private:
    // The kinds in their order; unitSize bounds the parameter-set and SEI reads to the unit itself.
    SPL::BaseEvent* ReadUnit(const BYTE* data, UINT32 size, UINT32 unitSize, UINT32 type);
    SPL::BaseEvent* ReadSlice(const BYTE* data, UINT32 size);
};
} // namespace SPL_HEVC
