/*
 * Reads the slot lengths of one LATM sub-frame, guided by the stream tables of a StreamMuxConfig
 * that must have been read before. With common framing the layers of all programs follow one
 * another in order; otherwise the data lists chunks, each naming its stream. Lengths and end flags
 * are stored by stream index, but progCIndx and layCIndx by chunk number.
 */
#include "streamlib/formats/aac/AACPayloadLengthInfo.h"

namespace SPL_AAC
{
// Consumes just the bits that the stream's frameLengthType calls for. Type 1, whose length is
// fixed in the configuration, reads nothing and leaves the stream's entries alone.
void AACPayloadLengthInfo::ReadSlot(SPL::BitstreamReader& br, UINT32 stream, UINT32 type)
{
    if (type == 0)
    {
        // Bytes of 255 continue the length; the reader answers 0 past the end, which ends it.
        UINT32 length = 0;
        // The bytes 255, 255, 10 give 520. A multiple of 255 needs a closing 0: 255, 0 gives 255.
        UINT32 tmp;
        do
        {
            tmp = br.ReadBits(8);
            length += tmp;
        } while (tmp == 255);
        MuxSlotLengthBytes[stream] = static_cast<WORD>(length);
    }
    else if (type == 3 || type == 5 || type == 7)
        MuxSlotLengthCoded[stream] = static_cast<BYTE>(br.ReadBits(2));
}

bool AACPayloadLengthInfo::Read(SPL::BitstreamReader& br, const AACLATMStreamMuxConfig& config)
{
    Reset();
    // Program and layer numbers are masked to the table sizes: a record holds only values it read into them.
    if (config.allStreamsSameTimeFraming == 0)
    {
        const UINT32 numChunk = br.ReadBits(4);
        for (UINT32 chunk = 0; chunk <= numChunk; ++chunk)
        {
            // Four bits reach streams 0 to 15. An index beyond the streams of the record finds the
            // zeroes left by its Reset and so ends up at stream 0.
            const UINT32 streamIndx = br.ReadBits(4);
            const UINT32 prog = config.progSIndx[streamIndx] % AACLATMStreamMuxConfig::MAX_PROGRAMS;
            const UINT32 lay = config.laySIndx[streamIndx] % AACLATMStreamMuxConfig::MAX_LAYERS;
            progCIndx[chunk] = static_cast<BYTE>(prog);
            layCIndx[chunk] = static_cast<BYTE>(lay);
            const UINT32 stream = config.streamID[prog][lay];
            const UINT32 type = config.frameLengthType[stream];
            ReadSlot(br, stream, type);
            if (type == 0)
                AuEndFlag[stream] = static_cast<BYTE>(br.ReadBits(1));
        }
    }
    else
    {
        // Both bounds are counts less one, so even a freshly reset configuration reads one slot,
        // for stream 0.
        for (UINT32 prog = 0; prog <= config.numProgram % AACLATMStreamMuxConfig::MAX_PROGRAMS; ++prog)
            for (UINT32 lay = 0; lay <= config.numLayer[prog] % AACLATMStreamMuxConfig::MAX_LAYERS; ++lay)
            {
                const UINT32 stream = config.streamID[prog][lay];
                ReadSlot(br, stream, config.frameLengthType[stream]);
            }
    }
    m_bValid = 1;
    return true;
}

bool AACPayloadLengthInfo::ReadFromBytes(const BYTE* data, UINT32 size, const AACLATMStreamMuxConfig& config)
{
    SPL::BitstreamReader br;
    br.Init(data, size);
    return Read(br, config);
}
} // namespace SPL_AAC
