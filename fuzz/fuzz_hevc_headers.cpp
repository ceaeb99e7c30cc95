// Input: an HEVC byte stream. Every unit is read by the NAL header and by every parameter-set record, with the
// data running to the end of the input as a parser hands it on, and again cut at the next start code.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "streamlib/StartCode.h"
#include "streamlib/formats/hevc/HEVCHdrPPS.h"
#include "streamlib/formats/hevc/HEVCHdrSPS.h"
#include "streamlib/formats/hevc/HEVCHdrVPS.h"

using namespace SPL_HEVC;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const BYTE* end = input + size;
    HEVCHdrVPS vps;
    HEVCHdrSPS sps;
    HEVCHdrPPS pps;
    for (const BYTE* p = SPL::FindStartCodePrefix(input, end, end); p != nullptr;)
    {
        const BYTE* next = SPL::FindStartCodePrefix(p + 3, end, end);
        // A 4-byte start code when a zero precedes the prefix.
        const BYTE* unit = p > input && p[-1] == 0 ? p - 1 : p;
        const UINT32 toEnd = static_cast<UINT32>(end - unit);
        const UINT32 toNext = static_cast<UINT32>((next != nullptr ? next : end) - unit);
        for (const UINT32 n : {toEnd, toNext})
        {
            HEVCNalUnit nal;
            nal.ReadNalHeader(unit, n);
            ParseVPS(vps, unit, n);
            ParseSPS(sps, unit, n);
            ParsePPS(pps, unit, n);
            sps.GetTimePerFrame();
        }
        p = next;
    }
    return 0;
}
