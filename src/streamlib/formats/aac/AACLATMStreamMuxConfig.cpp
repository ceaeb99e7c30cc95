/*
 * Reads a StreamMuxConfig into flat tables with one entry per stream. The program and layer loops
 * number the streams consecutively; streamID leads from program and layer to that number,
 * progSIndx and laySIndx lead back. The valid flag is set at the very end, so a read that fails
 * midway leaves the tables partly filled and the record not marked valid.
 */
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"

#include <cstring>

namespace SPL_AAC
{
void AACLATMStreamMuxConfig::Reset()
{
    BaseHeaderSimple::Reset();
    numSubFrames = 0;
    numProgram = 0;
    allStreamsSameTimeFraming = 1;
    std::memset(numLayer, 0, sizeof(numLayer));
    std::memset(streamID, 0, sizeof(streamID));
    std::memset(frameLengthType, 0, sizeof(frameLengthType));
    std::memset(frameLength, 0, sizeof(frameLength));
    std::memset(progSIndx, 0, sizeof(progSIndx));
    std::memset(laySIndx, 0, sizeof(laySIndx));
    for (AACAudioSpecificConfig& config : configuration)
        config.Reset();
}

bool AACLATMStreamMuxConfig::Read(SPL::BitstreamReader& br)
{
    Reset();
    if (br.ReadBit() != 0) // audioMuxVersion 1 puts LatmGetValue lengths in the record: not supported
        return false;
    allStreamsSameTimeFraming = static_cast<BYTE>(br.ReadBits(1));
    // numSubFrames, numProgram and numLayer hold one less than the count, which is why the loops
    // over them run with <=.
    numSubFrames = static_cast<BYTE>(br.ReadBits(6));
    numProgram = static_cast<BYTE>(br.ReadBits(4));
    // At most 16 programs of 8 layers: the stream index stays below 128.
    UINT32 streamCnt = 0;
    for (UINT32 prog = 0; prog <= numProgram; ++prog)
    {
        if (br.GetBitsLeft() < 8)
            return false;
        numLayer[prog] = static_cast<BYTE>(br.ReadBits(3));
        for (UINT32 lay = 0; lay <= numLayer[prog]; ++lay)
        {
            // With two layers in program 0 and one in program 1, the latter becomes stream 2:
            // streamID[1][0] is 2, progSIndx[2] is 1 and laySIndx[2] is 0.
            const UINT32 index = streamCnt++;
            progSIndx[index] = static_cast<BYTE>(prog);
            laySIndx[index] = static_cast<BYTE>(lay);
            streamID[prog][lay] = static_cast<BYTE>(index);
            // The very first layer carries no useSameConfig bit. The short circuit keeps the
            // reader from taking one there, which would shift all later fields by a bit.
            const bool useSameConfig = (prog != 0 || lay != 0) && br.ReadBit() != 0;
            if (!useSameConfig && !configuration[index].Read(br))
                return false;
            frameLengthType[index] = static_cast<BYTE>(br.ReadBits(3));
            // Each type brings a field of its own width, which has to be consumed even where its
            // value is dropped, or the next field would start at the wrong bit.
            switch (frameLengthType[index])
            {
            case 0:
                br.SkipBits(8); // latmBufferFullness
                break;
            case 1:
                frameLength[index] = static_cast<WORD>(br.ReadBits(9));
                break;
            case 2:
                return false;
            case 3:
            case 4:
            case 5:
                br.SkipBits(6); // CELPframeLengthTableIndex
                break;
            default:
                br.SkipBits(1); // HVXCframeLengthTableIndex
                break;
            }
        }
    }
    if (br.ReadBit() != 0) // otherDataPresent
    {
        if (br.GetBitsLeft() < 32)
            return false;
        // The length comes in steps of 9 bits, an escape bit and 8 length bits, for as long as the
        // escape is 1. A length of 300 takes two steps: escape 1 with 1, then escape 0 with 44.
        // The check inside the loop ends it when the data runs out.
        UINT32 otherDataLenEsc;
        do
        {
            if (br.GetBitsLeft() < 9)
                return false;
            otherDataLenEsc = br.ReadBit();
            br.SkipBits(8); // otherDataLenTmp
        } while (otherDataLenEsc != 0);
    }
    if (br.GetBitsLeft() < 1)
        return false;
    if (br.ReadBit() != 0) // crcCheckPresent
    {
        if (br.GetBitsLeft() < 8)
            return false;
        br.SkipBits(8); // crcCheckSum
    }
    m_bValid = 1;
    return true;
}

bool AACLATMStreamMuxConfig::ReadFromBytes(const BYTE* data, UINT32 size)
{
    SPL::BitstreamReader br;
    br.Init(data, size);
    return Read(br);
}
} // namespace SPL_AAC
