/*
 * Binds a stream's sink to its output and fetches the record's first-sample deliverer once, when
 * the sink is made.
 */
#include "core/DataDispatcherCallback.h"

#include "core/SRStream.h"

namespace DMX
{
// Without a record there is no deliverer, so samples go straight to the output.
DataDispatcherCallback::DataDispatcherCallback(SRStream* pRecord, IDemuxerPinOutput* pOutput, DataDispatcher* pOwner,
                                               const SPL::StreamKey& key, UINT32 dwMediaKind, UINT32 dwPayloadOffset,
                                               bool bTimeSynchronized)
    : m_pRecord(pRecord), m_pDeliverer(pRecord != nullptr ? pRecord->GetDeliverer() : nullptr), m_pOutput(pOutput),
      m_pOwner(pOwner), m_Key(key), m_dwMediaKind(dwMediaKind), m_dwPayloadOffset(dwPayloadOffset),
      m_bTimeSynchronized(bTimeSynchronized ? 1 : 0)
{
}
} // namespace DMX
