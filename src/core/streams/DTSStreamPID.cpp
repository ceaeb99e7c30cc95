/*
 * Runs one transport PID as a program-stream container of its own. PES bytes go through the feed,
 * which holds a cut header between packets, into the container; a stream seen for the first time
 * gets a detector, with a format hint worked out from what the PMT and the stream_id say.
 * StartDetection can set up that detector before any packet has arrived.
 */
#include "core/streams/DTSStreamPID.h"

#include <type_traits>

#include "containers/ESType.h"
#include "core/streams/DTSStreamPIDSL.h"
#include "core/streams/DTSStreamPIDSplice.h"

namespace DMX::STREAMS
{
namespace
{
// The feed calls the program-stream container's own OnPayload on these PID streams: none of them, nor any class
// between them and that container, may take continuations otherwise.
using ContainerOnPayload = bool (SPL_PS::PSProgramStreamBase::*)(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE);
// The type of such a member pointer names the class that declares the function, not the one it is
// taken from. An OnPayload declared in DTSStreamPID would therefore change the type and stop the
// build.
static_assert(std::is_same_v<decltype(&DTSStreamPID::OnPayload), ContainerOnPayload>);
static_assert(std::is_same_v<decltype(&DTSStreamPIDSL::OnPayload), ContainerOnPayload>);
static_assert(std::is_same_v<decltype(&DTSStreamPIDSplice::OnPayload), ContainerOnPayload>);
} // namespace

DTSStreamPID::DTSStreamPID(IDataDispatcher* ownFactory, WORD PID, WORD program_number, BYTE stream_type, UINT32 esType)
    : TSStreamPIDBase(PID, program_number, stream_type, esType), m_pOwnFactory(ownFactory)
{
}

void DTSStreamPID::NormalizeKey(SPL::StreamKey& key) const
{
    key.m_dwProgram = m_wProgramNumber;
    key.m_dwPID = m_wPID;
    key.m_bPIDFlag = 1;
}

// A listed stream_type wins over the stream_id, and an MPEG stream_id over the PMT level's code:
// 0x1B with stream_id 0xE0 gives H.264, while 0x06 with 0xC0 gives MPEG audio whatever esType
// says.
UINT32 DTSStreamPID::HintFor(BYTE stream_type, BYTE stream_id, UINT32 esType)
{
    UINT32 hint = SPL::ES_TYPE_NONE;
    switch (stream_type)
    {
    case 0xEA:
        hint = SPL::ES_TYPE_VC1;
        break;
    case 0x83:
        hint = SPL::ES_TYPE_AC3_VARIANT;
        break;
    case 0x81:
        hint = SPL::ES_TYPE_AC3;
        break;
    case 0x1C:
    case 0x11:
        hint = SPL::ES_TYPE_AAC_LATM;
        break;
    case 0x24:
        hint = SPL::ES_TYPE_HEVC;
        break;
    case 0x1B:
        hint = SPL::ES_TYPE_H264;
        break;
    case 0x10:
        hint = SPL::ES_TYPE_MPEG4_VISUAL;
        break;
    case 0x0F:
        hint = SPL::ES_TYPE_AAC_ADTS;
        break;
    default:
        if (SPL::IsMPEGAudioStreamId(stream_id))
            hint = SPL::ES_TYPE_MPEG_AUDIO;
        else if (SPL::IsMPEGVideoStreamId(stream_id))
            hint = SPL::ES_TYPE_MPEG_VIDEO;
        break;
    }
    return hint != SPL::ES_TYPE_NONE ? hint : esType;
}

DTSStreamPID::Detector* DTSStreamPID::CreateStream(const SPL::StreamKey& key)
{
    Detector* detector = CreateDetector(key, HintFor(m_bStreamType, key.m_bStreamId, m_dwESType));
    if (detector == nullptr)
        return nullptr;
    detector->SetPMTDescriptors(m_Descriptors);
    return detector;
}

bool DTSStreamPID::OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
{
    return m_Feed.OnPESStart(position, data, size, discontinuity, m_wPID);
}

bool DTSStreamPID::IsDetected(bool force)
{
    // With force this shortcut is passed over and the layer alone decides.
    if (!force && (m_dwESType == SPL::ES_TYPE_SUBTITLING || m_dwESType == SPL::ES_TYPE_TELETEXT ||
                   m_dwESType == SPL::ES_TYPE_SPLICE_INFO || m_dwESType == SPL::ES_TYPE_STREAM_TYPE_90))
        return true;
    return TSPESLayer::IsDetected(force);
}

void DTSStreamPID::CompleteDetection()
{
    TSPESLayer::CompleteDetection();
}

void DTSStreamPID::StartDetection()
{
    // No packet has given a stream_id yet, so only the program, PID and flag are filled in.
    SPL::StreamKey key;
    NormalizeKey(key);
    if (Detector* detector = CreateStream(key))
        RegisterDetector(detector);
}

void DTSStreamPID::Reset()
{
    // A header held from before the reset must not be completed with bytes that come after it.
    m_Feed.Reset();
    TSPESLayer::Reset();
}

void DTSStreamPID::EndOfStream()
{
    // A header still cut at the end can no longer be completed and is dropped.
    m_Feed.Reset();
    TSPESLayer::EndOfStream();
}
} // namespace DMX::STREAMS
