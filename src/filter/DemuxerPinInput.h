// The filter's input pin, "Input": it takes any media type but never pushed samples (IMemInputPin is refused);
// the source is pulled through the upstream pin's IAsyncReader.
#pragma once

#include "filter/InputStreamReader.h"
#include "platform/CBaseInputPin.h"

namespace DMX
{
class DemuxerFilter;

class DemuxerPinInput : public CBaseInputPin
{
public:
    DemuxerPinInput(DemuxerFilter* pFilter, HRESULT* phr);
    ~DemuxerPinInput() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // S_OK for every type.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    // Position 0: major type and subtype GUID_NULL; E_INVALIDARG below 0, VFW_S_NO_MORE_ITEMS above.
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // The pull worker runs from Pause to Stop whatever the graph's run state.
    HRESULT Run(REFERENCE_TIME) override { return S_OK; }

    // The reader adapter through which the core reads the source outside the pull loop.
    InputStreamReader* GetReader() { return &m_Reader; }

    HRESULT Seek(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock);

private:
    InputStreamReader m_Reader;
    DemuxerFilter* const m_pDemuxerFilter;
};
} // namespace DMX
