/*
 * Turns a class in a loaded module into a filter by way of its class factory, and hands it to a
 * graph on request. References are the thread through both functions: the factory lives for one
 * instance, and the filter ends with the caller, the graph or both.
 */
#include "host/ModuleFilter.h"

#include "platform/ComInterfaces.h"

namespace kolbrin::host
{
HRESULT CreateModuleFilter(const kolbrin::LoadedModule& module, REFCLSID clsid, IBaseFilter** ppFilter)
{
    if (ppFilter == nullptr)
        return E_POINTER;
    *ppFilter = nullptr;
    void* pv = nullptr;
    HRESULT hr = module.GetClassObject(clsid, IID_IClassFactory, &pv);
    if (FAILED(hr))
        return hr;
    auto* pFactory = static_cast<IClassFactory*>(pv);
    pv = nullptr;
    hr = pFactory->CreateInstance(nullptr, IID_IBaseFilter, &pv);
    pFactory->Release();
    if (FAILED(hr))
        return hr;
    *ppFilter = static_cast<IBaseFilter*>(pv);
    return S_OK;
}

HRESULT AddModuleFilter(FilterGraph* pGraph, const kolbrin::LoadedModule& module, REFCLSID clsid, LPCWSTR pName,
                        IBaseFilter** ppFilter)
{
    if (ppFilter != nullptr)
        *ppFilter = nullptr;
    if (pGraph == nullptr)
        return E_POINTER;
    IBaseFilter* pFilter = nullptr;
    HRESULT hr = CreateModuleFilter(module, clsid, &pFilter);
    if (FAILED(hr))
        return hr;
    hr = pGraph->AddFilter(pFilter, pName);
    // On success the graph has its own reference, so without ppFilter this one is surplus.
    if (FAILED(hr) || ppFilter == nullptr)
        pFilter->Release();
    else
        *ppFilter = pFilter;
    return hr;
}
} // namespace kolbrin::host
