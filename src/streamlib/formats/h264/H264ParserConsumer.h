// Turns each H.264 NAL unit into the event of the header record it reads as, keeping the parameter sets met so
// far so that slices can be read with the ones they refer to.
#pragma once

#include <map>

#include "platform/Types.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/formats/h264/H264HdrAccessUD.h"
#include "streamlib/formats/h264/H264HdrFiller.h"
#include "streamlib/formats/h264/H264HdrNalPrev.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSEI.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264HdrSlice.h"
#include "streamlib/formats/h264/H264HdrSliceExt.h"
#include "streamlib/formats/h264/H264HdrSubSetSPS.h"
#include "streamlib/formats/h264/NalUnitConsumer.h"

namespace SPL_H264
{
using H264EventSeqParSet = SPL::BaseEventParser<H264HdrSeqParSet>;
using H264EventPictParSet = SPL::BaseEventParser<H264HdrPictParSet>;
using H264EventSEI = SPL::BaseEventParser<H264HdrSEI>;
using H264EventSlice = SPL::BaseEventParser<H264HdrSlice>;
using H264EventAccessUD = SPL::BaseEventParser<H264HdrAccessUD>;
using H264EventFiller = SPL::BaseEventParser<H264HdrFiller>;
using H264EventSubSetSPS = SPL::BaseEventParser<H264HdrSubSetSPS>;
using H264EventSliceExt = SPL::BaseEventParser<H264HdrSliceExt>;
using H264EventNalPrev = SPL::BaseEventParser<H264HdrNalPrev>;

class H264StreamDescriptor;

class H264ParserConsumer : public NalUnitConsumer
{
public:
    H264ParserConsumer() = default;
    // Copies the current SPS and PPS and both maps; the other records start empty, and the events point at this
    // object's own records.
    H264ParserConsumer(const H264ParserConsumer& other);
    H264ParserConsumer& operator=(const H264ParserConsumer& other);

    // A unit with its start code (size: bytes to the end of the data). Tries slice, SEI, access unit delimiter,
    // SPS, PPS, filler, subset SPS, slice extension and prefix unit; the first that reads gives the event. An
    // SPS, PPS or SEI unit with no start code after it in the data is reported incomplete instead: read from
    // the part present it would give zeros for its missing fields.
    SPL::BaseEvent* OnSyntaxUnit(LONGLONG position, const BYTE* data, UINT32 size) override;
    // A NAL unit without start code, its size bytes only (length-prefixed input). Read with the current SPS and
    // PPS, without the maps: slice, SPS, PPS, SEI, access unit delimiter.
    virtual SPL::BaseEvent* OnNalUnit(LONGLONG position, const BYTE* nal, UINT32 size);

    // The detected parameter sets become the current ones and the only entries of the maps, so that slices
    // read before any parameter set of the stream is met.
    void SetParameterSets(const H264StreamDescriptor& descriptor);

    H264HdrSeqParSet m_SPS;
    // Keyed by the ids, which the records bound to the standard's ranges (0..31, 0..255): a parameter set
    // replaces the entry of its id.
    std::map<INT32, H264HdrSeqParSet> m_mapSPS;
    H264HdrPictParSet m_PPS;
    std::map<INT32, H264HdrPictParSet> m_mapPPS;
    // Keyed by the seq_parameter_set_id of the embedded SPS.
    std::map<INT32, H264HdrSubSetSPS> m_mapSubSetSPS;
    H264HdrSubSetSPS m_SubSetSPS;
    H264HdrSliceExt m_SliceExt;
    H264HdrNalPrev m_NalPrev;
    H264HdrSEI m_SEI;
    H264HdrSlice m_Slice;
    H264HdrAccessUD m_AccessUD;
    H264HdrFiller m_Filler;

    H264EventSeqParSet m_evSPS{&m_SPS};
    H264EventPictParSet m_evPPS{&m_PPS};
    H264EventSEI m_evSEI{&m_SEI};
    H264EventSlice m_evSlice{&m_Slice};
    H264EventAccessUD m_evAccessUD{&m_AccessUD};
    H264EventFiller m_evFiller{&m_Filler};
    H264EventSubSetSPS m_evSubSetSPS{&m_SubSetSPS};
    H264EventSliceExt m_evSliceExt{&m_SliceExt};
    H264EventNalPrev m_evNalPrev{&m_NalPrev};

private:
    // The kinds in their order; unitSize bounds the SPS, PPS and SEI reads to the unit itself.
    SPL::BaseEvent* ReadUnit(const BYTE* data, UINT32 size, UINT32 unitSize, BYTE type);
    // Slice and slice extension: done when the unit is of that kind and its parameter sets are missing.
    SPL::BaseEvent* ReadSlice(const BYTE* data, UINT32 size, bool& done);
    SPL::BaseEvent* ReadSliceExt(const BYTE* data, UINT32 size, bool& done);
    SPL::BaseEvent* ReadNalUnit(const BYTE* nal, UINT32 size);
};
} // namespace SPL_H264
