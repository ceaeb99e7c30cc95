/*
 * Instantiates the carrier-bound streams, eleven formats over three carriers and LATM over the
 * program stream carrier alone, so that their members are compiled here and other units link to
 * them.
 */
#include "containers/templates/StreamTemplates.h"

namespace SPL
{
// Keep this list equal to the extern one in StreamTemplates.h: a stream declared extern there and
// not instantiated here leaves its users with undefined symbols at link time.
#define KOLBRIN_STREAM_TEMPLATES(Carrier)                                                                           \
    template class BaseStreamTemplate<ProcessorVES, Carrier>;                                                       \
    template class BaseStreamTemplate<ProcessorAES, Carrier>;                                                       \
    template class BaseStreamTemplate<ProcessorAAC, Carrier>;                                                       \
    template class BaseStreamTemplate<ProcessorAC3, Carrier>;                                                       \
    template class BaseStreamTemplate<ProcessorDTS, Carrier>;                                                       \
    template class BaseStreamTemplate<ProcessorH264, Carrier>;                                                      \
    template class BaseStreamTemplate<ProcessorHEVC, Carrier>;                                                      \
    template class BaseStreamTemplate<ProcessorMPEG4, Carrier>;                                                     \
    template class BaseStreamTemplate<ProcessorVC1, Carrier>;                                                       \
    template class BaseStreamTemplate<SPL_LPCM::LPCMStream, Carrier>;                                               \
    template class BaseStreamTemplate<SPL_AES3::AES3Stream, Carrier>;
// No semicolon follows these uses, because the macro's last line already ends with one. A new
// carrier needs a use here and one in the header.
KOLBRIN_STREAM_TEMPLATES(SPL_PS::PSPESStream)
KOLBRIN_STREAM_TEMPLATES(SPL_SS::SSESStream)
KOLBRIN_STREAM_TEMPLATES(SPL_PVA::PVAEStream)
#undef KOLBRIN_STREAM_TEMPLATES
template class BaseStreamTemplate<ProcessorLATM, SPL_PS::PSPESStream>;
} // namespace SPL
