/*
 * Holds the steps common to parameter-set parsing: OpenParameterSet checks the unit type and
 * positions the caller's bit reader, from which ReadSubLayerOrdering later fills three eight-entry
 * arrays.
 */
#include "streamlib/formats/hevc/HEVCReader.h"

#include "streamlib/formats/h264/H264HdrNU.h"

namespace SPL_HEVC
{
bool OpenParameterSet(HEVCNalUnit& unit, const BYTE* data, UINT32 size, UINT32 expectedType, SPL::BitstreamReader& br)
{
    unit.m_bValid = 0;
    const BYTE* body = unit.ReadNalHeader(data, size);
    if (body == nullptr || unit.nal_unit_type != expectedType)
        return false;
    br.Init(body, SPL_H264::H264ReaderSize(size - static_cast<UINT32>(body - data)));
    return true;
}

void ReadSubLayerOrdering(SPL::BitstreamReader& br, BYTE presentFlag, UINT32 maxSubLayers, UINT32 (&decPicBuffering)[8],
                          UINT32 (&numReorderPics)[8], UINT32 (&latencyIncrease)[8])
{
    // Held to 1 to 8, so that count - 1 cannot wrap below zero and the indexes stay inside the
    // arrays.
    const UINT32 count = maxSubLayers < 1 ? 1 : (maxSubLayers > 8 ? 8 : maxSubLayers);
    // With three sub-layers and no presence flag, only entry 2 is read; the second loop copies it
    // to entries 0 and 1 and clears 3 to 7.
    for (UINT32 i = presentFlag ? 0 : count - 1; i < count; ++i)
    {
        decPicBuffering[i] = br.ReadUE();
        numReorderPics[i] = br.ReadUE();
        latencyIncrease[i] = br.ReadUE();
    }
    for (UINT32 i = 0; i < 8; ++i)
    {
        if (i >= count)
        {
            decPicBuffering[i] = 0;
            numReorderPics[i] = 0;
            latencyIncrease[i] = 0;
        }
        else if (!presentFlag && i < count - 1)
        {
            decPicBuffering[i] = decPicBuffering[count - 1];
            numReorderPics[i] = numReorderPics[count - 1];
            latencyIncrease[i] = latencyIncrease[count - 1];
        }
    }
}
} // namespace SPL_HEVC
