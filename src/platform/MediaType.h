// Media types: the AM_MEDIA_TYPE record that travels through the media interfaces, and CMediaType, the value
// type over it that owns its format block. Format blocks live in the task allocator (CoTaskMemAlloc), so a block
// handed across an interface is freed by whoever holds it last with CoTaskMemFree.
#pragma once

#include "platform/ComBase.h"
#include "platform/Guid.h"
#include "platform/HResult.h"
#include "platform/Types.h"

struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk; // held with a reference; null in every type this module makes
    ULONG cbFormat;
    BYTE* pbFormat; // cbFormat bytes from CoTaskMemAlloc, or null
};

// Frees the format block and releases pUnk; the record is left without format.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// A deep copy: the target (assumed to hold nothing) gets its own format block and a reference on pUnk. When the
// block cannot be allocated the target has no format block and E_OUTOFMEMORY is answered.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A deep copy in the task allocator, handed across an interface (an enumerator, a sample's type); null when the
// memory is not there. Freed with DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Frees a type made by CreateMediaType: its format block, its pUnk and the record itself. Null does nothing.
void DeleteMediaType(AM_MEDIA_TYPE* mt);

class CMediaType : public AM_MEDIA_TYPE
{
public:
    // Fixed-size samples of size 1, no temporal compression, no major type, subtype or format type, no format block.
    CMediaType();
    // The copies are deep; a copy whose format block cannot be allocated has none (use Set to learn of it).
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType(CMediaType&& other) noexcept;
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(CMediaType&& other) noexcept;
    ~CMediaType();

    // Becomes a deep copy of the other type; E_OUTOFMEMORY leaves this type as it was.
    HRESULT Set(const AM_MEDIA_TYPE& other);

    // Same major type, subtype and format type and the same format bytes.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    bool IsValid() const { return majortype != GUID_NULL; }
    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
    bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }

    void SetType(const GUID* type) { majortype = *type; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    void SetFormatType(const GUID* type) { formattype = *type; }
    // A size of 0 means variable-size samples; any other is a fixed sample size.
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed ? TRUE : FALSE; }

    // Replaces the format block with a zero-filled one of the length; null, and the old block kept, when the
    // memory is not there. A length of 0 removes the block and answers null.
    BYTE* AllocFormatBuffer(ULONG length);
    // Replaces the format block with a copy of the bytes; FALSE, and the old block kept, when the memory is not
    // there.
    BOOL SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();

private:
    void InitEmpty();
};

namespace kolbrin
{
// GetMediaType of a pin that offers one type, an otherwise empty type of the major type (GUID_NULL for any):
// E_POINTER without a record, E_INVALIDARG for a position below 0, VFW_S_NO_MORE_ITEMS past 0.
HRESULT OnlyMediaType(int iPosition, CMediaType* pmt, const GUID& majortype);
} // namespace kolbrin
