#include "containers/mediatype/MakeMediaType.h"

#include "containers/mediatype/SUBPMediaType.h"
#include "streamlib/mediatype/TryMakeMediaType.h"

namespace SPL
{
void MakeMediaType(DMX::IMediaTypeHandler* handler, const BaseStreamDescriptor* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return;
    // The sub-picture descriptor is tried after the stream library's formats. No class can be both (the stream
    // library cannot derive from a container class), so the first class the descriptor is still decides.
    if (TryMakeMediaType(handler, descriptor))
        return;
    if (const auto* subp = dynamic_cast<const SPL_SUBP::SUBPStreamDescriptor*>(descriptor))
        SPL_SUBP::MakeType(handler, subp);
}
} // namespace SPL
