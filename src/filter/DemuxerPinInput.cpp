#include "filter/DemuxerPinInput.h"

#include "filter/DemuxerFilter.h"
#include "streamlib/Logging.h"

namespace DMX
{
DemuxerPinInput::DemuxerPinInput(DemuxerFilter* pFilter, HRESULT* phr)
    : CBaseInputPin(L"DemuxerPinInput", pFilter, pFilter->GetFilterLock(), phr, L"Input"), m_pDemuxerFilter(pFilter)
{
}

DemuxerPinInput::~DemuxerPinInput() = default;

HRESULT DemuxerPinInput::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IMemInputPin)
    {
        if (ppv == nullptr)
            return E_POINTER;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DemuxerPinInput::CheckMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT DemuxerPinInput::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    pMediaType->SetType(&GUID_NULL);
    pMediaType->SetSubtype(&GUID_NULL);
    return S_OK;
}

HRESULT DemuxerPinInput::Seek(REFERENCE_TIME, REFERENCE_TIME, bool)
{
    // Without a pull worker there is no input to reposition.
    return E_UNEXPECTED;
}
} // namespace DMX
