/*
 * Turns a recipe into a new carrier stream, returned as a raw pointer that the caller then owns.
 * The kind selects the class, and the SL carrier has a shorter switch of its own. Key, descriptor
 * and skip go in through the constructor; parameter sets, the DTS descriptor copy and the LPCM
 * header kind are set afterwards, before the stream is returned and so before payload can reach
 * it.
 */
#include "containers/templates/CarrierStreamFactory.h"

#include <memory>
#include <type_traits>

#include "containers/templates/SLStreamTemplates.h"
#include "containers/templates/StreamTemplates.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/h264/H264StreamDescriptor.h"
#include "streamlib/formats/hevc/HEVCDescriptor.h"

namespace SPL
{
namespace
{
// The parser of a stream starts with the parameter sets of the recipe's descriptor, when it names one of the
// descriptor type the parser takes.
template <class Descriptor, class Stream>
Stream* WithParameterSets(std::unique_ptr<Stream> stream, const StreamRecipe& recipe)
{
    // The cast gives null for a null pointer as well as for a descriptor of another type, and in
    // both cases the parser simply starts without parameter sets.
    if (const auto* sets = dynamic_cast<const Descriptor*>(recipe.parameterSets))
        stream->GetParserProcessor().GetConsumer().SetParameterSets(*sets);
    // Until here the unique_ptr frees the stream should setting the parameter sets throw.
    return stream.release();
}

// The carrier's copy of a DTS descriptor may be marked as the type the stream was announced as; the elementary
// stream's own copy is not.
template <class Carrier> Carrier* MakeDTS(const StreamRecipe& recipe)
{
    // Held by a unique_ptr because the allocation of the descriptor copy below can throw.
    std::unique_ptr<DTSStreamTemplate<Carrier>> stream(
        new DTSStreamTemplate<Carrier>(recipe.key, recipe.descriptor, recipe.skip));
    if (const auto* dts = dynamic_cast<const SPL_DTS::DTSStreamDescriptor*>(recipe.descriptor))
    {
        // A separate copy, so that clearing the mark does not touch the recipe's descriptor, which
        // is const here.
        auto* own = new SPL_DTS::DTSStreamDescriptor(*dts);
        own->SetDTSHD(false);
        stream->GetElementaryStream().SetDescriptor(own);
    }
    return stream.release();
}
} // namespace

template <class Carrier> Carrier* MakeCarrierStream(const StreamRecipe& recipe)
{
    const StreamKey& key = recipe.key;
    const BaseStreamDescriptor* d = recipe.descriptor;
    const UINT32 skip = recipe.skip;
    // The branch not taken is never instantiated, so the SL carrier does not pull in the stream
    // classes of the other formats.
    if constexpr (std::is_same_v<Carrier, SPL_PS::PSPESStreamSL>)
    {
        switch (recipe.kind)
        {
        case StreamKind::Plain:
            return new Carrier(key, d);
        case StreamKind::AAC:
            return new AACSLStreamTemplate(key, d, skip);
        case StreamKind::H264:
            return WithParameterSets<SPL_H264::H264StreamDescriptor>(
                std::make_unique<H264SLStreamTemplate>(key, d, skip), recipe);
        // An HEVC or DTS recipe, for example, ends here for the SL carrier.
        default:
            return nullptr;
        }
    }
    else
    {
        switch (recipe.kind)
        {
        case StreamKind::Plain:
            return new Carrier(key, d);
        case StreamKind::MPEGVideo:
            return new VESStreamTemplate<Carrier>(key, d, skip);
        case StreamKind::MPEGAudio:
            return new AESStreamTemplate<Carrier>(key, d, skip);
        case StreamKind::AAC:
            return new AACStreamTemplate<Carrier>(key, d, skip);
        case StreamKind::LATM:
            // Must be decided at compile time: the LATM stream derives from PSPESStream, and its
            // pointer would not convert to the other carriers' type.
            if constexpr (std::is_same_v<Carrier, SPL_PS::PSPESStream>)
                return new LATMStreamTemplatePS(key, d, skip);
            else
                return nullptr;
        case StreamKind::AC3:
            return new AC3StreamTemplate<Carrier>(key, d, skip);
        case StreamKind::DTS:
            return MakeDTS<Carrier>(recipe);
        case StreamKind::H264:
            return WithParameterSets<SPL_H264::H264StreamDescriptor>(
                std::make_unique<H264StreamTemplate<Carrier>>(key, d, skip), recipe);
        case StreamKind::HEVC:
            return WithParameterSets<SPL_HEVC::HEVCDescriptor>(
                std::make_unique<HEVCStreamTemplate<Carrier>>(key, d, skip), recipe);
        case StreamKind::MPEG4Visual:
            return new MPEG4StreamTemplate<Carrier>(key, d, skip);
        case StreamKind::VC1:
            return new VC1StreamTemplate<Carrier>(key, d, skip);
        case StreamKind::LPCM:
        {
            auto* stream = new LPCMStreamTemplate<Carrier>(key, d, skip);
            // The constructor takes no header kind, so it is set here, ahead of the first payload.
            // This is the one kind for which recipe.lpcm is read.
            stream->GetParserProcessor().SetHDMV(recipe.lpcm == LPCMKind::HDMV);
            return stream;
        }
        case StreamKind::AES3:
            return new AES3StreamTemplate<Carrier>(key, d, skip);
        }
        // Every enumerator returns above, so only a value outside the enumeration gets here.
        // Without a default label, compilers can warn when a new kind has no case.
        return nullptr;
    }
}

// The template's body is visible in this unit only. A further carrier needs a line here and its
// extern twin in the header, or its callers will not link.
template SPL_PS::PSPESStream* MakeCarrierStream<SPL_PS::PSPESStream>(const StreamRecipe&);
template SPL_PS::PSPESStreamSL* MakeCarrierStream<SPL_PS::PSPESStreamSL>(const StreamRecipe&);
template SPL_SS::SSESStream* MakeCarrierStream<SPL_SS::SSESStream>(const StreamRecipe&);
template SPL_PVA::PVAEStream* MakeCarrierStream<SPL_PVA::PVAEStream>(const StreamRecipe&);
} // namespace SPL
