#include "platform/Registry.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Format.h"

// An open key: the hive file it lives in and its path of key names from the hive's root.
struct HKEY__
{
    std::string hiveFile;
    std::vector<std::wstring> path;
    REGSAM access = 0;
};

namespace
{
// The hive file layout: "KRHIVE", a zero, the format version 1, the u64 length of the root key record, its u64
// FNV-1a checksum, then the record. A key record is its name (u16 count of UTF-16LE units, the units), u32 value
// count, the values, u32 subkey count, the subkeys; a value is its name, u32 type, u32 data size, the data.
// All numbers little-endian.
constexpr char kMagic[8] = {'K', 'R', 'H', 'I', 'V', 'E', 0, 1};
constexpr std::size_t kHeaderSize = 24;
// Past this a hive is refused on reading, so no change may make it larger.
constexpr std::size_t kMaxHiveBytes = 64u * 1024 * 1024;
constexpr std::size_t kMaxDepth = 512;

struct Value
{
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data; // as stored: strings in UTF-16LE
};

struct Key
{
    std::wstring name;
    std::vector<Value> values;
    std::vector<Key> subkeys; // in the order of their folded names
};

// ---- names ----

wchar_t FoldChar(wchar_t c)
{
    return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
}

int CompareNoCase(std::wstring_view a, std::wstring_view b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const wchar_t x = FoldChar(a[i]);
        const wchar_t y = FoldChar(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Each finder serves a hive being changed (Key) and one being read (const Key).
template <class K> K* FindSubkey(K& key, std::wstring_view name)
{
    for (K& k : key.subkeys)
        if (CompareNoCase(k.name, name) == 0)
            return &k;
    return nullptr;
}

template <class K> K* FindKey(K& root, const std::vector<std::wstring>& path)
{
    K* key = &root;
    for (const std::wstring& name : path)
    {
        key = FindSubkey(*key, name);
        if (key == nullptr)
            return nullptr;
    }
    return key;
}

template <class K> auto FindValue(K& key, std::wstring_view name) -> decltype(key.values.data())
{
    for (auto& v : key.values)
        if (CompareNoCase(v.name, name) == 0)
            return &v;
    return nullptr;
}

Key& AddSubkey(Key& parent, const std::wstring& name)
{
    auto it = parent.subkeys.begin();
    while (it != parent.subkeys.end() && CompareNoCase(it->name, name) < 0)
        ++it;
    Key key;
    key.name = name;
    return *parent.subkeys.insert(it, std::move(key));
}

// Splits "a\b\c" into key names; a trailing backslash is allowed, an empty name elsewhere is not.
LONG SplitPath(LPCWSTR subKey, std::vector<std::wstring>& out)
{
    if (subKey == nullptr)
        return ERROR_SUCCESS;
    std::wstring_view rest(subKey);
    if (!rest.empty() && rest.front() == L'\\')
        return ERROR_BAD_PATHNAME;
    while (!rest.empty())
    {
        const std::size_t slash = rest.find(L'\\');
        const std::wstring_view name = rest.substr(0, slash);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > kRegMaxKeyName)
            return ERROR_INVALID_PARAMETER;
        out.emplace_back(name);
        if (slash == std::wstring_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return out.size() > kMaxDepth ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// ---- text forms ----

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// What the caller gave to what the hive stores.
std::vector<BYTE> ToStored(DWORD type, const BYTE* data, DWORD size)
{
    if (!IsStringType(type))
        return std::vector<BYTE>(data, data + size);
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    std::vector<BYTE> out;
    kolbrin::WideToUtf16Le(text, out);
    return out;
}

// What the hive stores to what the caller reads.
std::vector<BYTE> ToCaller(const Value& value)
{
    if (!IsStringType(value.type))
        return value.data;
    const std::wstring text = kolbrin::Utf16LeToWide(value.data.data(), value.data.size());
    std::vector<BYTE> out(text.size() * sizeof(wchar_t));
    if (!out.empty())
        std::memcpy(out.data(), text.data(), out.size());
    return out;
}

// ---- hive files ----

std::uint64_t Fnv1a(const BYTE* p, std::size_t n)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

void PutU16(std::vector<BYTE>& out, std::uint32_t v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void PutU32(std::vector<BYTE>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutU64(std::vector<BYTE>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

void PutName(std::vector<BYTE>& out, const std::wstring& name)
{
    std::vector<BYTE> units;
    kolbrin::WideToUtf16Le(name, units);
    PutU16(out, static_cast<std::uint32_t>(units.size() / 2));
    out.insert(out.end(), units.begin(), units.end());
}

void PutKey(std::vector<BYTE>& out, const Key& key)
{
    PutName(out, key.name);
    PutU32(out, static_cast<std::uint32_t>(key.values.size()));
    for (const Value& v : key.values)
    {
        PutName(out, v.name);
        PutU32(out, v.type);
        PutU32(out, static_cast<std::uint32_t>(v.data.size()));
        out.insert(out.end(), v.data.begin(), v.data.end());
    }
    PutU32(out, static_cast<std::uint32_t>(key.subkeys.size()));
    for (const Key& k : key.subkeys)
        PutKey(out, k);
}

// Reads a hive record; every count and length is checked against the bytes that remain.
class HiveReader
{
public:
    HiveReader(const BYTE* p, std::size_t size) : m_p(p), m_size(size) {}

    bool ReadKey(Key& key, std::size_t depth)
    {
        if (depth > kMaxDepth || !ReadName(key.name))
            return false;
        std::uint32_t count;
        // A value takes at least 10 bytes, a key at least 10.
        if (!ReadU32(count) || count > Remaining() / 10)
            return false;
        key.values.resize(count);
        for (Value& v : key.values)
        {
            std::uint32_t size;
            if (!ReadName(v.name) || !ReadU32(v.type) || !ReadU32(size) || size > Remaining())
                return false;
            v.data.assign(m_p + m_pos, m_p + m_pos + size);
            m_pos += size;
        }
        if (!ReadU32(count) || count > Remaining() / 10)
            return false;
        key.subkeys.resize(count);
        for (Key& k : key.subkeys)
            if (!ReadKey(k, depth + 1))
                return false;
        return true;
    }

    bool AtEnd() const { return m_pos == m_size; }

private:
    std::size_t Remaining() const { return m_size - m_pos; }

    bool ReadU32(std::uint32_t& v)
    {
        if (Remaining() < 4)
            return false;
        v = static_cast<std::uint32_t>(m_p[m_pos]) | (static_cast<std::uint32_t>(m_p[m_pos + 1]) << 8) |
            (static_cast<std::uint32_t>(m_p[m_pos + 2]) << 16) | (static_cast<std::uint32_t>(m_p[m_pos + 3]) << 24);
        m_pos += 4;
        return true;
    }

    bool ReadName(std::wstring& name)
    {
        if (Remaining() < 2)
            return false;
        const std::size_t units = static_cast<std::size_t>(m_p[m_pos] | (m_p[m_pos + 1] << 8));
        m_pos += 2;
        if (units * 2 > Remaining())
            return false;
        name = kolbrin::Utf16LeToWide(m_p + m_pos, units * 2);
        m_pos += units * 2;
        return true;
    }

    const BYTE* m_p;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::vector<BYTE> Serialize(const Key& root)
{
    std::vector<BYTE> payload;
    PutKey(payload, root);
    std::vector<BYTE> out(kMagic, kMagic + sizeof(kMagic));
    PutU64(out, payload.size());
    PutU64(out, Fnv1a(payload.data(), payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool Parse(const std::vector<BYTE>& bytes, Key& root)
{
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        return false;
    std::uint64_t length = 0;
    std::uint64_t sum = 0;
    for (std::size_t i = 8; i-- > 0;)
    {
        length = (length << 8) | bytes[8 + i];
        sum = (sum << 8) | bytes[16 + i];
    }
    if (length != bytes.size() - kHeaderSize)
        return false;
    const BYTE* payload = bytes.data() + kHeaderSize;
    if (Fnv1a(payload, length) != sum)
        return false;
    HiveReader reader(payload, length);
    return reader.ReadKey(root, 0) && reader.AtEnd();
}

enum class Load
{
    Ok,
    Missing,
    Corrupt,
    Unreadable
};

// The hive last read from each file, with the bytes it was read from: a read that finds the same bytes takes the
// keys parsed then instead of parsing them again (a filter reading its settings reads a hive dozens of times).
// Keyed by content, not by the file's times, which a rewrite in place within one clock tick would leave as they
// were. The cache goes with the statics of the program or module; a call made after that reads without it.
struct CachedHive
{
    std::vector<BYTE> bytes;
    std::shared_ptr<const Key> root;
};
constinit std::mutex g_CacheGuard;
constinit std::map<std::string, CachedHive>* g_pCache = nullptr;
constinit bool g_bCacheClosed = false;

struct CacheOwner
{
    ~CacheOwner()
    {
        std::lock_guard<std::mutex> lock(g_CacheGuard);
        delete g_pCache;
        g_pCache = nullptr;
        g_bCacheClosed = true;
    }
};
CacheOwner g_CacheOwner;

// The keys read from these bytes, if the cache has them.
std::shared_ptr<const Key> CachedKeys(const std::string& file, const std::vector<BYTE>& bytes)
{
    std::lock_guard<std::mutex> lock(g_CacheGuard);
    if (g_pCache == nullptr)
        return nullptr;
    const auto it = g_pCache->find(file);
    return it != g_pCache->end() && it->second.bytes == bytes ? it->second.root : nullptr;
}

void CacheKeys(const std::string& file, std::vector<BYTE> bytes, std::shared_ptr<const Key> root)
{
    std::lock_guard<std::mutex> lock(g_CacheGuard);
    if (g_bCacheClosed)
        return;
    if (g_pCache == nullptr)
        g_pCache = new std::map<std::string, CachedHive>;
    CachedHive& entry = (*g_pCache)[file];
    entry.bytes = std::move(bytes);
    entry.root = std::move(root);
}

// Reads the hive as it was last renamed into place: a reader needs no lock. Sets root only when Ok.
Load ReadHive(const std::string& file, std::shared_ptr<const Key>& root, int& error)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return (errno == ENOENT || errno == ENOTDIR) ? Load::Missing : Load::Unreadable;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxHiveBytes)
    {
        ::close(fd);
        return Load::Corrupt;
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = errno;
            ::close(fd);
            return Load::Unreadable;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    if (std::shared_ptr<const Key> cached = CachedKeys(file, bytes))
    {
        root = std::move(cached);
        return Load::Ok;
    }
    auto parsed = std::make_shared<Key>();
    if (!Parse(bytes, *parsed))
        return Load::Corrupt;
    root = parsed;
    CacheKeys(file, std::move(bytes), std::move(parsed));
    return Load::Ok;
}

// ReadHive, with an empty root for anything but Ok.
Load LoadHive(const std::string& file, std::shared_ptr<const Key>& root, int& error)
{
    const Load load = ReadHive(file, root, error);
    if (load != Load::Ok)
        root = std::make_shared<const Key>();
    return load;
}

LONG FromErrno(int error)
{
    return (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED : ERROR_CANTWRITE;
}

bool WriteAll(int fd, const std::vector<BYTE>& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

LONG Commit(const std::string& file, const std::vector<BYTE>& bytes)
{
    if (bytes.size() > kMaxHiveBytes)
        return ERROR_NOT_ENOUGH_QUOTA;
    // Only the holder of the lock writes the temporary file, so one name serves; a killed writer's leftover is
    // truncated by the next one.
    const std::string temp = file + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return FromErrno(errno);
    const bool written = WriteAll(fd, bytes) && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0)
    {
        const int renameError = written ? errno : error;
        ::unlink(temp.c_str());
        return FromErrno(renameError);
    }
    return ERROR_SUCCESS;
}

// Runs one change under the hive's exclusive lock on the latest hive; writes the hive when the change says so.
LONG Modify(const std::string& file, const std::function<LONG(Key& root, bool& changed)>& change)
{
    if (file.empty())
        return ERROR_ACCESS_DENIED;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    if (ec)
        return ERROR_ACCESS_DENIED;
    // The lock lives in a file of its own, which is never replaced: a lock on the hive file would be lost with
    // the inode that every commit renames away.
    const std::string lockFile = file + ".lock";
    const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd < 0)
        return FromErrno(errno);
    while (::flock(lockFd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            ::close(lockFd);
            return ERROR_ACCESS_DENIED;
        }
    }
    std::shared_ptr<const Key> latest;
    int error = 0;
    LONG rc;
    if (LoadHive(file, latest, error) == Load::Unreadable)
        rc = error == EACCES ? ERROR_ACCESS_DENIED : ERROR_CANTREAD;
    else
    {
        auto root = std::make_shared<Key>(*latest);
        bool changed = false;
        rc = change(*root, changed);
        if (rc == ERROR_SUCCESS && changed)
        {
            std::vector<BYTE> bytes = Serialize(*root);
            rc = Commit(file, bytes);
            if (rc == ERROR_SUCCESS)
                CacheKeys(file, std::move(bytes), std::move(root));
        }
    }
    ::close(lockFd); // releases the lock
    return rc;
}

// ---- handles ----

std::string RegistryFolder()
{
    if (const char* root = std::getenv("KOLBRIN_REGISTRY"); root != nullptr && root[0] != 0)
        return root;
    // The XDG base directory rules ignore a relative XDG_CONFIG_HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return std::string(config) + "/kolbrin/registry";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != 0)
        return std::string(home) + "/.config/kolbrin/registry";
    return {};
}

// Both are constant-initialised and never destroyed, so that registry calls from static destructors still find
// them; the set of open handles exists only while a handle is open, so that a module unloaded with its keys
// closed leaves nothing behind.
constinit std::mutex g_HandleGuard;
constinit std::set<HKEY__*>* g_pLiveHandles = nullptr;

bool IsLiveHandle(HKEY key)
{
    return g_pLiveHandles != nullptr && g_pLiveHandles->count(key) != 0;
}

void AddLiveHandle(HKEY key)
{
    if (g_pLiveHandles == nullptr)
        g_pLiveHandles = new std::set<HKEY__*>;
    g_pLiveHandles->insert(key);
}

bool RemoveLiveHandle(HKEY key)
{
    if (g_pLiveHandles == nullptr || g_pLiveHandles->erase(key) == 0)
        return false;
    if (g_pLiveHandles->empty())
    {
        delete g_pLiveHandles;
        g_pLiveHandles = nullptr;
    }
    return true;
}

// What a handle stands for, copied so that a concurrent close does not pull it away.
struct Target
{
    std::string hiveFile;
    std::vector<std::wstring> path;
    REGSAM access = 0;
};

LONG Resolve(HKEY key, Target& target)
{
    const char* hive = nullptr;
    if (key == HKEY_CLASSES_ROOT)
        hive = "HKEY_CLASSES_ROOT.hive";
    else if (key == HKEY_CURRENT_USER)
        hive = "HKEY_CURRENT_USER.hive";
    else if (key == HKEY_LOCAL_MACHINE)
        hive = "HKEY_LOCAL_MACHINE.hive";
    if (hive != nullptr)
    {
        const std::string folder = RegistryFolder();
        target.hiveFile = folder.empty() ? std::string() : folder + "/" + hive;
        target.path.clear();
        target.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> lock(g_HandleGuard);
    if (key == nullptr || !IsLiveHandle(key))
        return ERROR_INVALID_HANDLE;
    target.hiveFile = key->hiveFile;
    target.path = key->path;
    target.access = key->access;
    return ERROR_SUCCESS;
}

HKEY NewHandle(const Target& target, std::vector<std::wstring> path, REGSAM access)
{
    auto* handle = new HKEY__;
    handle->hiveFile = target.hiveFile;
    handle->path = std::move(path);
    handle->access = access;
    std::lock_guard<std::mutex> lock(g_HandleGuard);
    AddLiveHandle(handle);
    return handle;
}

// The key of the handle in a freshly read hive; null when it was deleted.
const Key* ReadKeyOf(const Target& target, std::shared_ptr<const Key>& root)
{
    int error = 0;
    LoadHive(target.hiveFile, root, error);
    return FindKey(*root, target.path);
}

LONG CopyData(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD dataSize)
{
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (dataSize == nullptr)
        return ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(bytes.size());
    if (data != nullptr)
    {
        if (*dataSize < needed)
        {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed != 0)
            std::memcpy(data, bytes.data(), needed);
    }
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG CopyName(const std::wstring& name, LPWSTR buffer, LPDWORD size)
{
    if (buffer == nullptr || size == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Resolves the handle and checks that it grants the right an operation needs.
LONG ResolveFor(HKEY key, REGSAM right, Target& target)
{
    const LONG rc = Resolve(key, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    return (target.access & right) == right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// As ResolveFor, then the handle's key in the latest hive.
LONG ReadOpenKey(HKEY key, REGSAM right, std::shared_ptr<const Key>& root, const Key*& found)
{
    Target target;
    const LONG rc = ResolveFor(key, right, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    found = ReadKeyOf(target, root);
    return found != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The open key's hive and the full path of one of its subkeys.
LONG ResolveSubKey(HKEY key, LPCWSTR subKey, Target& target, std::vector<std::wstring>& path)
{
    LONG rc = Resolve(key, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<std::wstring> names;
    rc = SplitPath(subKey, names);
    if (rc != ERROR_SUCCESS)
        return rc;
    path = target.path;
    path.insert(path.end(), names.begin(), names.end());
    return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM samDesired, PHKEY result, LPDWORD disposition, bool create)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Target target;
    std::vector<std::wstring> path;
    LONG rc = ResolveSubKey(key, subKey, target, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (path.size() > kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    {
        std::shared_ptr<const Key> root;
        if (ReadKeyOf(target, root) == nullptr)
            return ERROR_KEY_DELETED;
        if (FindKey(*root, path) != nullptr)
        {
            if (disposition != nullptr)
                *disposition = REG_OPENED_EXISTING_KEY;
            *result = NewHandle(target, std::move(path), samDesired);
            return ERROR_SUCCESS;
        }
    }
    if (!create)
        return ERROR_FILE_NOT_FOUND;
    if ((target.access & KEY_CREATE_SUB_KEY) == 0)
        return ERROR_ACCESS_DENIED;
    DWORD made = REG_OPENED_EXISTING_KEY;
    rc = Modify(target.hiveFile,
                [&](Key& root, bool& changed) -> LONG
                {
                    Key* k = FindKey(root, target.path);
                    if (k == nullptr)
                        return ERROR_KEY_DELETED;
                    for (size_t i = target.path.size(); i < path.size(); ++i)
                    {
                        Key* next = FindSubkey(*k, path[i]);
                        if (next == nullptr)
                        {
                            next = &AddSubkey(*k, path[i]);
                            changed = true;
                            made = REG_CREATED_NEW_KEY;
                        }
                        k = next;
                    }
                    return ERROR_SUCCESS;
                });
    if (rc != ERROR_SUCCESS)
        return rc;
    if (disposition != nullptr)
        *disposition = made;
    *result = NewHandle(target, std::move(path), samDesired);
    return ERROR_SUCCESS;
}
} // namespace

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, void*, PHKEY result,
                     LPDWORD disposition)
{
    return OpenOrCreate(key, subKey, samDesired, result, disposition, true);
}

LONG RegCreateKeyW(HKEY key, LPCWSTR subKey, PHKEY result)
{
    return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, result, nullptr, true);
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM samDesired, PHKEY result)
{
    return OpenOrCreate(key, subKey, samDesired, result, nullptr, false);
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_HandleGuard);
        if (key == nullptr || !RemoveLiveHandle(key))
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    std::shared_ptr<const Key> root;
    const Key* k = nullptr;
    LONG rc = ReadOpenKey(key, KEY_QUERY_VALUE, root, k);
    if (rc != ERROR_SUCCESS)
        return rc;
    const Value* v = FindValue(*k, valueName != nullptr ? valueName : L"");
    if (v == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = v->type;
    return CopyData(ToCaller(*v), data, dataSize);
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    const std::wstring name = valueName != nullptr ? valueName : L"";
    if (name.size() > kRegMaxValueName)
        return ERROR_INVALID_PARAMETER;
    Target target;
    const LONG rc = ResolveFor(key, KEY_SET_VALUE, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<BYTE> stored = data != nullptr ? ToStored(type, data, dataSize) : std::vector<BYTE>();
    return Modify(target.hiveFile,
                  [&](Key& root, bool& changed) -> LONG
                  {
                      Key* k = FindKey(root, target.path);
                      if (k == nullptr)
                          return ERROR_KEY_DELETED;
                      Value* v = FindValue(*k, name);
                      if (v == nullptr)
                      {
                          k->values.emplace_back();
                          v = &k->values.back();
                          v->name = name;
                      }
                      // A value set to what it holds changes nothing: the hive is not written again.
                      else if (v->type == type && v->data == stored)
                          return ERROR_SUCCESS;
                      v->type = type;
                      v->data = std::move(stored);
                      changed = true;
                      return ERROR_SUCCESS;
                  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    const std::wstring name = valueName != nullptr ? valueName : L"";
    Target target;
    const LONG rc = ResolveFor(key, KEY_SET_VALUE, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    return Modify(target.hiveFile,
                  [&](Key& root, bool& changed) -> LONG
                  {
                      Key* k = FindKey(root, target.path);
                      if (k == nullptr)
                          return ERROR_KEY_DELETED;
                      for (auto it = k->values.begin(); it != k->values.end(); ++it)
                      {
                          if (CompareNoCase(it->name, name) == 0)
                          {
                              k->values.erase(it);
                              changed = true;
                              return ERROR_SUCCESS;
                          }
                      }
                      return ERROR_FILE_NOT_FOUND;
                  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey)
{
    Target target;
    std::vector<std::wstring> path;
    const LONG rc = ResolveSubKey(key, subKey, target, path);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (path.empty())
        return ERROR_ACCESS_DENIED; // a hive's root stays
    return Modify(target.hiveFile,
                  [&](Key& root, bool& changed) -> LONG
                  {
                      if (FindKey(root, target.path) == nullptr)
                          return ERROR_KEY_DELETED;
                      const std::vector<std::wstring> parentPath(path.begin(), path.end() - 1);
                      Key* parent = FindKey(root, parentPath);
                      if (parent == nullptr)
                          return ERROR_FILE_NOT_FOUND;
                      for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it)
                      {
                          if (CompareNoCase(it->name, path.back()) == 0)
                          {
                              if (!it->subkeys.empty())
                                  return ERROR_ACCESS_DENIED;
                              parent->subkeys.erase(it);
                              changed = true;
                              return ERROR_SUCCESS;
                          }
                      }
                      return ERROR_FILE_NOT_FOUND;
                  });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass, LPDWORD classSize,
                   FILETIME* lastWriteTime)
{
    std::shared_ptr<const Key> root;
    const Key* k = nullptr;
    LONG rc = ReadOpenKey(key, KEY_ENUMERATE_SUB_KEYS, root, k);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (index >= k->subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    rc = CopyName(k->subkeys[index].name, name, nameSize);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
        keyClass[0] = 0;
    if (classSize != nullptr)
        *classSize = 0;
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize)
{
    std::shared_ptr<const Key> root;
    const Key* k = nullptr;
    LONG rc = ReadOpenKey(key, KEY_QUERY_VALUE, root, k);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    rc = CopyName(v.name, valueName, valueNameSize);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (type != nullptr)
        *type = v.type;
    return CopyData(ToCaller(v), data, dataSize);
}
