/*
 * Maps a descriptor's type code to a major type and subtype, attaches the descriptor's bytes as
 * the format block and offers the result. A descriptor without bytes must skip the block, because
 * AllocFormat answers null for a size of 0 and that would be reported here as out of memory.
 */
#include "streamlib/mediatype/SimpleMediaType.h"

#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"
#include "streamlib/mediatype/MediaTypeBuilder.h"

namespace SPL
{
HRESULT MakeType(DMX::IMediaTypeHandler* handler, const StreamDescriptorSimple* descriptor)
{
    if (handler == nullptr || descriptor == nullptr)
        return E_POINTER;
    CMediaType mt;
    switch (descriptor->GetType())
    {
    case SIMPLE_TYPE_SPLICE_INFO:
        mt.SetType(&MEDIATYPE_Stream);
        mt.SetSubtype(&MEDIASUBTYPE_SPLICE_INFO);
        break;
    case SIMPLE_TYPE_TELETEXT:
        mt.SetType(&MEDIATYPE_Stream);
        mt.SetSubtype(&MEDIASUBTYPE_DVBT);
        break;
    case SIMPLE_TYPE_SUBTITLING:
        mt.SetType(&MEDIATYPE_Stream);
        mt.SetSubtype(&MEDIASUBTYPE_DVBS);
        break;
    case SIMPLE_TYPE_PGS:
        mt.SetType(&MEDIATYPE_PresentationGraphics);
        mt.SetSubtype(&MEDIASUBTYPE_PresentationGraphics);
        break;
    // An unknown code is no error: its type is still offered, with the bytes if there are some.
    default:
        break;
    }
    // The bytes travel as they are; no format type names a layout for them.
    if (descriptor->GetDataSize() != 0 && AllocFormatWithConfig(mt, GUID_NULL, 0, *descriptor, 0) == nullptr)
        return E_OUTOFMEMORY;
    Offer(handler, mt);
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"SPL::MakeType");
    return S_OK;
}
} // namespace SPL
