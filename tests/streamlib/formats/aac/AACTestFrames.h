// Synthetic ADTS and LOAS frames for the AAC tests.
#pragma once

#include <cstdint>
#include <vector>

#include "streamlib/BitstreamWriter.h"
#include "streamlib/formats/FormatTestSupport.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"

namespace aac_test
{
using format_test::Append;

struct Adts
{
    unsigned profile = 1; // AAC LC
    unsigned sfi = 3;     // 48000 Hz
    unsigned channels = 2;
    unsigned length = 64; // aac_frame_length, header included
    unsigned blocks = 0;  // number_of_raw_data_blocks_in_frame
    unsigned layer = 0;
};

// An ADTS frame of `length` bytes (at least the 7 header bytes are written); the payload is zero.
inline std::vector<std::uint8_t> AdtsFrame(const Adts& a)
{
    std::vector<std::uint8_t> frame(a.length < 7 ? 7 : a.length, 0);
    SPL::BitstreamWriter bw;
    bw.Init(frame.data(), 7);
    bw.WriteBits(0xFFF, 12);
    bw.WriteBits(0, 1); // ID
    bw.WriteBits(a.layer, 2);
    bw.WriteBits(1, 1); // protection_absent
    bw.WriteBits(a.profile, 2);
    bw.WriteBits(a.sfi, 4);
    bw.WriteBits(0, 1);
    bw.WriteBits(a.channels, 3);
    bw.WriteBits(0, 4);
    bw.WriteBits(a.length, 13);
    bw.WriteBits(0x7FF, 11);
    bw.WriteBits(a.blocks, 2);
    return frame;
}

inline std::vector<std::uint8_t> AdtsFrames(const Adts& a, int count)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < count; ++i)
        Append(out, AdtsFrame(a));
    return out;
}

struct Loas
{
    bool useSameStreamMux = false;
    unsigned audioMuxVersion = 0;
    unsigned frameLengthType = 0;
    SPL_AAC::AACAudioSpecificConfig asc; // AAC LC 24000 Hz stereo unless changed
    unsigned frameSize = 40;             // the whole LOAS frame, 3 header bytes included
    std::vector<unsigned> slot;          // the PayloadLengthInfo bytes; one of frameSize / 2 when empty
};

// A LOAS frame with one program, one layer and (unless useSameStreamMux) its StreamMuxConfig; a payload length
// byte and zero payload fill it to frameSize.
inline std::vector<std::uint8_t> LoasFrame(const Loas& l)
{
    std::vector<std::uint8_t> frame(l.frameSize, 0);
    SPL::BitstreamWriter bw;
    bw.Init(frame.data(), static_cast<UINT32>(frame.size()));
    bw.WriteBits(0x2B7, 11);
    bw.WriteBits(l.frameSize - 3, 13);
    bw.WriteBits(l.useSameStreamMux ? 1 : 0, 1);
    if (!l.useSameStreamMux)
    {
        bw.WriteBits(l.audioMuxVersion, 1);
        bw.WriteBits(1, 1); // allStreamsSameTimeFraming
        bw.WriteBits(0, 6); // numSubFrames
        bw.WriteBits(0, 4); // numProgram
        bw.WriteBits(0, 3); // numLayer
        l.asc.Write(bw);
        bw.WriteBits(l.frameLengthType, 3);
        if (l.frameLengthType == 0)
            bw.WriteBits(0xFF, 8); // latmBufferFullness
        else if (l.frameLengthType == 1)
            bw.WriteBits(100, 9);
        bw.WriteBits(0, 1); // otherDataPresent
        bw.WriteBits(0, 1); // crcCheckPresent
    }
    if (l.slot.empty())
        bw.WriteBits(l.frameSize / 2, 8); // MuxSlotLengthBytes
    for (unsigned b : l.slot)
        bw.WriteBits(b, 8);
    return frame;
}

inline SPL_AAC::AACAudioSpecificConfig Asc(unsigned type, unsigned rate, unsigned channels)
{
    SPL_AAC::AACAudioSpecificConfig asc;
    asc.audioObjectType = static_cast<BYTE>(type);
    asc.samplingFrequency = rate;
    asc.channelConfiguration = static_cast<BYTE>(channels);
    return asc;
}
} // namespace aac_test
