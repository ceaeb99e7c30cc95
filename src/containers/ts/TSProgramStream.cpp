/*
 * Fits the program-stream container to one transport PID: SetKey stores the PID's key and types,
 * NormalizeKey stamps its program and PID on other keys, and CreateStream picks a detector from
 * the stored types and the key's stream_id.
 */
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

void TSProgramStream::SetKey(const StreamKey& key, BYTE stream_type, UINT32 esType)
{
    m_Key = key;
    m_bStreamType = stream_type;
    m_dwESType = esType;
}
} // namespace SPL_TS
