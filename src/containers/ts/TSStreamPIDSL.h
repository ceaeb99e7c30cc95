// The PID stream of an MPEG-4 SL-packetised elementary stream (stream_type 0x12, ISO/IEC 13818-1 2.11.3): its
// format is known from its ES_Descriptor in the object descriptors, so nothing is detected; the stream is built
// from the descriptor when detection is completed.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/ts/TSStreamPID.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace SPL_TS
{
class TSStreamPIDSL : public TSStreamPID
{
public:
    // ISO/IEC 14496-1 7.2.6.6.2, streamType of the DecoderConfigDescriptor.
    static constexpr BYTE STREAM_TYPE_VISUAL = 4;
    static constexpr BYTE STREAM_TYPE_AUDIO = 5;
    // Both SL streams are keyed as the PID's video stream.
    static constexpr BYTE STREAM_ID = 0xE0;

    // stream_type: the substitute (0x1B visual, 0x0F audio, 0 otherwise) of the descriptor's streamType.
    TSStreamPIDSL(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType,
                  const SPL_MPEG4::MPEG4DescriptorES& descriptor);

    bool IsDetected(bool) override { return true; }
    // H.264 with length-prefixed NAL units (its parameter sets from the AVC configuration) for a visual stream,
    // ADTS AAC for an audio one, each over the SL carrier with the descriptor's SLConfigDescriptor; nothing for
    // any other streamType. Built once.
    void CompleteDetection() override;

    const SPL_MPEG4::MPEG4DescriptorES& GetESDescriptor() const { return m_ESDescriptor; }

    // The substitute stream_type of a DecoderConfigDescriptor streamType.
    static BYTE SubstituteStreamType(BYTE streamType);
    // The parameter sets of a visual stream's AVC configuration (its first SPS and PPS) into the descriptor;
    // nothing when the configuration holds none.
    static void SetH264Config(const SPL_MPEG4::MPEG4DescriptorES& es, SPL_H264::H264StreamDescriptor& h264);

private:
    SPL_MPEG4::MPEG4DescriptorES m_ESDescriptor;
};
} // namespace SPL_TS
