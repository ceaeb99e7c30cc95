// Diagnostic traces of the filter shell.
#pragma once

#include "platform/MediaInterfaces.h"

namespace DMX
{
// One trace line per filter of the graph, in the graph's order, with its name; a filter that is a clock gets
// "\tCLOCK GENERATE" ahead of it when it is the clock that filter uses, else "\tclock". Every failure is logged
// and answered; E_POINTER for a null graph.
HRESULT LogFilterGraph(IFilterGraph* pGraph);
} // namespace DMX
