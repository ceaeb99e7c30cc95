/*
 * Instantiates once the two SL carrier streams that the header declares extern.
 */
#include "containers/templates/SLStreamTemplates.h"

namespace SPL
{
template class BaseStreamTemplate<SPL_H264::H264ParserProcessorNALU, SPL_PS::PSPESStreamSL>;
template class BaseStreamTemplate<ProcessorAAC, SPL_PS::PSPESStreamSL>;
} // namespace SPL
