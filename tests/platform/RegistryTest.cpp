/*
 * Runs the registry calls against hive files in a temporary folder and checks both what they
 * answer and what lands on disk. The fixture points KOLBRIN_REGISTRY at a fresh folder before a
 * test and puts the old value back afterwards, so tests share no keys. Its helpers create keys and
 * write and read values through the same public calls the tests examine. Later tests go behind
 * those calls: they overwrite the hive file directly, or fork child processes that write to it and
 * may be killed. The environment is shared by the whole process, so these tests must not run side
 * by side on threads of one process.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Registry.h"

namespace
{
namespace fs = std::filesystem;

// Points the registry at a folder of its own for each test.
class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders.
        m_dir = fs::temp_directory_path() / ("kolbrin-reg-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left; a folder that does
        // not exist is no error. The registry folder itself is not made here, so the first change
        // has to create it.
        fs::remove_all(m_dir);
        m_root = m_dir / "registry";
        // The text is copied because the setenv that follows may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("KOLBRIN_REGISTRY"))
            m_old = old, m_hadOld = true;
        ::setenv("KOLBRIN_REGISTRY", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        // A variable that was unset must be unset again, which is not the same as setting it to an
        // empty string.
        if (m_hadOld)
            ::setenv("KOLBRIN_REGISTRY", m_old.c_str(), 1);
        else
            ::unsetenv("KOLBRIN_REGISTRY");
        fs::remove_all(m_dir);
    }

    // Opens or creates the key with full access and hands the caller a handle to close. A failure
    // is recorded but does not stop the test, and the handle is then whatever the call left in
    // key.
    static HKEY Create(HKEY root, const wchar_t* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  disposition),
                  ERROR_SUCCESS);
        return key;
    }

    static LONG SetDword(HKEY key, const wchar_t* name, DWORD value)
    {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }

    // The size passed is in bytes and includes the terminator: L"a.inx" has 5 characters, so with
    // a 4-byte wchar_t it is (5 + 1) * 4 = 24.
    static LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

    // Asks twice, first without a buffer for the size and then for the data. An empty result can
    // be a genuine empty value or a failure, so callers must look at rc to tell them apart.
    static std::vector<BYTE> Query(HKEY key, const wchar_t* name, DWORD* type, LONG* rc)
    {
        DWORD size = 0;
        *rc = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
        if (*rc != ERROR_SUCCESS)
            return {};
        std::vector<BYTE> data(size);
        *rc = RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
        // The second call sets size to what it really delivered, so the vector is cut to that.
        data.resize(size);
        return data;
    }

    // Reads the raw file past the registry calls. A file that cannot be opened gives an empty
    // vector, not an error.
    std::vector<BYTE> HiveBytes(const char* hive = "HKEY_CURRENT_USER.hive") const
    {
        std::ifstream in(m_root / hive, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The registry folder lies one level below this one, so a test can also see anything written
    // beside it.
    fs::path m_dir;
    fs::path m_root;
    std::string m_old;
    bool m_hadOld = false;
};

TEST_F(Registry, ValuesSurviveClosingAndKeysIgnoreCase)
{
    DWORD disposition = 0;
    // One call makes the whole path, including the parents that do not exist yet.
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Norvane\\Demux (x64)", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    ASSERT_EQ(SetDword(key, L"Init mode", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, L"Index to load", L"a.inx"), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\norvane\\DEMUX (X64)", 0, KEY_READ, &again), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD value = 0;
    // Goes in as the capacity of the buffer and comes back as the number of bytes stored.
    DWORD size = sizeof(value);
    EXPECT_EQ(RegQueryValueExW(again, L"INIT MODE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);
    LONG rc = 0;
    const std::vector<BYTE> text = Query(again, L"index to load", &type, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(text.data()), L"a.inx");
    RegCloseKey(again);

    // The key keeps the case it was created with; creating it again opens it.
    key = Create(HKEY_CURRENT_USER, L"software\\NORVANE", &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    wchar_t name[64];
    // Goes in as the buffer length with room for the terminator and comes back as the name length
    // without it, hence 11 for "Demux (x64)".
    DWORD chars = 64;
    ASSERT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"Demux (x64)");
    EXPECT_EQ(chars, 11u);
    RegCloseKey(key);

    // The hives are apart.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Norvane", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
    // The variable still held the handle closed above, so null shows that a failed open clears its
    // output.
    EXPECT_EQ(again, nullptr);
}

TEST_F(Registry, EachValueTypeRoundTripsAndStringsAreStoredAsUtf16)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Types");
    const DWORD dword = 0xDEADBEEF;
    const ULONGLONG qword = 0x0123456789ABCDEFull;
    const BYTE binary[] = {0, 1, 2, 0, 0xFF};
    // The compiler adds one more terminator to the literal, so the array has 4 + 4 + 1 = 9
    // characters and ends in the double null that closes a multi-string.
    const wchar_t multi[] = L"one\0two\0";
    struct Case
    {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    auto bytesOf = [](const void* p, std::size_t n)
    { return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n); };
    // Four characters, the last outside the 16-bit range, so that it takes one wchar_t in memory
    // but two UTF-16 units on disk.
    const std::wstring sz = L"Zq\x00E9\x1F600";
    const Case cases[] = {
        {L"dword", REG_DWORD, bytesOf(&dword, 4)},
        {L"qword", REG_QWORD, bytesOf(&qword, 8)},
        {L"binary", REG_BINARY, bytesOf(binary, sizeof(binary))},
        {L"sz", REG_SZ, bytesOf(sz.c_str(), (sz.size() + 1) * sizeof(wchar_t))},
        {L"expand", REG_EXPAND_SZ, bytesOf(L"%HOME%\\x", 9 * sizeof(wchar_t))},
        {L"multi", REG_MULTI_SZ, bytesOf(multi, sizeof(multi))},
        {L"empty", REG_SZ, {}},
        {L"", REG_DWORD, bytesOf(&dword, 4)}, // the key's default value
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    // The values are read back through a new handle, opened with the name in another case, so
    // nothing can come from the state of the first one.
    RegCloseKey(key);
    key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"types", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (const Case& c : cases)
    {
        DWORD type = REG_NONE;
        LONG rc = 0;
        // Compares all bytes, so terminators and the zero length of the empty string must come
        // back exactly as they were set.
        EXPECT_EQ(Query(key, c.name, &type, &rc), c.data);
        EXPECT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
    }

    // A buffer too small answers the size needed.
    BYTE small[2];
    DWORD size = sizeof(small);
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"sz", nullptr, &type, small, &size), ERROR_MORE_DATA);
    // The size is counted in wchar_t, not in the stored form: 5 characters of 4 bytes make 20,
    // while the file holds 12 bytes.
    EXPECT_EQ(size, (sz.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegQueryValueExW(key, L"nothing", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);

    // On disk the text is UTF-16LE with its terminator, the emoji as a surrogate pair.
    const std::vector<BYTE> hive = HiveBytes();
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits (0x3D) give 0xD83D and its lower ten
    // (0x200) give 0xDE00, each stored low byte first.
    const BYTE utf16[] = {'Z', 0, 'q', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0};
    EXPECT_NE(std::search(hive.begin(), hive.end(), std::begin(utf16), std::end(utf16)), hive.end());
}

TEST_F(Registry, EnumerationAndDeletion)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Enum");
    // Created in an order other than the sorted one, so that the two orders can be told apart
    // below.
    for (const wchar_t* sub : {L"b", L"A", L"c"})
        RegCloseKey(Create(key, sub));
    for (const wchar_t* value : {L"zeta", L"Alpha", L"mid"})
        SetDword(key, value, 7);

    std::vector<std::wstring> keys;
    wchar_t name[16];
    DWORD chars = 16;
    // The call overwrites chars with the length of the name it found, so the capacity has to be
    // set again on each turn. Without that, a longer name after a shorter one would not fit.
    for (DWORD i = 0; RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, chars = 16)
        keys.emplace_back(name);
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"A", L"b", L"c"})); // in name order
    std::vector<std::wstring> values;
    DWORD type = 0;
    for (DWORD i = 0; RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, chars = 16)
        values.emplace_back(name);
    EXPECT_EQ(values, (std::vector<std::wstring>{L"zeta", L"Alpha", L"mid"})); // in creation order
    chars = 16;
    // Three values have the indices 0 to 2, so index 3 ends the enumeration.
    EXPECT_EQ(RegEnumValueW(key, 3, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    chars = 5; // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    DWORD value = 0;
    DWORD size = sizeof(value);
    chars = 16;
    // One call can return the name, the type and the data together; size works here as in a plain
    // query.
    EXPECT_EQ(RegEnumValueW(key, 2, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);

    EXPECT_EQ(RegDeleteValueW(key, L"ALPHA"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"Alpha"), ERROR_FILE_NOT_FOUND);
    chars = 16;
    // Deleting "Alpha" moved "mid" from index 2 to 1. Code that deletes while it counts upwards
    // would therefore skip a value.
    EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, L"mid");

    // A key with subkeys stays; a handle on a deleted key says so.
    HKEY leaf = Create(key, L"b\\leaf");
    // Refused while "leaf" exists; once that is gone the same call succeeds below.
    EXPECT_EQ(RegDeleteKeyW(key, L"b"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(key, L"B\\LEAF"), ERROR_SUCCESS);
    // The handle outlives its key: it can no longer write or read, yet it still has to be closed.
    EXPECT_EQ(SetDword(leaf, L"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExW(leaf, L"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(key, L"b"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(key, L"b"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(leaf);
    // The first close succeeded in retiring the handle although its key was gone, so the second
    // finds none.
    EXPECT_EQ(RegCloseKey(leaf), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Enum\\A"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Enum\\A", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, HandlesGrantOnlyWhatWasAsked)
{
    RegCloseKey(Create(HKEY_CURRENT_USER, L"Rights"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Rights", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, L"x", 1), ERROR_ACCESS_DENIED);
    // No value "x" exists yet, but the answer is access denied and not file not found: the rights
    // of the handle are checked before the name.
    EXPECT_EQ(RegDeleteValueW(key, L"x"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(key, L"sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Rights", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(key, L"x", 1), ERROR_SUCCESS);
    DWORD size = 0;
    // Write access does not include reading, so even asking for the size of the value just set is
    // refused.
    EXPECT_EQ(RegQueryValueExW(key, L"x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(Registry, KeyNamesAreDataAndNeverReachOutsideTheHive)
{
    // Only the backslash separates keys, so each of these is one plain name, with slashes and dots
    // kept as they are. A store that used key names as file paths would leave its folder with some
    // of them.
    const std::wstring names[] = {L"..", L"../../escape", L"/etc/passwd", L"a/b", L".", L"~"};
    HKEY parent = Create(HKEY_CURRENT_USER, L"Names");
    for (const std::wstring& n : names)
    {
        HKEY key = Create(parent, n.c_str());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(SetDword(key, n.c_str(), 1), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The dots do not climb. This makes a second ".." inside the existing one and "deeper" inside
    // that, so the parent still has just the six names.
    RegCloseKey(Create(HKEY_CURRENT_USER, L"Names\\..\\..\\deeper"));

    std::set<std::wstring> found;
    wchar_t name[64];
    DWORD chars = 64;
    for (DWORD i = 0; RegEnumKeyExW(parent, i, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, chars = 64)
        found.insert(name);
    EXPECT_EQ(found, std::set<std::wstring>(std::begin(names), std::end(names)));
    RegCloseKey(parent);

    // Nothing but the hive and its lock exists, in the registry folder and around it.
    std::set<std::string> files;
    // Walks the outer folder, so a file placed beside the registry folder would show up in the set
    // too.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir))
        files.insert(fs::relative(entry.path(), m_dir).string());
    EXPECT_EQ(files, (std::set<std::string>{"registry", "registry/HKEY_CURRENT_USER.hive",
                                            "registry/HKEY_CURRENT_USER.hive.lock"}));

    // Malformed paths are refused whole: a leading backslash and an empty part between two
    // backslashes are bad paths, and a name of 256 characters is an invalid parameter.
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"\\Rooted", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, std::wstring(256, L'k').c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, CorruptHiveReadsAsEmptyAndIsReplacedByTheNextChange)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Kept");
    SetString(key, L"name", L"value");
    RegCloseKey(key);
    const std::vector<BYTE> good = HiveBytes();
    // The edits below count from both ends of the file, so a hive that is too short would put them
    // out of range.
    ASSERT_GT(good.size(), 24u);

    // Overwrites the hive in place and returns what opening the key answers. The stream is a
    // temporary, closed at the end of its statement, so the bytes are in the file before the key
    // is opened.
    auto damaged = [&](std::vector<BYTE> bytes)
    {
        std::ofstream(m_root / "HKEY_CURRENT_USER.hive", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        HKEY k = nullptr;
        return RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kept", 0, KEY_READ, &k);
    };
    std::vector<BYTE> flipped = good;
    // One flipped bit, in the third byte from the end; the length of the file stays the same.
    flipped[good.size() - 3] ^= 0x40;
    std::vector<BYTE> wrongLength = good;
    wrongLength[8] ^= 1;
    EXPECT_EQ(damaged(std::vector<BYTE>(good.begin(), good.end() - 5)), ERROR_FILE_NOT_FOUND); // cut short
    EXPECT_EQ(damaged(flipped), ERROR_FILE_NOT_FOUND);                                         // checksum
    EXPECT_EQ(damaged(wrongLength), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(damaged(std::vector<BYTE>(1000, 0xFF)), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(damaged({}), ERROR_FILE_NOT_FOUND);
    // With the good bytes back the key opens again, so an earlier failed read is not remembered.
    EXPECT_EQ(damaged(good), ERROR_SUCCESS);

    // Leaves a damaged hive in place, so the create that follows has to start from an empty one
    // and write a hive that reads.
    damaged(flipped);
    key = Create(HKEY_CURRENT_USER, L"Fresh");
    EXPECT_EQ(SetDword(key, L"v", 3), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Fresh", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(Registry, ASettingThatChangesNothingIsNotWrittenAndARewriteInPlaceIsReadAnew)
{
    HKEY key = Create(HKEY_CURRENT_USER, L"Software\\Kept");
    ASSERT_EQ(SetDword(key, L"v", 1), ERROR_SUCCESS);
    // The whole file with the value at 1, kept so that it can be put back behind the registry's
    // back further down.
    const std::vector<BYTE> one = HiveBytes();
    const fs::path hive = m_root / "HKEY_CURRENT_USER.hive";
    struct stat before
    {
    };
    ASSERT_EQ(::stat(hive.c_str(), &before), 0);
    // The same value again: the hive stays the file it was (every write renames a new one into place).
    ASSERT_EQ(SetDword(key, L"V", 1), ERROR_SUCCESS);
    struct stat after
    {
    };
    ASSERT_EQ(::stat(hive.c_str(), &after), 0);
    // The same inode means no new file was renamed into place, even though the name was given in
    // another case.
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(SetDword(key, L"v", 2), ERROR_SUCCESS);
    ASSERT_EQ(::stat(hive.c_str(), &after), 0);
    // The old file still exists while its replacement is written, so the new one cannot have the
    // same inode number.
    EXPECT_NE(after.st_ino, before.st_ino);

    auto read = [&]
    {
        DWORD type = 0;
        LONG rc = 0;
        const std::vector<BYTE> data = Query(key, L"v", &type, &rc);
        DWORD value = 0;
        // Any failure leaves 0, which is neither of the two values written and so cannot pass for
        // one.
        if (rc == ERROR_SUCCESS && data.size() == sizeof(value))
            std::memcpy(&value, data.data(), sizeof(value));
        return value;
    };
    EXPECT_EQ(read(), 2u);
    // Another writer puts the first hive back in place: same file, same size, likely the same times.
    std::ofstream(hive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(one.data()), static_cast<std::streamsize>(one.size()));
    // Truncating and rewriting keeps the inode, and both values take four bytes, so neither inode
    // nor length tells the contents apart. An answer of 2 here would mean old data was kept for
    // the open handle.
    EXPECT_EQ(read(), 1u);
    RegCloseKey(key);
}

TEST_F(Registry, AFolderThatCannotBeMadeLeavesNoRights)
{
    ::setenv("KOLBRIN_REGISTRY", "/dev/null/registry", 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Debug\\x", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_ACCESS_DENIED);
    // Opening only reads: a hive that does not exist counts as empty, so the key is not found,
    // whereas the changes above and below are denied.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, L"x", 1), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, FolderComesFromTheEnvironment)
{
    ::unsetenv("KOLBRIN_REGISTRY");
    // The fixture restores only its own variable, so this test has to save and restore these two
    // itself, as copies made before setenv changes them.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string keptXdg = oldXdg != nullptr ? oldXdg : "";
    const std::string keptHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", (m_dir / "xdg").c_str(), 1);
    RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Filter"));
    // XDG_CONFIG_HOME is used while it is set; once it is unset below, the folder falls back to
    // .config under HOME.
    EXPECT_TRUE(fs::exists(m_dir / "xdg/kolbrin/registry/HKEY_CLASSES_ROOT.hive"));
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", (m_dir / "home").c_str(), 1);
    RegCloseKey(Create(HKEY_CLASSES_ROOT, L"Filter"));
    EXPECT_TRUE(fs::exists(m_dir / "home/.config/kolbrin/registry/HKEY_CLASSES_ROOT.hive"));
    ::setenv("HOME", keptHome.c_str(), 1);
    if (oldXdg != nullptr)
        ::setenv("XDG_CONFIG_HOME", keptXdg.c_str(), 1);
}

// A writer killed at any moment leaves a hive that reads, with a whole value in it.
TEST_F(Registry, KilledWriterLeavesACompleteHive)
{
    // A large value makes each write take longer, which gives the kill a better chance to land in
    // the middle of one.
    constexpr std::size_t kBlob = 64 * 1024;
    // The pause before the kill grows from 10 to 95 ms in steps of 17, so the rounds stop the
    // writer at different moments.
    for (int round = 0; round < 6; ++round)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child inherits the environment and so writes to the same hive. It leaves only by
        // _exit or by the kill, and never runs the rest of the test or the fixture's clean-up.
        if (child == 0)
        {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kill", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                ::_exit(1);
            std::vector<BYTE> blob(kBlob);
            for (DWORD i = 1;; ++i)
            {
                // The low byte of the counter fills the blob and the full counter goes into its
                // first four bytes: for i = 258 (0x102) the filling is 0x02. A blob mixed from two
                // neighbouring writes would not match its own counter.
                std::memset(blob.data(), static_cast<int>(i & 0xFF), blob.size());
                std::memcpy(blob.data(), &i, sizeof(i));
                RegSetValueExW(key, L"Blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
            }
        }
        // Wait for the first value, then let the writer run a while before the kill.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Only the first round really waits here. Later rounds find the blob of the round before,
        // so the pause after the loop alone gives the new writer its time.
        for (;;)
        {
            HKEY key = nullptr;
            DWORD size = 0;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kill", 0, KEY_READ, &key) == ERROR_SUCCESS)
            {
                const LONG rc = RegQueryValueExW(key, L"Blob", nullptr, nullptr, nullptr, &size);
                RegCloseKey(key);
                if (rc == ERROR_SUCCESS)
                    break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 17 * round));
        ::kill(child, SIGKILL);
        // Reaping the child before the hive is read makes sure that no writer is still at work.
        int status = 0;
        ::waitpid(child, &status, 0);
        // Rules out a child that left by itself because it could not create the key.
        ASSERT_TRUE(WIFSIGNALED(status));

        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kill", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        DWORD type = 0;
        LONG rc = 0;
        const std::vector<BYTE> blob = Query(key, L"Blob", &type, &rc);
        ASSERT_EQ(rc, ERROR_SUCCESS);
        ASSERT_EQ(blob.size(), kBlob);
        DWORD counter = 0;
        std::memcpy(&counter, blob.data(), sizeof(counter));
        EXPECT_GE(counter, 1u);
        // Starts behind the counter, whose four bytes do not follow the filling.
        for (std::size_t i = sizeof(counter); i < blob.size(); ++i)
            ASSERT_EQ(blob[i], static_cast<BYTE>(counter & 0xFF)) << "at " << i;
        // The lock died with the writer: the next change goes through.
        EXPECT_EQ(SetDword(key, L"after", static_cast<DWORD>(round)), ERROR_SUCCESS);
        RegCloseKey(key);
    }
}

TEST_F(Registry, ConcurrentWritersLoseNoChange)
{
    constexpr int kValues = 40;
    // Made before the fork, so both children open a key that exists and only their value changes
    // compete.
    RegCloseKey(Create(HKEY_CURRENT_USER, L"Shared"));
    pid_t children[2];
    for (int c = 0; c < 2; ++c)
    {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0)
        {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Shared", 0, KEY_WRITE, &key) != ERROR_SUCCESS)
                ::_exit(1);
            for (int i = 0; i < kValues; ++i)
            {
                // The names A0 to A39 and B0 to B39 never clash, so a missing value can only be a
                // lost change.
                const std::wstring name = (c == 0 ? L"A" : L"B") + std::to_wstring(i);
                if (SetDword(key, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    ::_exit(2);
            }
            ::_exit(0);
        }
    }
    // Both writers must have ended before the values are counted. The exit status tells a failed
    // open (1) from a failed write (2).
    for (const pid_t child : children)
    {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    wchar_t name[16];
    for (DWORD chars = 16; RegEnumValueW(key, count, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         chars = 16)
        ++count;
    // A writer that rewrote the hive from a copy read before the other's change would drop that
    // change, and the count would fall below 80.
    EXPECT_EQ(count, 2u * kValues);
    RegCloseKey(key);
}
} // namespace
