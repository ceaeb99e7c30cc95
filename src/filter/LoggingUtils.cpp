/*
 * Walks a filter graph's enumerator and writes trace lines about the filters it returns.
 * LogFilterGraph owns the walk and passes one filter at a time to LogFilter, whose first failure
 * ends it. Both send their error exits through Failed, so a failure inside LogFilter is logged
 * there and again by LogFilterGraph.
 */
#include "filter/LoggingUtils.h"

#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
HRESULT Failed(HRESULT hr)
{
    SPL_LOG_FAILED(hr);
    return hr;
}

// Writes the lines of one filter.
HRESULT LogFilter(IBaseFilter* pFilter)
{
    IReferenceClock* pUsed = nullptr;
    pFilter->GetSyncSource(&pUsed);
    IReferenceClock* pOwn = nullptr;
    if (SUCCEEDED(pFilter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&pOwn))) && pOwn != nullptr)
    {
        if (pOwn == pUsed)
            SPL_LOG(Logging::CAT_TRACE, 1, L"\tCLOCK GENERATE");
        else
            SPL_LOG(Logging::CAT_TRACE, 1, L"\tclock");
        pOwn->Release();
    }
    if (pUsed != nullptr)
        pUsed->Release();
    FILTER_INFO info{};
    const HRESULT hr = pFilter->QueryFilterInfo(&info);
    if (FAILED(hr))
        return Failed(hr);
    SPL_LOG(Logging::CAT_TRACE, 1, L"%s", info.achName);
    // QueryFilterInfo hands out a counted graph pointer, which would leak without this release.
    if (info.pGraph != nullptr)
        info.pGraph->Release();
    return S_OK;
}
} // namespace

HRESULT LogFilterGraph(IFilterGraph* pGraph)
{
    if (pGraph == nullptr)
        return Failed(E_POINTER);
    IEnumFilters* pEnum = nullptr;
    HRESULT hr = pGraph->EnumFilters(&pEnum);
    if (FAILED(hr))
        return Failed(hr);
    if (pEnum == nullptr)
        return Failed(E_FAIL);
    hr = pEnum->Reset();
    for (; SUCCEEDED(hr);)
    {
        IBaseFilter* pFilter = nullptr;
        hr = pEnum->Next(1, &pFilter, nullptr);
        // S_FALSE marks the end of the list; it is not a failure code, so the check after the loop
        // lets it through as S_OK.
        if (hr != S_OK)
            break;
        if (pFilter == nullptr)
        {
            hr = E_FAIL;
            break;
        }
        hr = LogFilter(pFilter);
        pFilter->Release();
    }
    pEnum->Release();
    if (FAILED(hr))
        return Failed(hr);
    return S_OK;
}
} // namespace DMX
