/*
 * Default behaviour of a PID stream: it notes that payload came, keeps the first and the latest
 * PCR for the span between them, and holds the key, types and descriptors set from outside.
 */
#include "containers/ts/TSStreamPIDBase.h"

namespace SPL_TS
{
bool TSStreamPIDBase::OnTSPacket(LONGLONG, const BYTE*, UINT32, BYTE, BYTE, WORD) { return true; }

bool TSStreamPIDBase::OnTSPayload(LONGLONG, const BYTE*, UINT32, BYTE, BYTE, WORD)
{
    m_bPayload = 1;
    return true;
}

void TSStreamPIDBase::OnPCR(LONGLONG PCR)
{
    // A single PCR leaves m_llLastPCR unset, so the span stays 0 until a second one arrives.
    if (m_llFirstPCR == PCR_NONE)
        m_llFirstPCR = PCR;
    else
        m_llLastPCR = PCR;
}

LONGLONG TSStreamPIDBase::GetPCRSpan() const
{
    if (!HasPCRSpan())
        return 0;
    // The smaller is taken from the larger: first 900 and last 300 give 600.
    return m_llLastPCR >= m_llFirstPCR ? m_llLastPCR - m_llFirstPCR : m_llFirstPCR - m_llLastPCR;
}

void TSStreamPIDBase::SetKey(const SPL::StreamKey& key, BYTE stream_type, UINT32 esType)
{
    m_wPID = static_cast<WORD>(key.m_dwPID);
    m_wProgramNumber = static_cast<WORD>(key.m_dwProgram);
    m_bStreamType = stream_type;
    m_dwESType = esType;
}

void TSStreamPIDBase::SetPMTDescriptors(const TSTablePMTDescriptors& descriptors) { m_Descriptors = descriptors; }

void TSStreamPIDBase::Reset()
{
    m_bPayload = 0;
    m_llFirstPCR = PCR_NONE;
    m_llLastPCR = PCR_NONE;
}
} // namespace SPL_TS
