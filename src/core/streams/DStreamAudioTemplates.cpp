// The audio carrier templates, built once for each carrier.
#include "core/streams/DStreamAAC.h"
#include "core/streams/DStreamAACLATM.h"
#include "core/streams/DStreamAC3.h"
#include "core/streams/DStreamAES.h"

namespace DMX::STREAMS
{
// The headers declare these instantiations extern, which keeps the sources that include them from
// instantiating the templates themselves. The carriers listed here must therefore match those
// declarations: one left out can leave its users with undefined symbols at link time.
#define KOLBRIN_AUDIO_TEMPLATE(T)                                                                                      \
    template class T<DPSPESStream>;                                                                                    \
    template class T<DSSESStream>;                                                                                     \
    template class T<DStreamEPVA>;
KOLBRIN_AUDIO_TEMPLATE(DStreamAES)
KOLBRIN_AUDIO_TEMPLATE(DStreamAAC)
KOLBRIN_AUDIO_TEMPLATE(DStreamAACLATM)
KOLBRIN_AUDIO_TEMPLATE(DStreamAC3)
#undef KOLBRIN_AUDIO_TEMPLATE
} // namespace DMX::STREAMS
