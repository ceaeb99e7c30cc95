/*
 * Manages media type records that own two things: a format block from CoTaskMemAlloc and a counted
 * reference in pUnk. The free functions copy and release plain records, and CMediaType wraps them
 * so that construction, assignment and destruction keep one owner for each block. Copies duplicate
 * the block and add a reference, while moves take both over and empty the source.
 */
#include "platform/MediaType.h"

#include <cstring>

// Releases what the record owns but not the record itself. The cleared pointers make a second call
// harmless.
void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat != nullptr)
        CoTaskMemFree(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk != nullptr)
    {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

// Overwrites the target without freeing it, so the target must own nothing beforehand and must not
// be the source.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (target == nullptr || source == nullptr)
        return E_POINTER;
    *target = *source;
    HRESULT hr = S_OK;
    if (source->cbFormat != 0 && source->pbFormat != nullptr)
    {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (target->pbFormat == nullptr)
        {
            // The length drops to 0 to match the null block. The other fields stay copied and pUnk
            // is still referenced below, so after this failure the target must still be freed.
            target->cbFormat = 0;
            hr = E_OUTOFMEMORY;
        }
        else
        {
            std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        }
    }
    else
    {
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk != nullptr)
        target->pUnk->AddRef();
    return hr;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    if (source == nullptr)
        return nullptr;
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (mt == nullptr)
        return nullptr;
    if (FAILED(CopyMediaType(mt, source)))
    {
        // The failed copy may already hold a reference in pUnk, so the contents go before the
        // record.
        FreeMediaType(*mt);
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt)
{
    if (mt == nullptr)
        return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

// Overwrites the pointers without freeing them, so it suits only a new object or one whose
// contents have moved elsewhere.
void CMediaType::InitEmpty()
{
    majortype = GUID_NULL;
    subtype = GUID_NULL;
    bFixedSizeSamples = TRUE;
    bTemporalCompression = FALSE;
    lSampleSize = 1;
    formattype = GUID_NULL;
    pUnk = nullptr;
    cbFormat = 0;
    pbFormat = nullptr;
}

CMediaType::CMediaType()
{
    InitEmpty();
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other)
{
    InitEmpty();
    CopyMediaType(this, &other);
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType::CMediaType(CMediaType&& other) noexcept : AM_MEDIA_TYPE(other)
{
    // Both objects now point at the same block and pUnk; emptying the source keeps its destructor
    // from releasing them.
    other.InitEmpty();
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other)
{
    if (this != &other)
    {
        FreeMediaType(*this);
        CopyMediaType(this, &other);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    // The cast selects the AM_MEDIA_TYPE overload; without it this operator would call itself
    // without end.
    return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType& CMediaType::operator=(CMediaType&& other) noexcept
{
    if (this != &other)
    {
        FreeMediaType(*this);
        static_cast<AM_MEDIA_TYPE&>(*this) = other;
        other.InitEmpty();
    }
    return *this;
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

// Copies into a local record first, so a failed allocation leaves the present value untouched and
// is reported to the caller.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& other)
{
    if (this == &other)
        return S_OK;
    AM_MEDIA_TYPE copy;
    const HRESULT hr = CopyMediaType(&copy, &other);
    if (FAILED(hr))
    {
        FreeMediaType(copy);
        return hr;
    }
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return S_OK;
}

// Sample size, the two flags and pUnk take no part in the comparison. Equal lengths are
// established before memcmp reads the blocks.
bool CMediaType::operator==(const CMediaType& other) const
{
    if (majortype != other.majortype || subtype != other.subtype || formattype != other.formattype ||
        cbFormat != other.cbFormat)
        return false;
    return cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0;
}

void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0)
    {
        SetVariableSize();
    }
    else
    {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

// Allocates before it frees, so on failure the old block survives. Null is also the answer for
// length 0, where the old block is dropped.
BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    if (length == 0)
    {
        ResetFormatBuffer();
        return nullptr;
    }
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, length);
    ResetFormatBuffer();
    pbFormat = block;
    cbFormat = length;
    return block;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    if (length == 0)
    {
        ResetFormatBuffer();
        return TRUE;
    }
    if (format == nullptr)
        return FALSE;
    // The old block is freed in here, before the copy, so the format must not point into it.
    BYTE* block = AllocFormatBuffer(length);
    if (block == nullptr)
        return FALSE;
    std::memcpy(block, format, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat != nullptr)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

namespace kolbrin
{
HRESULT OnlyMediaType(int iPosition, CMediaType* pmt, const GUID& majortype)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    // Position 0 is the single entry: 0 yields the type, 1 ends the list. The end is a success
    // code, so callers must compare with S_OK rather than test FAILED.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = CMediaType();
    pmt->SetType(&majortype);
    return S_OK;
}
} // namespace kolbrin
