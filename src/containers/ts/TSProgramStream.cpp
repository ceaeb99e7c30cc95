#include "containers/ts/TSProgramStream.h"

#include "containers/ESType.h"
#include "containers/ts/TSStreamTypeMapping.h"

namespace SPL_TS
{
using SPL::StreamKey;

void TSProgramStream::NormalizeKey(StreamKey& key) const
{
    key.m_dwProgram = m_Key.m_dwProgram;
    key.m_dwPID = m_Key.m_dwPID;
    key.m_bPIDFlag = 1;
}

TSProgramStream::Detector* TSProgramStream::CreateStream(const StreamKey& key)
{
    TSStreamTypeMapping mapping;
    return CreateDetector(key, mapping.ChooseESTypePES(key.m_bStreamId, m_bStreamType, m_dwESType));
}

void TSProgramStream::AfterFind(SPL_PS::PSPESStream* stream, const StreamKey& key)
{
    if (stream == nullptr || !stream->GetKey().IsPIDKey())
        return;
    StreamKey own = stream->GetKey();
    if ((own.m_dwProgram != PROGRAM_PENDING && own.m_dwProgram != 0) || own.m_dwProgram == key.m_dwProgram)
        return;
    own.m_dwProgram = key.m_dwProgram;
    stream->SetKey(own);
}

bool TSProgramStream::IsDetector(const SPL_PS::PSPESStream* stream) const
{
    for (const auto& entry : m_mapDetectors)
        if (static_cast<const SPL_PS::PSPESStream*>(entry.second) == stream)
            return true;
    return false;
}

void TSProgramStream::ForgetConsumer(const SPL::BaseEventConsumer* stream)
{
    if (m_pSkipRecord != nullptr && stream != nullptr && m_pSkipRecord->payloadConsumer == stream)
        m_pSkipRecord->Clear();
}

void TSProgramStream::RemoveChild(SPL::BaseRelation* child)
{
    // The child is still whole here: it leaves its parents before it is deleted.
    ForgetConsumer(dynamic_cast<const SPL::BaseEventConsumer*>(child));
    PSProgramStream::RemoveChild(child);
}

void TSProgramStream::DeleteDetector(Detector* detector)
{
    ForgetConsumer(detector);
    if (m_pCurrent == static_cast<SPL_PS::PSPESStream*>(detector))
        m_pCurrent = nullptr;
    ForgetDetector<Detector>(detector);
    // A detector that is a child leaves through RemoveChild; one that is not deletes itself.
    detector->DetachAll();
}

void TSProgramStream::RegisterDetector(Detector* detector)
{
    if (detector == nullptr)
        return;
    Detector* replaced = FindDetector(detector->GetKey());
    PSProgramStream::RegisterDetector(detector);
    if (replaced != nullptr && replaced != detector)
        DeleteDetector(replaced);
}

void TSProgramStream::CompleteDetection()
{
    // The detectors are no children, so nothing tells this container when they go: a current detector stops
    // being current here, and the stream it builds becomes current when it is reported.
    if (IsDetector(m_pCurrent))
        m_pCurrent = nullptr;
    for (const auto& entry : m_mapDetectors)
        ForgetConsumer(entry.second);
    PSProgramStream::CompleteDetection();
}

void TSProgramStream::DeleteDetectors()
{
    while (!m_mapDetectors.empty())
        DeleteDetector(m_mapDetectors.begin()->second);
}

void TSProgramStream::SetKey(const StreamKey& key, BYTE stream_type, UINT32 esType)
{
    m_Key = key;
    m_bStreamType = stream_type;
    m_dwESType = esType;
}
} // namespace SPL_TS
