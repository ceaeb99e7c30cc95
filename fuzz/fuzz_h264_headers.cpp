// Input: an H.264 byte stream. Every unit is read by every header record, with the data running to the end of
// the input as a parser hands it on, and by the NAL-unit forms without start code; slices go through the
// picture state with the parameter sets met before them.
#include <cstddef>
#include <cstdint>
#include <map>

#include "streamlib/StartCode.h"
#include "streamlib/formats/h264/H264HdrAccessUD.h"
#include "streamlib/formats/h264/H264HdrFiller.h"
#include "streamlib/formats/h264/H264HdrNalPrev.h"
#include "streamlib/formats/h264/H264HdrPictParSet.h"
#include "streamlib/formats/h264/H264HdrSEI.h"
#include "streamlib/formats/h264/H264HdrSeqParSet.h"
#include "streamlib/formats/h264/H264HdrSlice.h"
#include "streamlib/formats/h264/H264HdrSliceExt.h"
#include "streamlib/formats/h264/H264HdrSubSetSPS.h"
#include "streamlib/formats/h264/H264StateSlices.h"

using namespace SPL_H264;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const BYTE* end = input + size;
    std::map<UINT32, H264HdrSeqParSet> spsMap;
    std::map<UINT32, H264HdrPictParSet> ppsMap;
    std::map<UINT32, H264HdrSubSetSPS> subsetMap;
    H264HdrSeqParSet sps;
    H264HdrPictParSet pps;
    H264HdrSubSetSPS subset;
    H264HdrSEI sei;
    H264HdrSlice slice;
    H264HdrSliceExt ext;
    H264HdrNalPrev prev;
    H264HdrAccessUD aud;
    H264HdrFiller filler;
    H264StateSlices state;
    for (const BYTE* p = SPL::FindStartCodePrefix(input, end, end); p != nullptr;
         p = SPL::FindStartCodePrefix(p + 3, end, end))
    {
        // A 4-byte start code when a zero precedes the prefix.
        const BYTE* unit = p > input && p[-1] == 0 ? p - 1 : p;
        const UINT32 n = static_cast<UINT32>(end - unit);
        if (sps.Read(unit, n))
            spsMap[sps.seq_parameter_set_id] = sps;
        if (pps.Read(unit, n))
            ppsMap[pps.pic_parameter_set_id] = pps;
        if (subset.Read(unit, n))
            subsetMap[subset.m_SPS.seq_parameter_set_id] = subset;
        sei.Read(unit, n, sps);
        if (slice.ReadFirstFields(unit, n) && ppsMap.count(slice.pic_parameter_set_id) != 0)
        {
            const H264HdrPictParSet& sp = ppsMap[slice.pic_parameter_set_id];
            if (spsMap.count(sp.seq_parameter_set_id) != 0 && slice.Read(unit, n, spsMap[sp.seq_parameter_set_id], sp))
                state.AddSlice(slice);
        }
        if (ext.Read(unit, n, nullptr, nullptr) && ppsMap.count(ext.m_Slice.pic_parameter_set_id) != 0)
        {
            const H264HdrPictParSet& sp = ppsMap[ext.m_Slice.pic_parameter_set_id];
            if (subsetMap.count(sp.seq_parameter_set_id) != 0 &&
                ext.Read(unit, n, &subsetMap[sp.seq_parameter_set_id].m_SPS, &sp))
                state.AddSlice(ext.m_Slice);
        }
        prev.Read(unit, n);
        if (aud.Read(unit, n))
            state.OnAccessUnitDelimiter();
        filler.Read(unit, n);

        // The forms for NAL units without start code, on the bytes after the prefix.
        const BYTE* nal = p + 3;
        const UINT32 m = static_cast<UINT32>(end - nal);
        H264HdrSeqParSet s2;
        s2.ReadNalUnit(nal, m);
        H264HdrPictParSet p2;
        p2.ReadNalUnit(nal, m);
        H264HdrSlice l2;
        l2.ReadFirstFieldsNalUnit(nal, m);
        l2.ReadNalUnit(nal, m, sps, pps);
        aud.ReadNalUnit(nal, m);
        if (m > 1)
            sei.ReadMessages(nal + 1, m - 1, sps);
        state.GetPOC();
        sps.GetTimePerFrame();
    }
    return 0;
}
