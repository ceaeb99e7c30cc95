/*
 * Builds the elementary stream of an SL-packetised PID straight from its ES_Descriptor, without
 * probing any payload. CompleteDetection turns the descriptor's streamType into a recipe, adds the
 * AVC parameter sets for a visual stream, has the carrier factory make the stream and hands it to
 * the inherited container. SubstituteStreamType expresses the same choice as a stream_type.
 */
#include "containers/ts/TSStreamPIDSL.h"

#include <new>

#include "containers/ps/PSPESStreamSL.h"
#include "containers/templates/CarrierStreamFactory.h"

namespace SPL_TS
{
namespace
{
using SPL_MPEG4::MPEG4ConfigAVCSpecific;

// The first parameter set of a list that was stored, or null.
const MPEG4ConfigAVCSpecific::ParameterSet* FirstSet(const MPEG4ConfigAVCSpecific::ParameterSet* sets)
{
    // An entry of length 0 holds no set; it is passed over and does not end the search.
    for (UINT32 i = 0; i < MPEG4ConfigAVCSpecific::kStoredSets; ++i)
        if (sets[i].length != 0)
            return &sets[i];
    return nullptr;
}
} // namespace

TSStreamPIDSL::TSStreamPIDSL(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType,
                             const SPL_MPEG4::MPEG4DescriptorES& descriptor)
    : TSStreamPID(PID, program_number, stream_type, esType), m_ESDescriptor(descriptor)
{
}

void TSStreamPIDSL::SetH264Config(const SPL_MPEG4::MPEG4DescriptorES& es, SPL_H264::H264StreamDescriptor& h264)
{
    const MPEG4ConfigAVCSpecific& avc = es.m_DecoderConfig.m_DecoderSpecificInfo.m_AVCSpecific;
    const auto* sps = FirstSet(avc.sequenceParameterSets);
    const auto* pps = FirstSet(avc.pictureParameterSets);
    // Both sets are required. With either one absent h264 stays as it was, and CompleteDetection
    // still builds an H.264 stream from it.
    if (avc.IsValid() && sps != nullptr && pps != nullptr)
        h264.SetFromDecoderConfig(sps->data, sps->length, pps->data, pps->length, avc.lengthSizeMinusOne);
}

BYTE TSStreamPIDSL::SubstituteStreamType(BYTE streamType)
{
    switch (streamType)
    {
    case STREAM_TYPE_AUDIO:
        return 0x0F;
    case STREAM_TYPE_VISUAL:
        return 0x1B;
    default:
        return 0;
    }
}

void TSStreamPIDSL::CompleteDetection()
{
    const SPL::StreamKey key(m_wProgramNumber, STREAM_ID, 0, m_wPID, 1);
    // With a stream already under this key a further call changes nothing, which is what makes the
    // build happen once.
    if (m_Stream.GetStreams().count(key) != 0)
        return;
    SPL::StreamRecipe recipe;
    recipe.key = key;
    SPL_PS::PSPESStreamSL* stream = nullptr;
    try
    {
        // The parameter sets come with the object descriptor, so the stream's type is known before any payload.
        SPL_H264::H264StreamDescriptor h264;
        switch (m_ESDescriptor.m_DecoderConfig.streamType)
        {
        case STREAM_TYPE_VISUAL:
        {
            SetH264Config(m_ESDescriptor, h264);
            recipe.kind = SPL::StreamKind::H264;
            // The recipe only points at h264, which lives until the end of the try block, so the
            // stream has to be made inside that block.
            recipe.descriptor = recipe.parameterSets = &h264;
            break;
        }
        case STREAM_TYPE_AUDIO:
            recipe.kind = SPL::StreamKind::AAC;
            break;
        default:
            return;
        }
        stream = SPL::MakeCarrierStream<SPL_PS::PSPESStreamSL>(recipe);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }
    if (stream == nullptr)
        return;
    // Set before the container receives the stream, so the carrier knows the SL header layout
    // before the container can pass it a packet.
    stream->SetSLConfig(m_ESDescriptor.m_SLConfig);
    // Whatever a detector gathered before is not needed: the built stream takes every packet of the PID.
    m_Stream.DeleteDetectors();
    m_Stream.OnStreamDetected(stream);
}
} // namespace SPL_TS
