// The video form of a first-sample deliverer: a stored header, the configuration bytes of the stream's
// descriptor, goes ahead of the first delivery unless that delivery brings a header of its own.
#pragma once

#include "core/DataDelivererBase.h"
#include "streamlib/BaseStreamDescriptor.h"

namespace DMX
{
class DataDilivererVideo : public DataDelivererBase
{
public:
    void Reset() override { m_bStarted = 0; }

    // Whether the data holds the codec's own stored-header unit.
    virtual bool HasSequenceHeader(const BYTE* pData, UINT32 dwLength) = 0;
    // The stored header as one sample with a copy of the info whose copy flag is 1; S_OK and nothing when the
    // descriptor has no configuration bytes.
    virtual HRESULT DeliverStoredHeader(IDemuxerPinOutput* pOutput, const SampleInfo* pInfo);

protected:
    DataDilivererVideo() = default;

    // The subclass's own copy of the stream descriptor.
    const SPL::BaseStreamDescriptor* m_pStoredHeader = nullptr;
};
} // namespace DMX
