#include "core/DataDilivererVideo.h"

namespace DMX
{
HRESULT DataDilivererVideo::DeliverStoredHeader(IDemuxerPinOutput* pOutput, const SampleInfo* pInfo)
{
    if (m_pStoredHeader == nullptr || m_pStoredHeader->GetData() == nullptr || m_pStoredHeader->GetDataSize() == 0)
        return S_OK;
    // The bytes lie in the descriptor, not in an input buffer: the output must copy them.
    SampleInfo info = *pInfo;
    info.m_bCopy = 1;
    return pOutput->DeliverSample(m_pStoredHeader->GetData(), m_pStoredHeader->GetDataSize(), &info);
}
} // namespace DMX
