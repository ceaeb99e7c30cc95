// The core's PID stream of an MPEG-4 SL-packetised elementary stream
// (stream_type 0x12, ISO/IEC 13818-1 2.11.3): its format is known from its
// ES_Descriptor in the object descriptors, so nothing is detected; completing
// detection offers the stream to the stream factory and builds the core's SL
// carrier for it.
#pragma once

#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "core/streams/DTSStreamPID.h"

namespace DMX::STREAMS
{
class DTSStreamPIDSL : public DTSStreamPID
{
public:
    // The stream_id in the keys of the streams offered.
    static constexpr BYTE STREAM_ID_VISUAL = 0xE0;
    static constexpr BYTE STREAM_ID_AUDIO = 0xC0;

    // stream_type: the substitute (0x1B visual, 0x0F audio, 0 otherwise) of the
    // descriptor's streamType.
    DTSStreamPIDSL(IDataDispatcher* ownFactory, WORD PID, WORD program_number, BYTE stream_type,
                   const SPL_MPEG4::MPEG4DescriptorES& descriptor);

    bool IsDetected(bool) override { return true; }
    // H.264 (named "H264", its parameter sets from the AVC configuration) for a
    // visual stream, AAC (named after the PID and program) for an audio one, over
    // the SL carrier with the descriptor's SLConfigDescriptor; nothing for any
    // other streamType, without a container factory, or when the factory gives no
    // sink. Once.
    void CompleteDetection() override;

    const SPL_MPEG4::MPEG4DescriptorES& GetESDescriptor() const { return m_ESDescriptor; }

private:
    SPL_MPEG4::MPEG4DescriptorES m_ESDescriptor;
};
} // namespace DMX::STREAMS
