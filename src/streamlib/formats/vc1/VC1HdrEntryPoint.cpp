/*
 * Reads a VC-1 entry-point header bit by bit into its fields. The layout depends on flags read
 * earlier in the header and on the sequence layer passed in, so the reads must stay in this order.
 */
#include "streamlib/formats/vc1/VC1HdrEntryPoint.h"

#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"
#include "streamlib/formats/vc1/VC1StartCode.h"

namespace SPL_VC1
{
bool VC1HdrEntryPoint::Read(const BYTE* data, UINT32 size, const VC1HdrSequenceLayer& sequence)
{
    // Clears both flags before any early return, so a unit of another kind never shows a stale cut
    // flag to VC1ParserConsumer.
    Reset();
    if (!HasStartCode(data, size, VC1_ENTRY_POINT) || !sequence.IsValid())
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32);
    BROKEN_LINK = static_cast<BYTE>(br.ReadBit());
    CLOSED_ENTRY = static_cast<BYTE>(br.ReadBit());
    PANSCAN_FLAG = static_cast<BYTE>(br.ReadBit());
    REFDIST_FLAG = static_cast<BYTE>(br.ReadBit());
    LOOPFILTER = static_cast<BYTE>(br.ReadBit());
    FASTUVMC = static_cast<BYTE>(br.ReadBit());
    EXTENDED_MV = static_cast<BYTE>(br.ReadBit());
    DQUANT = static_cast<BYTE>(br.ReadBits(2));
    VSTRANSFORM = static_cast<BYTE>(br.ReadBit());
    OVERLAP = static_cast<BYTE>(br.ReadBit());
    QUANTIZER = static_cast<BYTE>(br.ReadBits(2));
    // The bucket count comes from the sequence layer: 2 buckets put 16 bits before
    // CODED_SIZE_FLAG, so a wrong layer shifts every later field.
    if (sequence.HRD_PARAM_FLAG)
    {
        // HRD_NUM_LEAKY_BUCKETS is 5 bits, so at most 31 buckets.
        for (UINT32 i = 0; i < sequence.HRD_NUM_LEAKY_BUCKETS && i < 32; ++i)
            HRD_FULL[i] = static_cast<BYTE>(br.ReadBits(8));
    }
    CODED_SIZE_FLAG = static_cast<BYTE>(br.ReadBit());
    if (CODED_SIZE_FLAG)
    {
        CODED_WIDTH = static_cast<UINT16>(br.ReadBits(12));
        CODED_HEIGHT = static_cast<UINT16>(br.ReadBits(12));
    }
    if (EXTENDED_MV)
        EXTENDED_DMV = static_cast<BYTE>(br.ReadBit());
    RANGE_MAPY_FLAG = static_cast<BYTE>(br.ReadBit());
    if (RANGE_MAPY_FLAG)
        RANGE_MAPY = static_cast<BYTE>(br.ReadBits(3));
    RANGE_MAPUV_FLAG = static_cast<BYTE>(br.ReadBit());
    if (RANGE_MAPUV_FLAG)
        RANGE_MAPUV = static_cast<BYTE>(br.ReadBits(3));
    // A header that ends past the data read zeros for its last fields: it is left for the whole unit.
    if (RanOut(br))
    {
        m_bCut = 1;
        return false;
    }
    // Set only here, though failed reads have already changed fields. With every flag 0, the
    // header takes 16 bits after the start code.
    m_bValid = 1;
    return true;
}
} // namespace SPL_VC1
