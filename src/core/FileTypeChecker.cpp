/*
 * Tells whether a source is MXF by reading its first 14 bytes and comparing them with the
 * partition pack key, then puts the reader back where the caller had it.
 */
#include "core/FileTypeChecker.h"

#include <cstring>

#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
// SMPTE 377M: the 16-byte partition pack key up to its two status bytes.
constexpr BYTE kPartitionPackKey[14] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                        0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02};
} // namespace

HRESULT FileTypeChecker::Check(IInputStreamReader* pReader)
{
    if (pReader == nullptr)
    {
        SPL_LOG_FAILED(E_POINTER);
        return E_POINTER;
    }
    const LONGLONG position = pReader->GetPosition();
    HRESULT hr = pReader->SetPosition(0);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    BYTE key[sizeof(kPartitionPackKey)] = {};
    UINT32 read = 0;
    const INT32 result = pReader->SyncRead(key, sizeof(key), &read);
    // The read's own error is what the caller gets, so the result of putting the position back is
    // ignored here.
    if (result < 0)
    {
        hr = static_cast<HRESULT>(result);
        SPL_LOG_FAILED(hr);
        pReader->SetPosition(position);
        return hr;
    }
    hr = pReader->SetPosition(position);
    if (FAILED(hr))
    {
        SPL_LOG_FAILED(hr);
        return hr;
    }
    // A source shorter than 14 bytes answers READ_END, which is not negative, with a count of 0,
    // so it ends here as E_FAIL and not as S_FALSE.
    if (read < sizeof(key))
        return E_FAIL;
    return std::memcmp(key, kPartitionPackKey, sizeof(key)) == 0 ? S_OK : S_FALSE;
}
} // namespace DMX
