// The parameter set in the registry: the direct form (one value per parameter), the stream form (one binary
// value "SaveToRegistry"), round trips through both, and the host program's settings key.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ParamTestSupport.h"
#include "params/ConfigHelper.h"
#include "support/ByteStream.h"
#include "support/ScopedEnv.h"
#include "support/TestFiles.h"
#include "support/TestStreams.h"

namespace
{
using namespace kolbrin_test;

// One registry value exactly as stored. The bytes are left uninterpreted so that tests can check
// type, size and terminator themselves.
struct RegValue
{
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
};

// Returns the values in the order the registry lists them. A key that does not exist and a key
// without values both give an empty list; KeyExists tells them apart.
std::vector<RegValue> ValuesOf(const std::wstring& keyPath)
{
    std::vector<RegValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    for (DWORD i = 0;; ++i)
    {
        wchar_t name[512];
        // Both sizes go in as capacity and come back as the length used, so they are set afresh in
        // each pass. Otherwise a short value would shrink the room for the next one.
        DWORD nameSize = 512;
        BYTE data[4096];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        // The regular end is the index past the last value, but a value that does not fit the
        // buffers ends the list as well. Tests that store more than 4096 bytes in one value need a
        // larger buffer here.
        if (RegEnumValueW(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        // The returned name length leaves out the terminator, while the data length counts each
        // stored byte, including the zero of a text.
        values.push_back({std::wstring(name, nameSize), type, std::vector<BYTE>(data, data + dataSize)});
    }
    RegCloseKey(key);
    return values;
}

void SetRegValue(const std::wstring& keyPath, const std::wstring& name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    // Creates the key if it is missing and opens it otherwise, so tests can write values without
    // preparing the path.
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void SetRegText(const std::wstring& keyPath, const std::wstring& name, const std::wstring& text, bool terminated)
{
    // The size is in bytes and decides whether the zero is stored: "abc.inx" takes 7 units without
    // it and 8 with it. Both variants occur in registries, as nothing forces a writer to store the
    // zero.
    SetRegValue(keyPath, name, REG_SZ, text.c_str(),
                static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
}

bool KeyExists(const std::wstring& keyPath)
{
    HKEY key = nullptr;
    // Opens without creating, so that asking does not bring the key into being.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A BSTR for the interface's key argument.
struct Key
{
    explicit Key(const std::wstring& path) : b(SysAllocStringLen(path.data(), static_cast<UINT>(path.size()))) {}
    // A copy would free the same BSTR a second time in its destructor.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { SysFreeString(b); }
    BSTR b;
};

void SetParam(IModuleConfig* config, const GUID& guid, const std::function<void(Var&)>& set)
{
    Var v;
    set(v);
    // Success codes other than S_OK are accepted too. The value is only pending until someone
    // commits.
    ASSERT_TRUE(SUCCEEDED(config->SetValue(&guid, &v.v)));
}

void ChangeSome(IModuleConfig* config)
{
    SetParam(config, DMX::KOLBRIN_SUBPICTURE_SUPPORT, [](Var& v) { SetBool(v, VARIANT_TRUE); });
    SetParam(config, DMX::KOLBRIN_FAST_AVC_NAVIGATE, [](Var& v) { SetBool(v, 0); });
    SetParam(config, DMX::KOLBRIN_INIT_MODE, [](Var& v) { SetI4(v, 1); });
    // The largest 32-bit number; a detour through a signed type would show up as a changed value.
    SetParam(config, DMX::KOLBRIN_INIT_DATA_LENGTH, [](Var& v) { SetUI4(v, 0xFFFFFFFF); });
    SetParam(config, DMX::KOLBRIN_EXTERNAL_DURATION, [](Var& v) { SetI8(v, 50000000); });
    // Negative and 64 bits wide, so it needs the sign and the upper half to come back.
    SetParam(config, DMX::KOLBRIN_PTS_JUMP_THRESHOLD, [](Var& v) { SetI8(v, -25000000); });
    SetParam(config, DMX::KOLBRIN_INDEXING_MODE, [](Var& v) { SetI4(v, 2); });
    // Backslashes separate keys in a key path but are plain characters in a value's data. The
    // character beyond the BMP tests the conversion of text.
    SetParam(config, DMX::KOLBRIN_INDEX_TO_LOAD, [](Var& v) { SetText(v, L"C:\\movies\\\U0001F600.inx"); });
    // A negative enumeration value, which travels through a DWORD as 0xFFFFFFFE and has to come
    // back as -2.
    SetParam(config, DMX::KOLBRIN_MEDIA_TIME_MODE, [](Var& v) { SetI4(v, -2); });
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
}

std::vector<BYTE> SaveBytes(IModuleConfig* config)
{
    // The same bytes the stream form is expected to store in its value, which lets the tests
    // compare the two.
    ByteStream stream;
    EXPECT_EQ(config->Save(&stream, TRUE), S_OK);
    return stream.data;
}

class RegistryForm : public ::testing::Test
{
protected:
    // Has to stay in front of m_Registry: members are initialised in the order of declaration, and
    // the variable below takes its value from this directory. On the way out the variable goes
    // first and the directory after it.
    TempDir m_Dir{"params-registry"};
    ScopedEnv m_Registry{"KOLBRIN_REGISTRY", m_Dir.Path().string()};
    const std::wstring m_Key = L"Software\\Kolbrin tests\\Params";
};

TEST_F(RegistryForm, DirectFormWritesOneValuePerWritableParameter)
{
    HostRef host;
    Key key(m_Key);
    ASSERT_EQ(host.Config()->SaveToRegistry(HKEY_CURRENT_USER, key.b, TRUE), S_OK);
    const std::vector<RegValue> values = ValuesOf(m_Key);
    // Twenty parameters less the three read-only ones.
    ASSERT_EQ(values.size(), 17u);
    int dwords = 0;
    int qwords = 0;
    int texts = 0;
    // Moves on with the writable rows alone, so skipped rows do not shift the comparison between
    // table and registry.
    std::size_t next = 0;
    for (const ParamRow& row : ParameterTable())
    {
        if (row.readOnly)
            continue;
        SCOPED_TRACE(kolbrin::WideToUtf8(row.name));
        // In list order, named by the display name.
        const RegValue& value = values.at(next++);
        EXPECT_EQ(value.name, row.name);
        switch (value.type)
        {
        case REG_DWORD:
        {
            ++dwords;
            ASSERT_EQ(value.data.size(), 4u);
            DWORD number = 0;
            std::memcpy(&number, value.data.data(), 4);
            // The default goes through the same narrowing to 32 bits as the stored number, so a
            // negative default would compare correctly.
            EXPECT_EQ(number, static_cast<DWORD>(row.defaultValue));
            break;
        }
        case REG_QWORD:
        {
            ++qwords;
            ASSERT_EQ(value.data.size(), 8u);
            long long number = 0;
            std::memcpy(&number, value.data.data(), 8);
            EXPECT_EQ(number, row.defaultValue);
            break;
        }
        case REG_SZ:
            ++texts;
            // An empty text is stored as its terminator alone, not as a value without data.
            EXPECT_EQ(value.data.size(), sizeof(wchar_t));
            break;
        default:
            ADD_FAILURE() << "type " << value.type;
        }
    }
    // The 8 switches and 5 other 32-bit values share REG_DWORD. With 2 times and 2 texts that
    // gives the 17 values.
    EXPECT_EQ(dwords, 13);
    EXPECT_EQ(qwords, 2);
    EXPECT_EQ(texts, 2);
}

TEST_F(RegistryForm, ValuesSurviveBothForms)
{
    HostRef source;
    ChangeSome(source.Config());
    for (const BOOL direct : {TRUE, FALSE})
    {
        SCOPED_TRACE(direct ? "direct form" : "stream form");
        // Each form gets a key of its own, so neither can pass by reading what the other has left.
        Key key(m_Key + (direct ? L"\\direct" : L"\\stream"));
        ASSERT_EQ(source.Config()->SaveToRegistry(HKEY_CURRENT_USER, key.b, direct), S_OK);
        HostRef target;
        ASSERT_EQ(target.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, direct), S_OK);
        // The direct form leaves the loaded values pending for the caller to commit; the stream form commits as
        // Load does.
        EXPECT_EQ(target->Settings().m_dwInitMode, direct ? 0u : 1u);
        // Pending in both cases: after the direct form the value waits for the commit, after the
        // stream form it already equals the effective one.
        EXPECT_EQ(Pending(target.Config(), DMX::KOLBRIN_INIT_MODE), 1);
        if (direct)
        {
            ASSERT_EQ(target.Config()->CommitChanges(nullptr), S_OK);
        }
        ExpectSameRecord(target->Settings(), source->Settings());
    }
}

TEST_F(RegistryForm, DirectFormReadsTextsUpTo259CharactersAndEndsThemAtTheData)
{
    struct Case
    {
        const char* name;
        std::wstring text;
        bool terminated;
        std::wstring loaded;
    };
    // With its terminator this text fills 260 units, the longest that is read. One character more
    // and the value is passed over.
    const std::wstring longest(259, L'x');
    const std::wstring tooLong(260, L'y');
    const Case cases[] = {
        {"259 characters", longest, true, longest},
        {"260 characters", tooLong, true, L"kept.inx"},
        {"no terminator", L"abc.inx", false, L"abc.inx"},
        {"empty", L"", true, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same value is written again for each case, so a case does not depend on the one
        // before.
        SetRegText(m_Key, L"Index to load", c.text, c.terminated);
        HostRef host;
        // Set but not committed before the load. If the registry text is read, it replaces this
        // pending value; if it is passed over, the commit brings out "kept.inx". That also tells
        // an empty text that was read from a text that was not.
        SetParam(host.Config(), DMX::KOLBRIN_INDEX_TO_LOAD, [](Var& v) { SetText(v, L"kept.inx"); });
        Key key(m_Key);
        ASSERT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, TRUE), S_OK);
        ASSERT_EQ(host.Config()->CommitChanges(nullptr), S_OK);
        EXPECT_EQ(host->Settings().GetIndexToLoad(), c.loaded);
    }
    // A text of another registry type is not read.
    const DWORD number = 7;
    // The parameter is a text, so a number is not converted but ignored, and the default stays.
    SetRegValue(m_Key, L"Index to save", REG_DWORD, &number, 4);
    HostRef host;
    Key key(m_Key);
    ASSERT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, TRUE), S_OK);
    host.Config()->CommitChanges(nullptr);
    EXPECT_EQ(host->Settings().GetIndexToSave(), L"");
}

TEST_F(RegistryForm, DirectFormCopiesNumbersOfAnyTypeWithinTheValuesWidth)
{
    // A nonzero number whose lowest two bytes are zero. A switch takes just those two, so it ends
    // up off although the number as a whole is not 0.
    const ULONGLONG quad = 0x0000000100000000ULL;
    SetRegValue(m_Key, L"Enable synchronise", REG_QWORD, &quad, 8); // low two bytes 0: false
    const BYTE one = 5;
    SetRegValue(m_Key, L"Init data length", REG_BINARY, &one, 1); // over the low byte of 0x400000
    const DWORD mode = 1;
    // The registry type does not matter for numbers: four binary bytes count as much as a DWORD.
    SetRegValue(m_Key, L"Indexing mode", REG_BINARY, &mode, 4);
    const DWORD bad = 9;
    SetRegValue(m_Key, L"Init mode", REG_DWORD, &bad, 4); // not a valid value: refused
    // The default 25000000 fits into the lower four bytes, so its upper half is 0 and the result
    // is exactly 0x11223344.
    const DWORD low = 0x11223344;
    SetRegValue(m_Key, L"PTS jump threshold", REG_DWORD, &low, 4); // over the low half of 25000000
    HostRef host;
    Key key(m_Key);
    // The refused "Init mode" does not turn the answer into a failure; the other values are still
    // taken.
    ASSERT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, TRUE), S_OK);
    ASSERT_EQ(host.Config()->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(host->Settings().m_bEnableSynchronise, 0);
    // The default 0x400000 with its lowest byte replaced by 5: bytes the registry value does not
    // cover keep what they had.
    EXPECT_EQ(host->Settings().m_dwInitDataLength, 0x400005u);
    EXPECT_EQ(host->Settings().m_dwIndexingMode, 1u);
    EXPECT_EQ(host->Settings().m_dwInitMode, 0u);
    EXPECT_EQ(host->Settings().m_rtPtsJumpThreshold, 0x11223344);
}

TEST_F(RegistryForm, MissingKeysAreCreatedAndKeysThatCannotBeAreAnswered)
{
    HostRef host;
    const std::wstring missing = m_Key + L"\\missing";
    Key key(missing);
    // Makes sure the key found after the load was created by it.
    ASSERT_FALSE(KeyExists(missing));
    EXPECT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, TRUE), S_OK);
    EXPECT_TRUE(KeyExists(missing));
    EXPECT_TRUE(ValuesOf(missing).empty());
    ExpectSameRecord(host->Settings(), DMX::DemuxerSettings{});

    // A key name beyond the registry's 255 characters.
    Key bad(m_Key + L"\\" + std::wstring(300, L'k'));
    // Both forms and both directions are tried, because each has to pass on the failure to open
    // its key. Which code they answer is left open.
    EXPECT_TRUE(FAILED(host.Config()->SaveToRegistry(HKEY_CURRENT_USER, bad.b, TRUE)));
    EXPECT_TRUE(FAILED(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, bad.b, TRUE)));
    EXPECT_TRUE(FAILED(host.Config()->SaveToRegistry(HKEY_CURRENT_USER, bad.b, FALSE)));
    EXPECT_TRUE(FAILED(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, bad.b, FALSE)));
}

TEST_F(RegistryForm, StreamFormLeavesOnlyTheStreamValue)
{
    const DWORD number = 3;
    // Four leftovers: a direct value of a parameter, another under its display name, one that
    // belongs to nobody, and the stream value's own name in capitals. Registry names ignore case,
    // so the last one is the value about to be written.
    SetRegText(m_Key, L"Index to load", L"old", true);
    SetRegValue(m_Key, L"Init mode", REG_DWORD, &number, 4);
    SetRegValue(m_Key, L"Something else", REG_BINARY, &number, 4);
    SetRegValue(m_Key, L"SAVETOREGISTRY", REG_BINARY, &number, 4);
    HostRef host;
    ChangeSome(host.Config());
    Key key(m_Key);
    ASSERT_EQ(host.Config()->SaveToRegistry(HKEY_CURRENT_USER, key.b, FALSE), S_OK);
    const std::vector<RegValue> values = ValuesOf(m_Key);
    // The stream form clears the key before or while it writes, so old direct values cannot linger
    // beside it. A key used for it must therefore hold nothing else worth keeping.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(values[0].data, SaveBytes(host.Config()));

    // Saved again on its own key: still one value.
    ASSERT_EQ(host.Config()->SaveToRegistry(HKEY_CURRENT_USER, key.b, FALSE), S_OK);
    EXPECT_EQ(ValuesOf(m_Key).size(), 1u);
}

TEST_F(RegistryForm, StreamFormReadsNothingPastTheLastEntry)
{
    HostRef source;
    ChangeSome(source.Config());
    std::vector<BYTE> longer = SaveBytes(source.Config());
    // Three bytes behind the last entry. The count in the header says where the entries end, so
    // these are neither read as an entry nor taken for damage.
    longer.insert(longer.end(), {1, 2, 3});
    SetRegValue(m_Key, L"SaveToRegistry", REG_BINARY, longer.data(), static_cast<DWORD>(longer.size()));
    HostRef target;
    Key key(m_Key);
    EXPECT_EQ(target.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, FALSE), S_OK);
    ExpectSameRecord(target->Settings(), source->Settings());
    // Saving again gives the stream without the extra bytes.
    EXPECT_EQ(SaveBytes(target.Config()), SaveBytes(source.Config()));
}

TEST_F(RegistryForm, StreamFormWithoutItsValue)
{
    HostRef host;
    Key key(m_Key + L"\\empty");
    // No value of that name exists under the key, which is told apart from a damaged one:
    // E_UNEXPECTED here, E_FAIL below.
    EXPECT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, FALSE), E_UNEXPECTED);
    SetRegText(m_Key + L"\\empty", L"SaveToRegistry", L"not binary", true);
    EXPECT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, FALSE), E_UNEXPECTED);
    // A damaged value is answered as Load answers it.
    const BYTE junk[30] = {1, 2, 3};
    // At 30 bytes the data is longer than the 24-byte header, so it is refused for what the header
    // says and not for being too short.
    SetRegValue(m_Key + L"\\empty", L"SaveToRegistry", REG_BINARY, junk, sizeof(junk));
    EXPECT_EQ(host.Config()->LoadFromRegistry(HKEY_CURRENT_USER, key.b, FALSE), E_FAIL);
}

TEST(HostSettingsKey, IsTheSettingsKeyAndTheExecutablesFileName)
{
    const std::wstring base = L"Software\\Norvane\\Norvane MPEG Demultiplexer (x64)";
    BSTR settings = DMX::GetSettingsRegistryKey();
    EXPECT_EQ(TextOf(settings), base);
    // SysStringLen reads the stored length without the terminator, so a BSTR allocated too long
    // would fail here even if its text looked right.
    EXPECT_EQ(SysStringLen(settings), 49u);
    SysFreeString(settings);

    // Longer than the classic limit of 260 characters, so a fixed path buffer would cut off the
    // file name.
    const std::wstring longPath = L"/" + std::wstring(290, L'd') + L"/player2";
    struct Case
    {
        const char* name;
        std::wstring path;
        std::wstring key;
    };
    // The name is what follows the last slash. A backslash in it would open another key level, so
    // it becomes an underscore. Without a name the result is empty instead of the bare settings
    // key, which belongs to no single program.
    const Case cases[] = {
        {"plain", L"/usr/bin/player", base + L"\\player"},
        {"backslash in the name", L"/opt/my\\player", base + L"\\my_player"},
        {"300-character path", longPath, base + L"\\player2"},
        {"no file name", L"/usr/bin/", L""},
        {"empty", L"", L""},
        {"no folder", L"player", base + L"\\player"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DMX::GetHostSettingsKey(c.path), c.key) << c.name;
}

// Started from a long path by the next test, the program prints the host key of its own executable and ends
// before any test runs.
[[maybe_unused]] const bool kPrintedHostKey = []
{
    // Runs while static objects are initialised, before main starts the tests. In a normal run the
    // variable is not set and nothing else happens.
    if (std::getenv("KOLBRIN_PRINT_HOST_KEY") == nullptr)
        return false;
    std::printf("HOST PATH %s\nHOST KEY %s\n", kolbrin::WideToUtf8(DMX::GetHostExecutablePath()).c_str(),
                kolbrin::WideToUtf8(DMX::GetHostSettingsKey(DMX::GetHostExecutablePath())).c_str());
    // _Exit does not flush the standard streams, so without this the lines could be lost when the
    // output goes to a pipe.
    std::fflush(stdout);
    std::_Exit(0);
}();

TEST(HostSettingsKey, FollowsAnExecutablePathOfAnyLength)
{
    namespace fs = std::filesystem;
    const fs::path self = kolbrin::WideToUtf8(DMX::GetHostExecutablePath());
    ASSERT_TRUE(fs::exists(self));
    // A link to this program more than 260 characters deep, in the same file system.
    fs::path dir = fs::path(ScratchDir());
    // Each step adds a separator and 40 characters, which stays below the usual limit for a single
    // name while the whole path passes 300.
    while (dir.string().size() < 300)
        dir /= std::string(40, 'p');
    fs::create_directories(dir);
    const fs::path link = dir / self.filename();
    std::error_code error;
    // A hard link is a full name of the same file, whereas resolving a symbolic link would lead
    // back to the short path. It cannot cross file systems, hence the skip below.
    fs::create_hard_link(self, link, error);
    if (error)
        GTEST_SKIP() << "no hard link here: " << error.message();
    // The variable is set for this one command, so the child prints its key and ends while the
    // running tests are unaffected. The quotes keep a path with spaces in one piece.
    const std::string out = RunCommand("KOLBRIN_PRINT_HOST_KEY=1 '" + link.string() +
                                       "' 2>&1");
    // The line break is part of the search, so a path with anything left off or added at the end
    // does not match.
    EXPECT_NE(out.find("HOST PATH " + link.string() + "\n"), std::string::npos) << out;
    EXPECT_NE(
        out.find("HOST KEY Software\\Norvane\\Norvane MPEG Demultiplexer (x64)\\" + self.filename().string() + "\n"),
        std::string::npos)
        << out;
    // Reached even when the checks above fail, since EXPECT does not leave the test.
    fs::remove(link);
}

TEST_F(RegistryForm, HostSettingsAreSavedUnderTheHostsKey)
{
    HostRef host;
    ChangeSome(host.Config());
    DMX::SaveHostSettings(host.Config());
    // Called after the real save, so the values read back below also show that a null set disturbs
    // nothing.
    DMX::SaveHostSettings(nullptr);
    const std::wstring key = DMX::GetHostSettingsKey(DMX::GetHostExecutablePath());
    // An empty path would open HKEY_CURRENT_USER itself, and the checks below would look at the
    // wrong key.
    ASSERT_FALSE(key.empty());
    const std::vector<RegValue> values = ValuesOf(key);
    // The number of writable parameters: the host's settings are kept in the direct form, which is
    // why the load below asks for it and has to commit afterwards.
    EXPECT_EQ(values.size(), 17u);
    HostRef target;
    Key bkey(key);
    ASSERT_EQ(target.Config()->LoadFromRegistry(HKEY_CURRENT_USER, bkey.b, TRUE), S_OK);
    target.Config()->CommitChanges(nullptr);
    ExpectSameRecord(target->Settings(), host->Settings());
}
} // namespace
