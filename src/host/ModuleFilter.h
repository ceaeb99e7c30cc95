// From a loaded module to a filter in the graph: the class's factory from the module, a new instance of the
// class asked for IBaseFilter, and the filter added to the graph under a name.
#pragma once

#include "host/FilterGraph.h"
#include "platform/LoadedModule.h"

namespace kolbrin::host
{
// A new filter of the class with one reference for the caller; the factory's or the instance's failure, with a
// null result.
HRESULT CreateModuleFilter(const kolbrin::LoadedModule& module, REFCLSID clsid, IBaseFilter** ppFilter);
// CreateModuleFilter, then IFilterGraph::AddFilter; the filter (referenced) in *ppFilter when given. A filter the
// graph refuses is released.
HRESULT AddModuleFilter(FilterGraph* pGraph, const kolbrin::LoadedModule& module, REFCLSID clsid, LPCWSTR pName,
                        IBaseFilter** ppFilter = nullptr);
} // namespace kolbrin::host
