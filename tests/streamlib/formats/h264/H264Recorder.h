// Test-side: a listener that records what an H.264 stream publishes, and the ways the tests feed processors.
#pragma once

#include <algorithm>
#include <ostream>
#include <vector>

#include "H264TestUnits.h"
#include "streamlib/ParserProcessorBase.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/formats/h264/H264Stream.h"

namespace h264_test
{
// One published unit with the fields the tests look at.
struct Published
{
    SPL_H264::E_H264StreamState state = SPL_H264::H264_STATE_SPS;
    LONGLONG pos = 0;
    UINT32 length = 0;
    BYTE discontinuity = 0;
    BYTE nal_unit_type = 0;
    // Slices: frame_num, pic_order_cnt_lsb, field_pic_flag. SPS: id, coded width, time per frame, NAL HRD.
    // PPS: id, seq_parameter_set_id. SEI: the payload-type set.
    UINT64 a = 0;
    UINT64 b = 0;
    UINT64 c = 0;
    UINT64 d = 0;
    bool operator==(const Published&) const = default;
};

inline void PrintTo(const Published& p, std::ostream* os)
{
    *os << "{state " << p.state << ", pos " << p.pos << ", length " << p.length << ", type " << int(p.nal_unit_type)
        << ", " << p.a << ", " << p.b << ", " << p.c << ", " << p.d << "}";
}

// The event lengths run to the end of the data handed over, so they depend on the chunking.
inline std::vector<Published> WithoutLengths(std::vector<Published> units)
{
    for (Published& p : units)
        p.length = 0;
    return units;
}

class Recorder : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        using namespace SPL_H264;
        auto* stream = static_cast<H264Stream*>(source);
        SPL::BaseEvent* event = stream->GetEvent();
        Published p;
        p.state = stream->GetState();
        p.pos = event->m_llPosition;
        p.length = event->m_dwLength;
        p.discontinuity = event->m_bDiscontinuity;
        switch (p.state)
        {
        case H264_STATE_SPS:
        {
            const H264HdrSeqParSet& h = *static_cast<H264EventSeqParSet*>(event)->GetHeader();
            p.nal_unit_type = h.nal_unit_type;
            p.a = h.seq_parameter_set_id;
            p.b = static_cast<UINT64>(h.GetCodedWidth());
            p.c = static_cast<UINT64>(h.GetTimePerFrame());
            p.d = h.HasNalHrd() ? 1 : 0;
            break;
        }
        case H264_STATE_PPS:
        {
            const H264HdrPictParSet& h = *static_cast<H264EventPictParSet*>(event)->GetHeader();
            p.nal_unit_type = h.nal_unit_type;
            p.a = h.pic_parameter_set_id;
            p.b = h.seq_parameter_set_id;
            break;
        }
        case H264_STATE_SEI:
        {
            const H264HdrSEI& h = *static_cast<H264EventSEI*>(event)->GetHeader();
            p.nal_unit_type = h.nal_unit_type;
            p.a = h.m_qwPayloadTypes;
            break;
        }
        case H264_STATE_SLICE:
        {
            const H264HdrSlice& h = *static_cast<H264EventSlice*>(event)->GetHeader();
            p.nal_unit_type = h.nal_unit_type;
            p.a = h.frame_num;
            p.b = h.pic_order_cnt_lsb;
            p.c = h.field_pic_flag;
            break;
        }
        case H264_STATE_ACCESS_UD:
            p.nal_unit_type = TypeOf<H264HdrAccessUD>(event);
            break;
        case H264_STATE_FILLER:
            p.nal_unit_type = TypeOf<H264HdrFiller>(event);
            break;
        case H264_STATE_SUBSET_SPS:
            p.nal_unit_type = TypeOf<H264HdrSubSetSPS>(event);
            break;
        case H264_STATE_SLICE_EXT:
            p.nal_unit_type = TypeOf<H264HdrSliceExt>(event);
            break;
        case H264_STATE_NAL_PREV:
            p.nal_unit_type = TypeOf<H264HdrNalPrev>(event);
            break;
        }
        units.push_back(p);
    }

    std::vector<Published> units;

private:
    template <class H>
    static BYTE TypeOf(SPL::BaseEvent* event)
    {
        return static_cast<SPL::BaseEventParser<H>*>(event)->GetHeader()->nal_unit_type;
    }
};

inline std::vector<SPL_H264::E_H264StreamState> States(const std::vector<Published>& units)
{
    std::vector<SPL_H264::E_H264StreamState> states;
    for (const Published& p : units)
        states.push_back(p.state);
    return states;
}

// As a caller with a window feeds a plain processor: what it did not process comes again with the next chunk.
inline void FeedWindowed(SPL::ParserProcessorBase& p, const Bytes& data, size_t chunk)
{
    SPL::FeedWindowed(p, data.data(), data.size(), [chunk] { return chunk; }, SPL::FeedEnd::KeepOpen);
}

// Each byte once, as an in-place processor is fed.
inline void FeedOnce(SPL::ParserProcessorBase& p, const Bytes& data, size_t chunk)
{
    for (size_t offset = 0; offset < data.size();)
    {
        const size_t n = std::min(data.size() - offset, chunk);
        p.Process(static_cast<LONGLONG>(offset), data.data() + offset, static_cast<UINT32>(n), 0, 0);
        offset += n;
    }
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& b : parts)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}
} // namespace h264_test
