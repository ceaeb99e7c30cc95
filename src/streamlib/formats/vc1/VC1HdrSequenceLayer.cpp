#include "streamlib/formats/vc1/VC1HdrSequenceLayer.h"

#include "streamlib/formats/vc1/VC1StartCode.h"

namespace SPL_VC1
{
namespace
{
// SMPTE 421M table 7: the pixel aspect ratio of ASPECT_RATIO 1 to 13. 0 is unspecified and 14 reserved: both are
// taken as square pixels rather than read from outside the table; 15 carries its own sizes.
constexpr BYTE kAspect[15][2] = {{1, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},  {24, 11}, {20, 11},
                                 {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {1, 1}};
constexpr BYTE kAspectExplicit = 15;

// SMPTE 421M tables 8 and 9: FRAMERATENR 1 to 7 in frames per 1000 seconds, FRAMERATEDR 1 and 2 as divisors.
constexpr UINT32 kFrameRateNr[8] = {0, 24000, 25000, 30000, 50000, 60000, 48000, 72000};
constexpr UINT32 kFrameRateDr[3] = {0, 1000, 1001};

// SMPTE 421M 6.1.2, 6.1.5: LEVEL 0 to 4 exist, and COLORDIFF_FORMAT 1 (4:2:0) is the only one defined.
constexpr BYTE kMaxLevel = 4;
constexpr BYTE kColorDiff420 = 1;
// Larger coded sizes are not taken as a stream of this format.
constexpr UINT16 kMaxCodedSize = 2000;
} // namespace

bool VC1HdrSequenceLayer::Read(const BYTE* data, UINT32 size)
{
    Reset();
    if (!HasStartCode(data, size, VC1_SEQUENCE_HEADER))
        return false;
    SPL::BitstreamReader br;
    InitReader(br, data, size, 32);
    // A failure after reading past the data may be the cut's doing, not the layer's: it is left for the whole unit.
    auto fail = [this, &br]()
    {
        m_bCut = RanOut(br) ? 1 : 0;
        return false;
    };
    PROFILE = static_cast<BYTE>(br.ReadBits(2));

    RES_SM = LOOPFILTER = RES_X8 = MULTIRES = RES_FASTTX = FASTUVMC = EXTENDED_MV = DQUANT = VSTRANSFORM = 0;
    RES_TRANSTAB = OVERLAP = SYNCMARKER = RANGERED = MAXBFRAMES = QUANTIZER = RES_RTM_FLAG = 0;
    FRMRTQ_POSTPROC = BITRTQ_POSTPROC = FINTERPFLAG = DISPLAY_EXT = 0;
    ASPECT_RATIO_FLAG = FRAMERATE_FLAG = COLOR_FORMAT_FLAG = 0;
    ASPECT_RATIO = ASPECT_HORIZ_SIZE = ASPECT_VERT_SIZE = 1;

    if (PROFILE == PROFILE_SIMPLE || PROFILE == PROFILE_MAIN)
    {
        // SMPTE 421M Annex J, STRUCT_C: these profiles carry their sequence header out of band, so a start-code
        // stream with one is not taken; its fields are still read for whoever looks.
        RES_SM = static_cast<BYTE>(br.ReadBits(2));
        FRMRTQ_POSTPROC = static_cast<BYTE>(br.ReadBits(3));
        BITRTQ_POSTPROC = static_cast<BYTE>(br.ReadBits(5));
        LOOPFILTER = static_cast<BYTE>(br.ReadBit());
        RES_X8 = static_cast<BYTE>(br.ReadBit());
        MULTIRES = static_cast<BYTE>(br.ReadBit());
        RES_FASTTX = static_cast<BYTE>(br.ReadBit());
        FASTUVMC = static_cast<BYTE>(br.ReadBit());
        EXTENDED_MV = static_cast<BYTE>(br.ReadBit());
        DQUANT = static_cast<BYTE>(br.ReadBits(2));
        VSTRANSFORM = static_cast<BYTE>(br.ReadBit());
        RES_TRANSTAB = static_cast<BYTE>(br.ReadBit());
        OVERLAP = static_cast<BYTE>(br.ReadBit());
        SYNCMARKER = static_cast<BYTE>(br.ReadBit());
        RANGERED = static_cast<BYTE>(br.ReadBit());
        MAXBFRAMES = static_cast<BYTE>(br.ReadBits(3));
        QUANTIZER = static_cast<BYTE>(br.ReadBits(2));
        FINTERPFLAG = static_cast<BYTE>(br.ReadBit());
        RES_RTM_FLAG = static_cast<BYTE>(br.ReadBit());
        return fail();
    }
    if (PROFILE != PROFILE_ADVANCED)
        return fail();

    LEVEL = static_cast<BYTE>(br.ReadBits(3));
    if (LEVEL > kMaxLevel)
        return fail();
    COLORDIFF_FORMAT = static_cast<BYTE>(br.ReadBits(2));
    if (COLORDIFF_FORMAT != kColorDiff420)
        return fail();
    FRMRTQ_POSTPROC = static_cast<BYTE>(br.ReadBits(3));
    BITRTQ_POSTPROC = static_cast<BYTE>(br.ReadBits(5));
    POSTPROCFLAG = static_cast<BYTE>(br.ReadBit());
    MAX_CODED_WIDTH = static_cast<UINT16>(br.ReadBits(12));
    MAX_CODED_HEIGHT = static_cast<UINT16>(br.ReadBits(12));
    PULLDOWN = static_cast<BYTE>(br.ReadBit());
    INTERLACE = static_cast<BYTE>(br.ReadBit());
    TFCNTRFLAG = static_cast<BYTE>(br.ReadBit());
    FINTERPFLAG = static_cast<BYTE>(br.ReadBit());
    br.SkipBits(1); // reserved
    PSF = static_cast<BYTE>(br.ReadBit());
    DISPLAY_EXT = static_cast<BYTE>(br.ReadBit());
    if (DISPLAY_EXT)
    {
        DISP_HORIZ_SIZE = static_cast<UINT16>(br.ReadBits(14));
        DISP_VERT_SIZE = static_cast<UINT16>(br.ReadBits(14));
        ASPECT_RATIO_FLAG = static_cast<BYTE>(br.ReadBit());
        if (ASPECT_RATIO_FLAG)
        {
            ASPECT_RATIO = static_cast<BYTE>(br.ReadBits(4));
            if (ASPECT_RATIO == kAspectExplicit)
            {
                ASPECT_HORIZ_SIZE = static_cast<BYTE>(br.ReadBits(8));
                ASPECT_VERT_SIZE = static_cast<BYTE>(br.ReadBits(8));
            }
            else
            {
                ASPECT_HORIZ_SIZE = kAspect[ASPECT_RATIO][0];
                ASPECT_VERT_SIZE = kAspect[ASPECT_RATIO][1];
            }
        }
        FRAMERATE_FLAG = static_cast<BYTE>(br.ReadBit());
        if (FRAMERATE_FLAG)
        {
            FRAMERATEIND = static_cast<BYTE>(br.ReadBit());
            if (FRAMERATEIND)
                FRAMERATEEXP = static_cast<UINT16>(br.ReadBits(16));
            else
            {
                FRAMERATENR = static_cast<BYTE>(br.ReadBits(8));
                FRAMERATEDR = static_cast<BYTE>(br.ReadBits(4));
            }
        }
        COLOR_FORMAT_FLAG = static_cast<BYTE>(br.ReadBit());
        if (COLOR_FORMAT_FLAG)
        {
            COLOR_PRIM = static_cast<BYTE>(br.ReadBits(8));
            TRANSFER_CHAR = static_cast<BYTE>(br.ReadBits(8));
            MATRIX_COEF = static_cast<BYTE>(br.ReadBits(8));
        }
    }
    HRD_PARAM_FLAG = static_cast<BYTE>(br.ReadBit());
    if (HRD_PARAM_FLAG)
    {
        HRD_NUM_LEAKY_BUCKETS = static_cast<BYTE>(br.ReadBits(5));
        BIT_RATE_EXPONENT = static_cast<BYTE>(br.ReadBits(4));
        BUFFER_SIZE_EXPONENT = static_cast<BYTE>(br.ReadBits(4));
        for (UINT32 i = 0; i < HRD_NUM_LEAKY_BUCKETS; ++i)
        {
            HRD_RATE[i] = static_cast<UINT16>(br.ReadBits(16));
            HRD_BUFFER[i] = static_cast<UINT16>(br.ReadBits(16));
        }
    }
    if (MAX_CODED_WIDTH > kMaxCodedSize || MAX_CODED_HEIGHT > kMaxCodedSize || RanOut(br))
        return fail();
    m_bValid = 1;
    return true;
}

UINT32 VC1HdrSequenceLayer::GetTimePerFrame() const
{
    const UINT32 lines = 2u * MAX_CODED_HEIGHT + 2;
    const UINT32 fallback = lines == 576 || lines == 288 ? 400000 : 333666;
    if (!IsValid() || !FRAMERATE_FLAG)
        return fallback;
    if (FRAMERATEIND)
    {
        // SMPTE 421M 6.1.14.4: (FRAMERATEEXP + 1) / 32 frames per second. Its inverse is taken whole, so a rate
        // below one frame per second still gives its duration.
        return 320000000u / (static_cast<UINT32>(FRAMERATEEXP) + 1);
    }
    if (FRAMERATENR < 1 || FRAMERATENR > 7 || FRAMERATEDR < 1 || FRAMERATEDR > 2)
        return fallback;
    return static_cast<UINT32>(10000000ull * kFrameRateDr[FRAMERATEDR] / kFrameRateNr[FRAMERATENR]);
}
} // namespace SPL_VC1
