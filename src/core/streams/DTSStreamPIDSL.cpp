/*
 * Builds the carrier of an SL-packetised stream straight from its ES_Descriptor, with no payload
 * examined. CompleteDetection turns the decoder configuration into a stream descriptor and key,
 * asks the PID stream's own factory for a sink, and only then creates the carrier and registers it
 * in place of the detectors.
 */
#include "core/streams/DTSStreamPIDSL.h"

#include <new>

#include "containers/ts/TSStreamPIDSL.h"
#include "core/IStreamInfo.h"
#include "core/StreamCreateInfo.h"
#include "core/streams/DPSPESStreamSL.h"
#include "platform/Format.h"
#include "streamlib/Logging.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"

namespace DMX::STREAMS
{
DTSStreamPIDSL::DTSStreamPIDSL(IDataDispatcher* ownFactory, WORD PID, WORD program_number, BYTE stream_type,
                               const SPL_MPEG4::MPEG4DescriptorES& descriptor)
    : DTSStreamPID(ownFactory, PID, program_number, stream_type, 0), m_ESDescriptor(descriptor)
{
}

void DTSStreamPIDSL::CompleteDetection()
{
    // The container's factory is only a condition here; the stream is offered to m_pOwnFactory.
    if (GetStreamFactory() == nullptr || m_pOwnFactory == nullptr)
        return;
    const auto& config = m_ESDescriptor.m_DecoderConfig;
    SPL::StreamKey key;
    StreamCreateInfo info;
    // Both stand outside the switch because descriptor points at one of them until the carrier is
    // built.
    SPL_H264::H264StreamDescriptor h264;
    SPL_AAC::AACStreamDescriptor aac;
    const SPL::BaseStreamDescriptor* descriptor = nullptr;
    wchar_t name[260] = L"H264";
    // The descriptor's streamType decides, not the substitute stream_type given to the
    // constructor.
    switch (config.streamType)
    {
    case SPL_TS::TSStreamPIDSL::STREAM_TYPE_VISUAL:
    {
        SPL_TS::TSStreamPIDSL::SetH264Config(m_ESDescriptor, h264);
        key = SPL::StreamKey(m_wProgramNumber, STREAM_ID_VISUAL, 0, m_wPID, 1);
        info.m_dwMediaKind = E_VIDEO;
        descriptor = &h264;
        break;
    }
    case SPL_TS::TSStreamPIDSL::STREAM_TYPE_AUDIO:
    {
        const auto& asc = config.m_DecoderSpecificInfo.m_AudioSpecific;
        aac.SetConfig(asc.samplingFrequency, asc.channelConfiguration, asc.GetData(), asc.GetLength(), 0);
        kolbrin::FormatW(name, sizeof(name) / sizeof(name[0]), L"%ls (PID %d @ Prog# %d)", L"AAC",
                         static_cast<int>(m_wPID), static_cast<int>(m_wProgramNumber));
        key = SPL::StreamKey(m_wProgramNumber, STREAM_ID_AUDIO, 0, m_wPID, 1);
        info.m_dwMediaKind = E_AUDIO;
        descriptor = &aac;
        break;
    }
    default:
        return;
    }
    // Offered once: a stream already built takes the PID's packets.
    if (GetStreams().count(key) != 0)
        return;
    IDataDispatcherCallback* sink = m_pOwnFactory->CreateStream(name, key, descriptor, info);
    // Without a sink no carrier is built and the detectors stay as they are.
    if (sink == nullptr)
        return;
    DPSPESStreamSL* stream = nullptr;
    try
    {
        stream = new DPSPESStreamSL(key, descriptor, sink, 0, m_ESDescriptor.m_SLConfig);
    }
    catch (const std::bad_alloc&)
    {
        // The detectors are still in place here, as they are deleted only once the carrier exists.
        SPL_LOG(Logging::CAT_ERROR, 1, L"DTSStreamPIDSL::CompleteDetection PID %d: out of memory",
                static_cast<int>(m_wPID));
        return;
    }
    // What a detector gathered is not needed: the built stream takes every packet
    // of the PID.
    DeleteDetectors();
    // From here on the container has the stream, which the count of its key above relies on to
    // prevent a second offer.
    OnStreamDetected(stream);
}
} // namespace DMX::STREAMS
