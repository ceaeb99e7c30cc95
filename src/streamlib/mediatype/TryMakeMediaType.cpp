/*
 * Finds the builder that fits a descriptor's runtime class and lets it offer its types to the
 * handler. TryMakeMediaType chains one TryBuild per class with ||, so the first match ends the
 * search and later builders are not called. The result tells whether a class matched, not whether
 * a type reached the handler.
 */
#include "streamlib/mediatype/TryMakeMediaType.h"

#include "streamlib/mediatype/AACMediaType.h"
#include "streamlib/mediatype/AC3MediaType.h"
#include "streamlib/mediatype/AES3MediaType.h"
#include "streamlib/mediatype/AESMediaType.h"
#include "streamlib/mediatype/DTSMediaType.h"
#include "streamlib/mediatype/H263MediaType.h"
#include "streamlib/mediatype/H264MediaType.h"
#include "streamlib/mediatype/HEVCMediaType.h"
#include "streamlib/mediatype/LPCMMediaType.h"
#include "streamlib/mediatype/MPEG4MediaType.h"
#include "streamlib/mediatype/SimpleMediaType.h"
#include "streamlib/mediatype/VC1MediaType.h"
#include "streamlib/mediatype/VESMediaType.h"

namespace SPL
{
namespace
{
// Calls the builder when the descriptor is a D; answers whether it was.
template <class D, class Builder>
bool TryBuild(DMX::IMediaTypeHandler* handler, const BaseStreamDescriptor* descriptor, Builder builder)
{
    // The cast also succeeds for classes derived from D. A class that derives from another one in
    // the chain therefore has to stand ahead of its base, or the base's builder would take it.
    const D* typed = dynamic_cast<const D*>(descriptor);
    if (typed == nullptr)
        return false;
    // The HRESULT is dropped here, so true is answered even when the builder failed.
    builder(handler, typed);
    return true;
}
} // namespace

// The last entry casts MakeType to an exact signature because Builder is deduced from the
// argument, and a set of overloads would give nothing to deduce from. A new format needs its own
// line in the chain.
bool TryMakeMediaType(DMX::IMediaTypeHandler* handler, const BaseStreamDescriptor* descriptor)
{
    // Without this test a null handler would end in true, since the builder's E_POINTER is not
    // passed on.
    if (handler == nullptr || descriptor == nullptr)
        return false;
    // The first class the descriptor is decides; the builders' answers are not looked at.
    return TryBuild<SPL_VES::VESStreamDetector>(handler, descriptor, SPL_VES::MakeType) ||
           TryBuild<SPL_H264::H264StreamDescriptor>(handler, descriptor, SPL_H264::MakeType) ||
           TryBuild<SPL_MPEG4::MPEG4StreamDescriptor>(handler, descriptor, SPL_MPEG4::MakeType) ||
           TryBuild<SPL_VC1::VC1StreamDescriptor>(handler, descriptor, SPL_VC1::MakeType) ||
           TryBuild<SPL_H263::H263StreamDescriptor>(handler, descriptor, SPL_H263::MakeType) ||
           TryBuild<SPL_HEVC::HEVCDescriptor>(handler, descriptor, SPL_HEVC::MakeType) ||
           TryBuild<SPL_AES::AESStreamDescriptor>(handler, descriptor, SPL_AES::MakeType) ||
           TryBuild<SPL_AAC::AACStreamDescriptor>(handler, descriptor, SPL_AAC::MakeTypeFromDescriptor) ||
           TryBuild<SPL_AC3::AC3StreamDescriptor>(handler, descriptor, SPL_AC3::MakeType) ||
           TryBuild<SPL_DTS::DTSStreamDescriptor>(handler, descriptor, SPL_DTS::MakeType) ||
           TryBuild<SPL_AES3::AES3StreamDescriptor>(handler, descriptor, SPL_AES3::MakeType) ||
           TryBuild<SPL_LPCM::LPCMStreamDescriptor>(handler, descriptor, SPL_LPCM::MakeType) ||
           TryBuild<StreamDescriptorSimple>(
               handler, descriptor,
               static_cast<HRESULT (*)(DMX::IMediaTypeHandler*, const StreamDescriptorSimple*)>(MakeType));
}
} // namespace SPL
