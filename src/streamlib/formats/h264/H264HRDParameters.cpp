#include "streamlib/formats/h264/H264HRDParameters.h"

namespace SPL_H264
{
namespace
{
// Both records are read by the one syntax; they differ in field widths and in what a large cpb_cnt_minus1 does.
// Every step wants 5 bytes left, so that an HRD cut by the end of the unit is refused as a whole.
template <class Hrd>
bool ReadHrd(SPL::BitstreamReader& br, Hrd& hrd, bool keepFirst32)
{
    constexpr INT32 kMinBytes = 5;
    if (br.GetBytesLeft() < kMinBytes)
        return false;
    hrd.cpb_cnt_minus1 = br.ReadUE();
    hrd.bit_rate_scale = static_cast<decltype(hrd.bit_rate_scale)>(br.ReadBits(4));
    hrd.cpb_size_scale = static_cast<decltype(hrd.cpb_size_scale)>(br.ReadBits(4));
    if (hrd.cpb_cnt_minus1 >= kH264MaxCpbCount && !keepFirst32)
    {
        hrd.cpb_cnt_minus1 = 0;
        return false;
    }
    // The loop runs on a 64-bit count: cpb_cnt_minus1 may be 0xFFFFFFFF in the SVC form, where only the data
    // left ends it (every entry takes at least 3 bits).
    const UINT64 entries = static_cast<UINT64>(hrd.cpb_cnt_minus1) + 1;
    for (UINT64 i = 0; i < entries; ++i)
    {
        if (!br.HasMoreData() || br.GetBytesLeft() < kMinBytes)
            return false;
        const UINT32 bitRate = br.ReadUE();
        if (br.GetBytesLeft() < kMinBytes)
            return false;
        const UINT32 cpbSize = br.ReadUE();
        if (br.GetBytesLeft() < kMinBytes)
            return false;
        const BYTE cbr = static_cast<BYTE>(br.ReadBit());
        if (i < kH264MaxCpbCount)
        {
            hrd.bit_rate_value_minus1[i] = bitRate;
            hrd.cpb_size_value_minus1[i] = cpbSize;
            hrd.cbr_flag[i] = cbr;
        }
    }
    if (br.GetBytesLeft() < kMinBytes)
        return false;
    hrd.initial_cpb_removal_delay_length_minus1 =
        static_cast<decltype(hrd.initial_cpb_removal_delay_length_minus1)>(br.ReadBits(5));
    hrd.cpb_removal_delay_length_minus1 = static_cast<decltype(hrd.cpb_removal_delay_length_minus1)>(br.ReadBits(5));
    hrd.dpb_output_delay_length_minus1 = static_cast<decltype(hrd.dpb_output_delay_length_minus1)>(br.ReadBits(5));
    hrd.time_offset_length = static_cast<decltype(hrd.time_offset_length)>(br.ReadBits(5));
    return true;
}
} // namespace

bool H264HRDParameters::Read(SPL::BitstreamReader& br) { return ReadHrd(br, *this, false); }

bool H264SVCHRDParameters::Read(SPL::BitstreamReader& br) { return ReadHrd(br, *this, true); }
} // namespace SPL_H264
