#include "containers/ts/TSStreamPID.h"

#include <type_traits>

#include "containers/detect/DetectStreams.h"

namespace SPL_TS
{
// The feed calls the program-stream container's own OnPayload on the member container: no class between them
// may take continuations otherwise.
static_assert(std::is_same_v<decltype(&TSProgramStream::OnPayload),
                             bool (SPL_PS::PSProgramStreamBase::*)(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE)>);

TSStreamPID::TSStreamPID(WORD PID, WORD program_number, BYTE stream_type, UINT32 esType)
    : TSStreamPIDBase(PID, program_number, stream_type, esType)
{
    m_Stream.SetKey(GetStreamKey(), stream_type, esType);
    // The processor's record names the stream that takes the front of the next chunk; the container clears it
    // when it removes or deletes that stream.
    m_Stream.SetSkipRecord(&m_Info);
}

bool TSStreamPID::OnPESStart(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
{
    return m_Feed.OnPESStart(position, data, size, discontinuity, m_wPID);
}

bool TSStreamPID::OnPESData(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity)
{
    return m_Feed.OnPESData(position, data, size, discontinuity, m_wPID);
}

bool TSStreamPID::IsDetected(bool force)
{
    if (SPL::IsFixedESType(m_dwESType))
    {
        const SPL::StreamKey key = GetStreamKey();
        // Once its stream is built the PID needs no detector any more.
        if (m_Stream.FindStream(key) == nullptr)
            m_Stream.AddDetector(key, m_dwESType);
    }
    return m_Stream.IsDetected(force);
}

void TSStreamPID::CompleteDetection()
{
    m_Stream.CompleteDetection();
}

void TSStreamPID::SetKey(const SPL::StreamKey& key, BYTE stream_type, UINT32 esType)
{
    TSStreamPIDBase::SetKey(key, stream_type, esType);
    m_Stream.SetKey(GetStreamKey(), stream_type, esType);
}

void TSStreamPID::SetPMTDescriptors(const TSTablePMTDescriptors& descriptors)
{
    TSStreamPIDBase::SetPMTDescriptors(descriptors);
    m_Stream.SetPMTDescriptors(descriptors);
}

void TSStreamPID::Reset()
{
    m_Feed.Reset();
    TSStreamPIDProcessor::Reset();
}

void TSStreamPID::EndOfStream()
{
    m_Feed.Reset();
    TSStreamPIDProcessor::EndOfStream();
}
} // namespace SPL_TS
