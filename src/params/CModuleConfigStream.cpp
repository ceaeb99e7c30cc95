// The stream form of a container's parameters (IPersistStream) and the registry value that holds it.
//
// Layout, little-endian without padding: the header GUID, the u32 version, the u32 count of entries; per
// writable parameter in list order its GUID, its effective value as a serialised VARIANT (u16 VARTYPE and a
// payload chosen by the type) and its visible flag as u32. Texts are UTF-16LE, counted in bytes with their
// 2-byte terminator.
//
// A stream to load is untrusted: every read is checked for its count, every count and length is bounded by the
// bytes the stream has left, and the whole stream is parsed before anything is applied, so a short or corrupt
// one changes nothing.
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "params/CModuleConfig.h"
#include "params/GuardedCall.h"
#include "params/ScopedRegKey.h"
#include "platform/AutomationTypes.h"
#include "platform/Format.h"
#include "platform/MemoryStream.h"
#include "streamlib/Logging.h"

namespace ModuleConfig
{
namespace
{
static_assert(std::endian::native == std::endian::little, "VARIANT payloads are copied as little-endian bytes");

// {4303A293-A3D4-4007-BD8C-DD0E090E971B}
constexpr GUID kStreamHeader = {0x4303A293, 0xA3D4, 0x4007, {0xBD, 0x8C, 0xDD, 0x0E, 0x09, 0x0E, 0x97, 0x1B}};

constexpr wchar_t kStreamValueName[] = L"SaveToRegistry";

constexpr ULONG kGuidBytes = 16;
// GUID, VARTYPE, no payload, flag: the least an entry takes.
constexpr ULONG kMinEntryBytes = kGuidBytes + 2 + 4;

// What follows a serialised VARTYPE.
enum class Payload
{
    None,  // nothing
    Fixed, // `bytes` bytes of the value
    Text,  // u32 byte length L, then L bytes of UTF-16LE text ending in a zero unit (L = 0: a null text)
    Array, // u32 element count, then count x `bytes` bytes
};

struct PayloadForm
{
    Payload kind;
    ULONG bytes;
};

PayloadForm PayloadOf(VARTYPE vt)
{
    if ((vt & VT_ARRAY) != 0)
    {
        const VARTYPE element = static_cast<VARTYPE>(vt & ~VT_ARRAY);
        return {Payload::Array, element == VT_I2 ? 2u : element == VT_I4 ? 4u : 0u};
    }
    if (vt == VT_EMPTY || vt == VT_DISPATCH || vt == VT_UNKNOWN)
        return {Payload::None, 0};
    // An HRESULT, like VT_BSTR and any other type without a width here, as its text.
    const ULONG width = vt == VT_HRESULT ? 0 : kolbrin::ValueWidth(vt);
    return {width == 0 ? Payload::Text : Payload::Fixed, width};
}

// ---- writing ----

void PutBytes(std::vector<BYTE>& out, std::uint64_t value, ULONG bytes)
{
    for (ULONG i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

void PutGuid(std::vector<BYTE>& out, const GUID& guid)
{
    PutBytes(out, guid.Data1, 4);
    PutBytes(out, guid.Data2, 2);
    PutBytes(out, guid.Data3, 2);
    out.insert(out.end(), guid.Data4, guid.Data4 + 8);
}

void PutText(std::vector<BYTE>& out, BSTR text)
{
    if (text == nullptr)
    {
        PutBytes(out, 0, 4);
        return;
    }
    std::vector<BYTE> units;
    kolbrin::WideToUtf16Le(std::wstring_view(text, SysStringLen(text)), units);
    PutBytes(out, units.size() + 2, 4);
    out.insert(out.end(), units.begin(), units.end());
    PutBytes(out, 0, 2);
}

HRESULT PutVariant(std::vector<BYTE>& out, const VARIANT& value)
{
    PutBytes(out, value.vt, 2);
    const PayloadForm form = PayloadOf(value.vt);
    switch (form.kind)
    {
    case Payload::None:
        return S_OK;
    case Payload::Fixed:
        PutBytes(out, value.ullVal, form.bytes);
        return S_OK;
    case Payload::Text:
    {
        if (value.vt == VT_BSTR)
        {
            PutText(out, value.bstrVal);
            return S_OK;
        }
        VARIANT text;
        VariantInit(&text);
        const HRESULT hr = VariantChangeType(&text, &value, VARIANT_NOVALUEPROP, VT_BSTR);
        if (FAILED(hr))
            return hr;
        PutText(out, text.bstrVal);
        VariantClear(&text);
        return S_OK;
    }
    case Payload::Array:
        break;
    }
    // No parameter holds an array.
    return E_NOTIMPL;
}

// ---- reading ----

// Reads a stream with every count checked. When the stream tells its size, the bytes left bound every length
// before anything is allocated; when it does not, memory grows only with the bytes that have arrived.
class StreamReader
{
public:
    explicit StreamReader(IStream* pStm) : m_pStm(pStm)
    {
        STATSTG stat{};
        ULARGE_INTEGER position{};
        LARGE_INTEGER none{};
        if (SUCCEEDED(pStm->Stat(&stat, STATFLAG_NONAME)) && SUCCEEDED(pStm->Seek(none, STREAM_SEEK_CUR, &position)))
        {
            m_bSized = true;
            m_ullLeft = stat.cbSize.QuadPart > position.QuadPart ? stat.cbSize.QuadPart - position.QuadPart : 0;
        }
    }

    bool Read(void* pv, ULONG cb)
    {
        if (m_bSized && cb > m_ullLeft)
            return false;
        ULONG read = 0;
        if (FAILED(m_pStm->Read(pv, cb, &read)) || read != cb)
            return false;
        m_ullRead += cb;
        if (m_bSized)
            m_ullLeft -= cb;
        return true;
    }

    bool ReadU16(std::uint16_t& value) { return ReadLe(value, 2); }
    bool ReadU32(std::uint32_t& value) { return ReadLe(value, 4); }

    bool ReadGuid(GUID& guid)
    {
        return ReadLe(guid.Data1, 4) && ReadLe(guid.Data2, 2) && ReadLe(guid.Data3, 2) && Read(guid.Data4, 8);
    }

    // bytes is kept only when out is given; else they are read past.
    bool ReadBlock(std::uint64_t bytes, std::vector<BYTE>* out)
    {
        if (m_bSized && bytes > m_ullLeft)
            return false;
        BYTE chunk[4096];
        while (bytes > 0)
        {
            const ULONG n = static_cast<ULONG>(bytes < sizeof(chunk) ? bytes : sizeof(chunk));
            if (!Read(chunk, n))
                return false;
            if (out != nullptr)
                out->insert(out->end(), chunk, chunk + n);
            bytes -= n;
        }
        return true;
    }

    bool IsSized() const { return m_bSized; }
    std::uint64_t Left() const { return m_ullLeft; }
    std::uint64_t BytesRead() const { return m_ullRead; }

private:
    template <class T> bool ReadLe(T& value, ULONG bytes)
    {
        BYTE raw[8] = {};
        if (!Read(raw, bytes))
            return false;
        std::uint64_t v = 0;
        for (ULONG i = 0; i < bytes; ++i)
            v |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
        value = static_cast<T>(v);
        return true;
    }

    IStream* m_pStm;
    bool m_bSized = false;
    std::uint64_t m_ullLeft = 0;
    std::uint64_t m_ullRead = 0;
};

// A VARIANT that clears itself.
struct OwnedVariant
{
    OwnedVariant() { VariantInit(&v); }
    OwnedVariant(const OwnedVariant&) = delete;
    OwnedVariant& operator=(const OwnedVariant&) = delete;
    ~OwnedVariant() { VariantClear(&v); }
    VARIANT v;
};

struct StagedEntry
{
    GUID guid{};
    // Only fixed-size values and texts of VT_BSTR are handed to a parameter; an entry of any other type is read
    // past and skipped.
    bool bUsable = false;
    DWORD dwVisible = 0;
    OwnedVariant value;
};

enum class ReadResult
{
    Ok,
    Short,
    Corrupt,
};

// One serialised VARIANT into entry.value (when usable).
ReadResult ReadVariant(StreamReader& in, StagedEntry& entry)
{
    std::uint16_t vt = 0;
    if (!in.ReadU16(vt))
        return ReadResult::Short;
    const PayloadForm form = PayloadOf(vt);
    switch (form.kind)
    {
    case Payload::None:
        return ReadResult::Ok;
    case Payload::Fixed:
    {
        BYTE raw[8] = {};
        if (!in.Read(raw, form.bytes))
            return ReadResult::Short;
        entry.value.v.vt = vt;
        std::memcpy(&entry.value.v.ullVal, raw, sizeof(raw));
        entry.bUsable = true;
        return ReadResult::Ok;
    }
    case Payload::Text:
    {
        std::uint32_t length = 0;
        if (!in.ReadU32(length))
            return ReadResult::Short;
        if (length == 0)
        {
            // A null text, which changes nothing.
            entry.value.v.vt = vt == VT_BSTR ? VT_BSTR : VT_EMPTY;
            entry.bUsable = vt == VT_BSTR;
            return ReadResult::Ok;
        }
        if (length % 2 != 0 || (in.IsSized() && length > in.Left()))
            return ReadResult::Corrupt;
        std::vector<BYTE> bytes;
        if (!in.ReadBlock(length, &bytes))
            return ReadResult::Short;
        if (bytes[length - 2] != 0 || bytes[length - 1] != 0)
            return ReadResult::Corrupt;
        if (vt != VT_BSTR)
            return ReadResult::Ok;
        const std::wstring text = kolbrin::Utf16LeToWide(bytes.data(), length - 2);
        const BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (copy == nullptr)
            throw std::bad_alloc();
        entry.value.v.vt = VT_BSTR;
        entry.value.v.bstrVal = copy;
        entry.bUsable = true;
        return ReadResult::Ok;
    }
    case Payload::Array:
    {
        std::uint32_t count = 0;
        if (!in.ReadU32(count))
            return ReadResult::Short;
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * form.bytes;
        if (in.IsSized() && bytes > in.Left())
            return ReadResult::Corrupt;
        return in.ReadBlock(bytes, nullptr) ? ReadResult::Ok : ReadResult::Short;
    }
    }
    return ReadResult::Corrupt;
}

HRESULT RefuseLoad(const wchar_t* pszWhy, const StreamReader& in)
{
    SPL_LOG(Logging::CAT_ERROR, 1, L"CModuleConfig::Load: %s at byte %llu", pszWhy,
            static_cast<unsigned long long>(in.BytesRead()));
    return E_FAIL;
}

HRESULT Refusal(ReadResult result, const StreamReader& in)
{
    return RefuseLoad(result == ReadResult::Short ? L"the stream ends" : L"corrupt data", in);
}
} // namespace

HRESULT CModuleConfig::Save(IStream* pStm, BOOL)
{
    return GuardedCall([&] { return SaveStream(pStm); });
}

HRESULT CModuleConfig::Load(IStream* pStm)
{
    return GuardedCall([&] { return LoadStream(pStm); });
}

HRESULT CModuleConfig::SaveStream(IStream* pStm)
{
    if (pStm == nullptr)
        return E_POINTER;
    std::vector<BYTE> out;
    std::uint32_t count = 0;
    for (const CBaseParam* param : m_Params)
        count += param->IsReadOnly() ? 0 : 1;
    PutGuid(out, kStreamHeader);
    PutBytes(out, m_dwVersion, 4);
    PutBytes(out, count, 4);
    for (CBaseParam* param : m_Params)
    {
        if (param->IsReadOnly())
            continue;
        OwnedVariant value;
        HRESULT hr = param->GetValue(&value.v, TRUE);
        if (FAILED(hr))
            return hr;
        PutGuid(out, param->Guid());
        hr = PutVariant(out, value.v);
        if (FAILED(hr))
            return hr;
        PutBytes(out, param->IsVisible() ? 1 : 0, 4);
    }
    ULONG written = 0;
    const HRESULT hr = pStm->Write(out.data(), static_cast<ULONG>(out.size()), &written);
    if (FAILED(hr))
        return hr;
    return written == out.size() ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CModuleConfig::LoadStream(IStream* pStm)
{
    if (pStm == nullptr)
        return E_POINTER;
    StreamReader in(pStm);
    GUID header{};
    std::uint32_t version = 0;
    if (!in.ReadGuid(header) || !in.ReadU32(version))
        return RefuseLoad(L"the stream ends", in);
    if (header != kStreamHeader)
        return RefuseLoad(L"a foreign header", in);
    const DWORD previousVersion = m_dwVersion;
    m_dwVersion = version;
    if (CheckVersion() != S_OK)
    {
        m_dwVersion = previousVersion;
        return RefuseLoad(L"a version it does not read", in);
    }
    std::uint32_t count = 0;
    if (!in.ReadU32(count))
        return RefuseLoad(L"the stream ends", in);
    if (in.IsSized() && count > in.Left() / kMinEntryBytes)
        return RefuseLoad(L"an entry count beyond its bytes", in);

    std::vector<std::unique_ptr<StagedEntry>> staged;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        auto entry = std::make_unique<StagedEntry>();
        if (!in.ReadGuid(entry->guid))
            return RefuseLoad(L"the stream ends", in);
        const ReadResult result = ReadVariant(in, *entry);
        if (result != ReadResult::Ok)
            return Refusal(result, in);
        if (!in.ReadU32(entry->dwVisible))
            return RefuseLoad(L"the stream ends", in);
        staged.push_back(std::move(entry));
    }

    for (const auto& entry : staged)
    {
        CBaseParam* param = FindParameter(&entry->guid);
        if (param == nullptr)
            continue;
        if (!entry->bUsable)
        {
            SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"CModuleConfig::Load: the value of %s has a type it cannot take",
                           param->DisplayName());
            continue;
        }
        param->SetVisible(entry->dwVisible != 0);
        if (param->IsPersistent())
            param->SetValue(&entry->value.v, FALSE);
    }
    CommitChanges(nullptr);
    return S_OK;
}

HRESULT CModuleConfig::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (pcbSize == nullptr)
        return E_POINTER;
    return GuardedCall(
        [&]
        {
            ULONGLONG size = kGuidBytes + 4 + 4;
            for (const CBaseParam* param : m_Params)
                if (!param->IsReadOnly())
                    size += param->GetPersistSize();
            pcbSize->QuadPart = size;
            return S_OK;
        });
}

// ---- the stream registry form ----

namespace
{
struct OwnedStream
{
    OwnedStream() = default;
    OwnedStream(const OwnedStream&) = delete;
    OwnedStream& operator=(const OwnedStream&) = delete;
    ~OwnedStream()
    {
        if (p != nullptr)
            p->Release();
    }
    IStream* p = nullptr;
};

// Value names compare without regard to case; the stream's name is ASCII.
bool IsStreamValueName(const std::wstring& name)
{
    const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    const std::wstring_view stream(kStreamValueName);
    if (name.size() != stream.size())
        return false;
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (fold(name[i]) != fold(stream[i]))
            return false;
    return true;
}

// The names of every value under the key but the stream's, read before any is deleted.
std::vector<std::wstring> OtherValueNames(HKEY key)
{
    std::vector<std::wstring> names;
    std::vector<wchar_t> buffer(kRegMaxValueName + 1);
    for (DWORD index = 0;; ++index)
    {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (RegEnumValueW(key, index, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::wstring name(buffer.data(), size);
        if (!IsStreamValueName(name))
            names.push_back(std::move(name));
    }
    return names;
}
} // namespace

HRESULT CModuleConfig::SaveToRegistry(HKEY root, BSTR subKey, BOOL bDirect)
{
    if (bDirect)
        return SaveToRegistryValues(root, subKey);
    return GuardedCall([&] { return SaveStreamValue(root, subKey); });
}

HRESULT CModuleConfig::LoadFromRegistry(HKEY root, BSTR subKey, BOOL bDirect)
{
    if (bDirect)
        return LoadFromRegistryValues(root, subKey);
    return GuardedCall([&] { return LoadStreamValue(root, subKey); });
}

HRESULT CModuleConfig::SaveStreamValue(HKEY root, const wchar_t* pszSubKey)
{
    OwnedStream stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream.p)))
        return E_FAIL;
    HRESULT hr = Save(stream.p, TRUE);
    if (FAILED(hr))
        return hr;
    STATSTG stat{};
    HGLOBAL block = nullptr;
    if (FAILED(stream.p->Stat(&stat, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream.p, &block)))
        return E_FAIL;

    ScopedRegKey key;
    LONG rc = key.Create(root, pszSubKey);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    // The new value first: a write that fails leaves the key as it was.
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    rc = RegSetValueExW(key.Get(), kStreamValueName, 0, REG_BINARY, bytes, static_cast<DWORD>(stat.cbSize.QuadPart));
    GlobalUnlock(block);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    hr = S_OK;
    for (const std::wstring& name : OtherValueNames(key.Get()))
    {
        rc = RegDeleteValueW(key.Get(), name.c_str());
        if (rc != ERROR_SUCCESS)
            hr = HRESULT_FROM_WIN32(rc);
    }
    return hr;
}

HRESULT CModuleConfig::LoadStreamValue(HKEY root, const wchar_t* pszSubKey)
{
    ScopedRegKey key;
    LONG rc = key.Create(root, pszSubKey);
    if (rc != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(rc);
    DWORD type = REG_NONE;
    DWORD size = 0;
    rc = RegQueryValueExW(key.Get(), kStreamValueName, nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS || type != REG_BINARY)
        return E_UNEXPECTED;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return E_OUTOFMEMORY;
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    rc = RegQueryValueExW(key.Get(), kStreamValueName, nullptr, &type, bytes, &size);
    GlobalUnlock(block);
    OwnedStream stream;
    if (rc != ERROR_SUCCESS || type != REG_BINARY || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream.p)))
    {
        if (stream.p == nullptr)
            GlobalFree(block);
        return E_UNEXPECTED;
    }
    // The block may be larger than the value when it changed in between; the stream covers the value alone.
    ULARGE_INTEGER streamSize{};
    streamSize.QuadPart = size;
    stream.p->SetSize(streamSize);
    return Load(stream.p);
}
} // namespace ModuleConfig
