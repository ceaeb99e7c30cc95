#include "streamlib/formats/aac/AACStreamDescriptor.h"

#include "streamlib/BitstreamReader.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"
#include "streamlib/formats/aac/AACLatmHdr.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACPayloadLengthInfo.h"

namespace SPL_AAC
{
bool AACStreamDescriptor::Detect(const BYTE* data, UINT32 size, bool strict)
{
    m_pFirstFrame = nullptr;
    AACParser parser;
    parser.SetData(data, size);
    const BYTE* frame = SPL::FindFirstHeader(parser, m_Hdr);
    if (frame == nullptr)
        return false;
    m_pFirstFrame = frame;

    AACHdr next;
    for (UINT32 count = 0;;)
    {
        const UINT32 length = m_Hdr.aac_frame_length;
        if (size - static_cast<UINT32>(frame - data) < length)
            return false;
        parser.Skip(static_cast<INT32>(length));
        const BYTE* found = parser.FindNext();
        if (found == nullptr)
            return false;
        if (!strict)
            return true;
        if (found != frame + length)
        {
            m_pFirstFrame = frame + length;
            return false;
        }
        const UINT32 left = size - static_cast<UINT32>(found - data);
        if (!next.Read(found, left) || next.IsDifferent(m_Hdr))
            return false;
        ++count;
        // The scan leaves a tail of at least 10 bytes behind a hit, so left exceeds 4.
        if (left - 4 < 2u * next.aac_frame_length || count >= CONFIRMED_FRAMES)
        {
            // The data may end inside this frame: only its bytes that are present are kept.
            SetData(found, next.aac_frame_length < left ? next.aac_frame_length : left);
            m_bDetected = 1;
            return true;
        }
        m_Hdr = next;
        frame = found;
    }
}

bool AACStreamDescriptor::DetectLATM(const BYTE* data, UINT32 size, bool payloadStart)
{
    if (!payloadStart)
        return false;
    UINT32 offset = 0;
    for (;; offset += 2)
    {
        if (size < offset || size - offset < LATM_MIN_BYTES)
            return false;
        if (AACLatmParser::IsSyncAt(data + offset))
            break;
    }
    const UINT32 left = size - offset;
    SPL::BitstreamReader br;
    br.Init(data + offset, left);
    br.SkipBits(11 + 13); // sync word, audioMuxLengthBytes
    const bool useSameStreamMux = br.ReadBit() != 0;
    AACLATMStreamMuxConfig config;
    if (!useSameStreamMux && !config.Read(br))
        return false;
    // Away from the payload start a frame that keeps an earlier configuration tells nothing; at the start it is
    // taken with the values of a new configuration.
    if (useSameStreamMux && offset != 0)
        return false;
    m_Hdr.m_dwSamplingRate = config.configuration[0].samplingFrequency;
    m_Hdr.m_bChannels = config.configuration[0].channelConfiguration;
    m_Hdr.SetIndexesFromRate();
    AACPayloadLengthInfo lengths;
    for (UINT32 i = 0; i <= config.numSubFrames; ++i)
        lengths.Read(br, config);
    // The PayloadLengthInfo loop may have read past the data; the copy stays within it.
    const INT32 read = br.GetBytePos() + static_cast<INT32>(LATM_CONFIG_TAIL);
    const UINT32 count = read <= 0 ? 0 : static_cast<UINT32>(read);
    SetData(data + offset, count < left ? count : left);
    m_bLATM = 1;
    m_bDetected = 1;
    return true;
}

bool AACStreamDescriptor::SetConfig(UINT32 samplingRate, BYTE channels, const BYTE* config, UINT32 size, BYTE latm)
{
    m_Hdr.m_dwSamplingRate = samplingRate;
    m_Hdr.m_bChannels = channels;
    m_bLATM = latm;
    SetData(config, size);
    m_bDetected = 1;
    return true;
}
} // namespace SPL_AAC
