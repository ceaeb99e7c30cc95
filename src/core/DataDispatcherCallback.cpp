#include "core/DataDispatcherCallback.h"

#include "core/DataDelivererBase.h"
#include "core/DataDispatcher.h"
#include "core/IDemuxerPinOutput.h"
#include "core/SRStream.h"

namespace DMX
{
HRESULT DataDispatcherCallback::OnData(const SPL::StreamKey& key, LONGLONG llPosition, const BYTE* pData,
                                       UINT32 dwLength, BYTE bUnitStart, REFERENCE_TIME rtPTS,
                                       REFERENCE_TIME rtCalculated, BYTE bDiscontinuity, LONGLONG llRawPTS)
{
    if (TakeDiscontinuity())
        bDiscontinuity = 1;
    return m_pOwner->OnData(this, key, llPosition, pData, dwLength, bUnitStart, rtPTS, rtCalculated, bDiscontinuity,
                            llRawPTS);
}

HRESULT DataDispatcherCallback::Deliver(const BYTE* pData, UINT32 dwLength, const SampleInfo* pInfo)
{
    if (m_pRecord != nullptr)
        if (DataDelivererBase* deliverer = m_pRecord->GetDeliverer())
            return deliverer->Deliver(m_pOutput, pData, dwLength, pInfo);
    return m_pOutput->DeliverSample(pData, dwLength, pInfo);
}

bool DataDispatcherCallback::TakeDiscontinuity()
{
    if (m_bPendingDiscontinuity == 0)
        return false;
    m_bPendingDiscontinuity = 0;
    return true;
}
} // namespace DMX
