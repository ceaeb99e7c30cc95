// The two filter classes: their creation functions, registration records and the identity operations that
// depend on which class a filter was created as.
#include <new>

#include "filter/DemuxerFilter.h"
#include "filter/FilterSetup.h"
#include "platform/MediaGuids.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
constexpr AMOVIESETUP_MEDIATYPE kInputTypes[] = {{&GUID_NULL, &GUID_NULL}};
constexpr AMOVIESETUP_MEDIATYPE kAudioTypes[] = {
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1Audio},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG2_AUDIO},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_DOLBY_AC3},
};
constexpr AMOVIESETUP_MEDIATYPE kVideoTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG1Video},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_HEVC},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_H264},
};
// The four flags are rendered, output, zero and many: both output pins may be absent or occur
// several times, while the input is exactly one. The number before each type array must equal that
// array's length, since the registration code walks the array by it: adding a fifth audio type
// means changing that 4 to 5.
constexpr AMOVIESETUP_PIN kPins[] = {
    {L"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"", 1, kInputTypes},
    {L"Audio Output", FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, L"", 4, kAudioTypes},
    {L"Video Output", FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, L"", 4, kVideoTypes},
};
} // namespace

// Both records point at the same kPins, so a pin change affects both classes, and the 3 must
// follow its length. constinit forces compile-time initialization, so code running during static
// initialization already finds the record filled.
constinit const AMOVIESETUP_FILTER g_DemultiplexerSetup = {&CLSID_NorvaneMpegDemultiplexer,
                                                          L"Norvane MPEG Demultiplexer", MERIT_DEMULTIPLEXER, 3,
                                                          kPins};
constinit const AMOVIESETUP_FILTER g_StreamParserSetup = {&CLSID_NorvaneStreamParser, L"Norvane Stream Parser",
                                                         MERIT_STREAM_PARSER, 3, kPins};

// Construction has two stages: the constructor reports through hr, and Init runs only if that
// succeeded. A caller passing a null phr learns of failure from the null result alone.
CUnknown* DemuxerFilter::Create(IUnknown* pUnk, HRESULT* phr, BYTE bStreamParser)
{
    HRESULT hr = S_OK;
    auto* pFilter = new (std::nothrow) DemuxerFilter(pUnk, &hr);
    if (pFilter == nullptr)
    {
        if (phr != nullptr)
            *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    if (SUCCEEDED(hr))
    {
        // Init hands the flag to the core.
        pFilter->m_bStreamParser = bStreamParser;
        hr = pFilter->Init();
    }
    if (phr != nullptr)
        *phr = hr;
    if (FAILED(hr))
    {
        // The pointer has not been handed out yet, so the object is destroyed directly instead of
        // through a reference count.
        delete pFilter;
        return nullptr;
    }
    return pFilter;
}

CUnknown* DemuxerFilter::CreateDemultiplexer(IUnknown* pUnk, HRESULT* phr)
{
    return Create(pUnk, phr, 0);
}

CUnknown* DemuxerFilter::CreateStreamParser(IUnknown* pUnk, HRESULT* phr)
{
    return Create(pUnk, phr, 1);
}

HRESULT DemuxerFilter::GetClassID(CLSID* pClsID)
{
    if (pClsID == nullptr)
        return E_POINTER;
    *pClsID = m_bStreamParser == 0 ? CLSID_NorvaneMpegDemultiplexer : CLSID_NorvaneStreamParser;
    return S_OK;
}

HRESULT DemuxerFilter::GetPages(CAUUID* pPages)
{
    if (pPages == nullptr)
        return E_POINTER;
    // The array is sized from this count, so it must match the entries filled in below: one for
    // the stream parser, or two for the demultiplexer, which takes 2 * 16 = 32 bytes.
    pPages->cElems = m_bStreamParser != 0 ? 1 : 2;
    // The caller frees the array with CoTaskMemFree, so it has to come from the COM task allocator
    // and not from new.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(pPages->cElems * sizeof(GUID)));
    if (pPages->pElems == nullptr)
    {
        // A count beside a null array would send the caller reading through it.
        pPages->cElems = 0;
        SPL_LOG_FAILED(E_OUTOFMEMORY);
        return E_OUTOFMEMORY;
    }
    if (m_bStreamParser != 0)
    {
        pPages->pElems[0] = CLSID_AboutPageParser;
    }
    else
    {
        pPages->pElems[0] = CLSID_AboutPage;
        pPages->pElems[1] = CLSID_SettingsPage;
    }
    SPL_LOG(Logging::CAT_TRACE, 1, L"DemuxerFilter::GetPages");
    return S_OK;
}

const AMOVIESETUP_FILTER* DemuxerFilter::GetSetupData()
{
    // Both classes answer the demultiplexer's record.
    return &g_DemultiplexerSetup;
}
} // namespace DMX
