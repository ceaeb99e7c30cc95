/*
 * Implements one-dimensional arrays whose header and element data are two separate task-memory
 * blocks. Creation validates the element type and bounds, and the element, bound and copy
 * functions rely on those checks later. Arrays of VT_BSTR own their strings: strings are
 * duplicated on the way in and out, and destruction frees them, while other types are moved as
 * plain bytes. Direct access to the data raises a lock count that must drop back to zero before
 * the array can be destroyed.
 */
#include "platform/Automation.h"

#include <cstdint>
#include <cstring>

#include "platform/AutomationTypes.h"

namespace
{
// The element's offset in the data, or false when the index lies outside the bounds.
bool ElementOffset(const SAFEARRAY* psa, const LONG* rgIndices, std::size_t& offset)
{
    // The subtraction is done in 64 bits because an index and a lower bound of opposite sign can
    // differ by more than a LONG holds. With lower bound 5, three elements and 4-byte elements,
    // index 7 becomes 2 and offset 8, while index 8 becomes 3 and is refused.
    const std::int64_t index = std::int64_t{rgIndices[0]} - psa->rgsabound[0].lLbound;
    if (index < 0 || index >= std::int64_t{psa->rgsabound[0].cElements})
        return false;
    offset = static_cast<std::size_t>(index) * psa->cbElements;
    return true;
}

// Valid only when vt is VT_BSTR, since the cast is not checked here.
BSTR* Texts(SAFEARRAY* psa)
{
    return static_cast<BSTR*>(psa->pvData);
}

void FreeTexts(SAFEARRAY* psa)
{
    if (psa->vt != VT_BSTR)
        return;
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i)
        SysFreeString(Texts(psa)[i]);
}

// Releases the two blocks but not the strings, so FreeTexts has to run first. The data goes before
// the header because its pointer is read from the header.
void FreeArray(SAFEARRAY* psa)
{
    CoTaskMemFree(psa->pvData);
    CoTaskMemFree(psa);
}
} // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, const SAFEARRAYBOUND* rgsabound)
{
    if (cDims != 1 || rgsabound == nullptr)
        return nullptr;
    const ULONG size = kolbrin::ArrayElementSize(vt);
    if (size == 0)
        return nullptr;
    const SAFEARRAYBOUND bound = rgsabound[0];
    // Lower bound 1 with three elements gives 3. An empty array gives one less than its lower
    // bound, so an empty array starting at INT32_MIN is refused.
    const std::int64_t upper = std::int64_t{bound.lLbound} + bound.cElements - 1;
    if (upper > INT32_MAX || upper < INT32_MIN)
        return nullptr;
    // At most 2^32 elements of at most 8 bytes: the product always fits in 64 bits.
    const std::uint64_t bytes = std::uint64_t{bound.cElements} * size;
    // Matters where size_t is narrower than 64 bits: the allocation size would be cut short and
    // offsets would run past the block.
    if (bytes > SIZE_MAX)
        return nullptr;
    auto* psa = static_cast<SAFEARRAY*>(CoTaskMemAlloc(sizeof(SAFEARRAY)));
    if (psa == nullptr)
        return nullptr;
    void* data = CoTaskMemAlloc(static_cast<std::size_t>(bytes));
    if (data == nullptr)
    {
        CoTaskMemFree(psa);
        return nullptr;
    }
    // Zeroed string slots are null pointers, which SysFreeString accepts. Replacing an element for
    // the first time and destroying a partly filled array both depend on this.
    std::memset(data, 0, static_cast<std::size_t>(bytes));
    *psa = SAFEARRAY{};
    psa->cDims = 1;
    psa->cbElements = size;
    psa->pvData = data;
    psa->rgsabound[0] = bound;
    psa->vt = vt;
    return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements)
{
    const SAFEARRAYBOUND bound = {cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return S_OK;
    if (psa->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    FreeTexts(psa);
    FreeArray(psa);
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa)
{
    return psa != nullptr ? psa->cDims : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (psa == nullptr || pvt == nullptr)
        return E_INVALIDARG;
    *pvt = psa->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (psa == nullptr || plLbound == nullptr)
        return E_INVALIDARG;
    if (nDim != 1)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[0].lLbound;
    return S_OK;
}

// For an empty array the answer is one below the lower bound, for example -1 for bound 0, so a
// loop from lower to upper bound does not run.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (psa == nullptr || plUbound == nullptr)
        return E_INVALIDARG;
    if (nDim != 1)
        return DISP_E_BADINDEX;
    // Creation made sure that the upper bound fits.
    *plUbound = static_cast<LONG>(std::int64_t{psa->rgsabound[0].lLbound} + psa->rgsabound[0].cElements - 1);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const LONG* rgIndices, void* pv)
{
    if (psa == nullptr || rgIndices == nullptr || pv == nullptr)
        return E_INVALIDARG;
    std::size_t offset = 0;
    if (!ElementOffset(psa, rgIndices, offset))
        return DISP_E_BADINDEX;
    const BYTE* element = static_cast<const BYTE*>(psa->pvData) + offset;
    if (psa->vt == VT_BSTR)
    {
        BSTR text;
        std::memcpy(&text, element, sizeof(text));
        BSTR copy = nullptr;
        if (text != nullptr)
        {
            // The caller owns this copy and must free it. Passing the stored length keeps any
            // embedded null characters.
            copy = SysAllocStringLen(text, SysStringLen(text));
            if (copy == nullptr)
                return E_OUTOFMEMORY;
        }
        std::memcpy(pv, &copy, sizeof(copy));
        return S_OK;
    }
    std::memcpy(pv, element, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const LONG* rgIndices, const void* pv)
{
    if (psa == nullptr || rgIndices == nullptr)
        return E_INVALIDARG;
    std::size_t offset = 0;
    if (!ElementOffset(psa, rgIndices, offset))
        return DISP_E_BADINDEX;
    BYTE* element = static_cast<BYTE*>(psa->pvData) + offset;
    if (psa->vt == VT_BSTR)
    {
        // For strings pv is the BSTR itself, not a pointer to one as in SafeArrayGetElement. Null
        // is allowed and stores a null string.
        const auto* text = static_cast<const OLECHAR*>(pv);
        BSTR copy = nullptr;
        if (text != nullptr)
        {
            // Copying before the old string is freed leaves the element unchanged when memory runs
            // out, and lets an element be assigned its own string.
            copy = SysAllocStringLen(text, SysStringLen(const_cast<BSTR>(text)));
            if (copy == nullptr)
                return E_OUTOFMEMORY;
        }
        BSTR old;
        std::memcpy(&old, element, sizeof(old));
        SysFreeString(old);
        std::memcpy(element, &copy, sizeof(copy));
        return S_OK;
    }
    if (pv == nullptr)
        return E_INVALIDARG;
    std::memcpy(element, pv, psa->cbElements);
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    if (psa == nullptr || ppvData == nullptr)
        return E_INVALIDARG;
    // Wrapping to zero would make a locked array look unlocked to SafeArrayDestroy.
    if (psa->cLocks == UINT32_MAX)
        return E_UNEXPECTED;
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa)
{
    if (psa == nullptr)
        return E_INVALIDARG;
    if (psa->cLocks == 0)
        return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (ppsaOut == nullptr)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (psa == nullptr)
        return S_OK;
    // The copy keeps the bounds but starts with no locks, whatever the source's count.
    SAFEARRAY* copy = SafeArrayCreate(psa->vt, 1, psa->rgsabound);
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    const ULONG count = psa->rgsabound[0].cElements;
    if (psa->vt != VT_BSTR)
        std::memcpy(copy->pvData, psa->pvData, std::size_t{count} * psa->cbElements);
    else
    {
        for (ULONG i = 0; i < count; ++i)
        {
            const BSTR text = Texts(psa)[i];
            if (text == nullptr)
                continue;
            Texts(copy)[i] = SysAllocStringLen(text, SysStringLen(text));
            if (Texts(copy)[i] == nullptr)
            {
                // Slots not yet reached are still null, so destroying the partial copy frees just
                // the strings duplicated so far.
                SafeArrayDestroy(copy);
                return E_OUTOFMEMORY;
            }
        }
    }
    *ppsaOut = copy;
    return S_OK;
}
