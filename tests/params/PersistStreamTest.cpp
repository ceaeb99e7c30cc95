// The stream form of the parameter set: the bytes a fresh set saves, the bound of GetSizeMax, round trips of
// changed values, and loads of foreign, damaged and unusual streams, which change nothing or skip what the
// parameters cannot take.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ParamTestSupport.h"
#include "support/ByteStream.h"
#include "support/TestStreams.h"

namespace
{
using namespace kolbrin_test;

// Hex bytes with '#' comments.
std::vector<BYTE> ReadHexFile(const std::string& path)
{
    std::ifstream in(path);
    // A missing file is reported but does not stop the function, because ASSERT cannot be used
    // where a value is returned. The caller then gets an empty vector and stops at its own size
    // check.
    EXPECT_TRUE(in.good()) << path;
    std::vector<BYTE> bytes;
    for (std::string line; std::getline(in, line);)
    {
        // Without a '#' find gives npos and substr keeps the whole line. "0A 1B # note" yields the
        // two bytes 0x0A and 0x1B, and a line that is all comment yields none.
        std::istringstream words(line.substr(0, line.find('#')));
        for (std::string word; words >> word;)
            bytes.push_back(static_cast<BYTE>(std::stoul(word, nullptr, 16)));
    }
    return bytes;
}

std::vector<BYTE> SaveBytes(IModuleConfig* config)
{
    ByteStream stream;
    EXPECT_EQ(config->Save(&stream, TRUE), S_OK);
    return stream.data;
}

HRESULT LoadBytes(IModuleConfig* config, const std::vector<BYTE>& bytes, bool bSized = true)
{
    // With bSized false the stream does not tell its length, so Load has to notice the end of the
    // data from the reads themselves.
    ByteStream stream(bytes, bSized);
    return config->Load(&stream);
}

void SetParam(IModuleConfig* config, const GUID& guid, const std::function<void(Var&)>& set)
{
    Var v;
    set(v);
    // SetValue only makes the value pending; it reaches the bound record with CommitChanges. A
    // failed ASSERT returns from this helper alone, and the caller carries on.
    ASSERT_TRUE(SUCCEEDED(config->SetValue(&guid, &v.v)));
}

// Every writable parameter away from its default, a character beyond the BMP in "Index to load", two visible
// flags cleared.
void ChangeEverything(IModuleConfig* config)
{
    using namespace DMX;
    // These six switches are off by default and the next two are on, so each is turned the other
    // way. With the nine values below that makes 17 parameters.
    for (const GUID& g :
         {KOLBRIN_SUBPICTURE_SUPPORT, KOLBRIN_DISABLE_NAVIGATION_SCAN, KOLBRIN_DISABLE_NAVIGATION,
          KOLBRIN_ALWAYS_PTS_NAVIGATION, KOLBRIN_DISABLE_NAVIGATION_INIT_SCAN, KOLBRIN_NO_DISCONTINUITY_ON_DATA_DROP})
        SetParam(config, g, [](Var& v) { SetBool(v, 1); });
    for (const GUID& g : {KOLBRIN_ENABLE_SYNCHRONISE, KOLBRIN_FAST_AVC_NAVIGATE})
        SetParam(config, g, [](Var& v) { SetBool(v, 0); });
    SetParam(config, KOLBRIN_INIT_MODE, [](Var& v) { SetI4(v, 1); });
    SetParam(config, KOLBRIN_INIT_DATA_LENGTH, [](Var& v) { SetUI4(v, 123456); });
    // Above 2^32, so a path that keeps just 32 bits of the value loses part of it.
    SetParam(config, KOLBRIN_EXTERNAL_DURATION, [](Var& v) { SetI8(v, 36000000000LL); });
    // A negative time fills the eight bytes with 0xFF and shows whether the sign survives.
    SetParam(config, KOLBRIN_PTS_JUMP_THRESHOLD, [](Var& v) { SetI8(v, -1); });
    SetParam(config, KOLBRIN_INDEXING_MODE, [](Var& v) { SetI4(v, 3); });
    SetParam(config, KOLBRIN_INDEX_TO_LOAD, [](Var& v) { SetText(v, L"/data/\U0001F600 \u00e9t\u00e9.inx"); });
    SetParam(config, KOLBRIN_INDEX_TO_SAVE, [](Var& v) { SetText(v, L"out.inx"); });
    SetParam(config, KOLBRIN_INDEX_STATUS, [](Var& v) { SetUI4(v, 0x400); });
    SetParam(config, KOLBRIN_MEDIA_TIME_MODE, [](Var& v) { SetI4(v, 1); });
    // Each entry of the stream carries a visible flag. Two cleared flags among set ones show that
    // the flags travel with their own parameters.
    for (const GUID& g : {KOLBRIN_INIT_MODE, KOLBRIN_SUBPICTURE_SUPPORT})
    {
        IParamConfig* param = nullptr;
        ASSERT_EQ(config->GetParameter(&g, &param), S_OK);
        param->SetVisible(FALSE);
        param->Release();
    }
    // Without the commit the bound record would still hold its defaults, and the tests that
    // compare it with a loaded one would compare the wrong values.
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
}

BOOL VisibleOf(IModuleConfig* config, const GUID& guid)
{
    IParamConfig* param = nullptr;
    EXPECT_EQ(config->GetParameter(&guid, &param), S_OK);
    // The -1 is neither flag value, so a GetVisible that writes nothing cannot pass for a visible
    // or a hidden parameter.
    BOOL visible = -1;
    param->GetVisible(&visible);
    param->Release();
    return visible;
}

// A stream written by hand: header, count, entries.
class StreamBuilder
{
public:
    // Writes 24 bytes: a GUID of 16 that marks the format, the version at offset 16 and the entry
    // count at offset 20. The count is the caller's word and is not checked against the entries
    // added, which lets tests write streams that lie about it.
    StreamBuilder& Header(std::uint32_t version, std::uint32_t count)
    {
        Guid({0x4303A293, 0xA3D4, 0x4007, {0xBD, 0x8C, 0xDD, 0x0E, 0x09, 0x0E, 0x97, 0x1B}});
        return U32(version).U32(count);
    }
    StreamBuilder& Guid(const GUID& g)
    {
        // The first three fields are numbers and go low byte first, while Data4 is a byte array
        // and is copied as it stands. Together they take 4 + 2 + 2 + 8 = 16 bytes.
        U32(g.Data1).U16(g.Data2).U16(g.Data3);
        bytes.insert(bytes.end(), g.Data4, g.Data4 + 8);
        return *this;
    }
    StreamBuilder& U16(std::uint32_t v) { return Le(v, 2); }
    StreamBuilder& U32(std::uint32_t v) { return Le(v, 4); }
    StreamBuilder& U64(std::uint64_t v) { return Le(v, 8); }
    StreamBuilder& Raw(std::initializer_list<BYTE> raw)
    {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    // GUID, VARTYPE, payload, visible flag.
    StreamBuilder& Entry(const GUID& g, VARTYPE vt, std::initializer_list<BYTE> payload, std::uint32_t visible = 1)
    {
        // Around its payload an entry takes 16 + 2 + 4 = 22 bytes. A switch with a 2-byte payload
        // is thus 24 bytes long, a 32-bit value 26 and a 64-bit value 30. For texts the caller
        // puts the length into the payload.
        return Guid(g).U16(vt).Raw(payload).U32(visible);
    }

    std::vector<BYTE> bytes;

private:
    StreamBuilder& Le(std::uint64_t v, int n)
    {
        // Low byte first whatever the machine's own byte order: 0x2008 written with n = 2 becomes
        // 0x08, 0x20. Bits above the n bytes are dropped.
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
        return *this;
    }
};

// A GUID that no parameter has, for entries the set must be able to step over.
const GUID kUnknown = {0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(PersistStream, AFreshSetSavesTheBytesOfTheTable)
{
    HostRef host;
    const std::vector<BYTE> expected = ReadHexFile(SourceDir() + "/tests/data/params/fresh-save.hex");
    // The header takes 24 bytes, followed by 8 switches of 24, 5 32-bit values of 26, 2 times of
    // 30 and 2 empty texts of 28: 24 + 192 + 130 + 60 + 56 = 462. An empty text still carries a
    // length of 2 and its zero unit. The three read-only parameters have no entry.
    ASSERT_EQ(expected.size(), 462u);
    EXPECT_EQ(SaveBytes(host.Config()), expected);
    ULARGE_INTEGER size{};
    ASSERT_EQ(host.Config()->GetSizeMax(&size), S_OK);
    // GetSizeMax gives an upper bound, not the exact size, so it may exceed the 462 bytes written.
    EXPECT_EQ(size.QuadPart, 780u);
    // Saved at the stream's position.
    ByteStream stream({0xAA, 0xBB});
    // The two bytes already in the stream stand for data of the caller. Saving has to start behind
    // them, and the result must not depend on the flag that clears the dirty state.
    stream.position = 2;
    ASSERT_EQ(host.Config()->Save(&stream, FALSE), S_OK);
    EXPECT_EQ(std::vector<BYTE>(stream.data.begin() + 2, stream.data.end()), expected);
}

TEST(PersistStream, ChangedValuesSurviveSaveLoadSave)
{
    HostRef source;
    ChangeEverything(source.Config());
    const std::vector<BYTE> saved = SaveBytes(source.Config());
    ULARGE_INTEGER size{};
    ASSERT_EQ(source.Config()->GetSizeMax(&size), S_OK);
    // The bound has to hold for texts that are no longer empty too, since callers may allocate by
    // it before saving.
    EXPECT_GE(size.QuadPart, saved.size());

    for (const bool sized : {true, false})
    {
        SCOPED_TRACE(sized ? "sized stream" : "stream without a size");
        HostRef target;
        // The sink is destroyed before the target because it is declared later, hence its removal
        // at the end of the pass: the target must not keep a pointer to it.
        RecordingSink sink;
        target.Config()->AddNotifySink(&sink);
        ASSERT_EQ(LoadBytes(target.Config(), saved, sized), S_OK);
        // The load commits: the values are effective and the sinks hear of it.
        EXPECT_EQ(target->applied, 1);
        // One call for the whole load, although the stream holds 17 entries.
        EXPECT_EQ(sink.calls.size(), 1u);
        // Equal bytes cover what the record does not hold, such as the visible flags.
        EXPECT_EQ(SaveBytes(target.Config()), saved);
        ExpectSameRecord(target->Settings(), source->Settings());
        // Two records left at their defaults would compare equal as well. This and the next two
        // checks pin down values that can only have come from the stream.
        EXPECT_EQ(target->Settings().m_dwInitMode, 1u);
        EXPECT_EQ(VisibleOf(target.Config(), DMX::KOLBRIN_INIT_MODE), 0);
        EXPECT_EQ(target->Settings().GetIndexToLoad(), L"/data/\U0001F600 \u00e9t\u00e9.inx");
        target.Config()->RemoveNotifySink(&sink);
    }
}

TEST(PersistStream, TextsAreUtf16AtTheStreamBoundary)
{
    HostRef host;
    SetParam(host.Config(), DMX::KOLBRIN_INDEX_TO_LOAD, [](Var& v) { SetText(v, L"\U0001F600"); });
    host.Config()->CommitChanges(nullptr);
    const std::vector<BYTE> saved = SaveBytes(host.Config());
    // An empty text is stored as its zero unit alone. One character beyond the BMP adds two units
    // of 2 bytes, hence 4 more than a fresh set.
    ASSERT_EQ(saved.size(), 462u + 4);
    // The VARTYPE of "Index to load": after the header, six switches, three 32-bit values, two times and its GUID.
    const std::size_t at = 24 + 24 * 6 + 26 * 3 + 30 * 2 + 16;
    const std::vector<BYTE> entry(saved.begin() + static_cast<long>(at), saved.begin() + static_cast<long>(at) + 12);
    // VT_BSTR is 8, then comes the length of 6 bytes including the zero unit. U+1F600 becomes the
    // pair D83D DE00, each unit low byte first, and the zero unit closes the text.
    EXPECT_EQ(entry, (std::vector<BYTE>{0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00}));
    // Two UTF-16 units in the size bound too.
    ULARGE_INTEGER size{};
    host.Config()->GetSizeMax(&size);
    EXPECT_EQ(size.QuadPart, 780u + 4);
}

TEST(PersistStream, ForeignHeadersAndOtherVersionsChangeNothing)
{
    HostRef source;
    ChangeEverything(source.Config());
    std::vector<BYTE> foreign = SaveBytes(source.Config());
    // Flips one bit in the last byte of the GUID's first field, 0x43 to 0x42. The rest of the
    // stream stays valid, so the refusal can come from nothing but the header.
    foreign[3] ^= 0x01;
    std::vector<BYTE> version2 = SaveBytes(source.Config());
    // Offset 16 is the low byte of the version, right behind the GUID: version 1 becomes 2.
    version2[16] = 2;
    for (const auto& bytes : {foreign, version2})
    {
        HostRef target;
        EXPECT_EQ(LoadBytes(target.Config(), bytes), E_FAIL);
        EXPECT_EQ(target->Version(), 1u);
        // A refused header must not lead to a commit either, not even one without changes.
        EXPECT_EQ(target->applied, 0);
        ExpectSameRecord(target->Settings(), DMX::DemuxerSettings{});
    }
    HostRef target;
    EXPECT_EQ(target.Config()->Load(nullptr), E_POINTER);
    EXPECT_EQ(target.Config()->Save(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(target.Config()->GetSizeMax(nullptr), E_POINTER);
}

TEST(PersistStream, EntriesItCannotTakeAreSkippedAndTheRestLoaded)
{
    using namespace DMX;
    StreamBuilder b;
    // The count has to match the nine entries below. A smaller one would leave the last entries
    // unread, a larger one would run into the end of the stream.
    b.Header(1, 9);
    // The GUID is unknown, yet the type still tells how many bytes to step over: 4 of payload and
    // 4 of flag. Otherwise the next entry would be read from the wrong place.
    b.Entry(kUnknown, VT_I4, {9, 0, 0, 0});
    // This type has no payload, so the flag follows the type at once. The flag is 0 to show
    // further down that a skipped entry does not hide its parameter.
    b.Entry(KOLBRIN_SUBPICTURE_SUPPORT, VT_UNKNOWN, {}, 0);
    // By reference and records are written as text.
    b.Entry(KOLBRIN_INIT_DATA_LENGTH, VT_BYREF | VT_I4, {4, 0, 0, 0, '5', 0, 0, 0}, 0);
    b.Entry(KOLBRIN_DISABLE_NAVIGATION, VT_RECORD, {4, 0, 0, 0, '1', 0, 0, 0}, 0);
    // An array is its element count followed by the elements, here 2 and then two 32-bit numbers,
    // 12 bytes in all.
    b.Entry(KOLBRIN_PTS_JUMP_THRESHOLD, VT_ARRAY | VT_I4, {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    // Elements of a type the array form carries no bytes for: any count reads nothing.
    b.Entry(KOLBRIN_EXTERNAL_DURATION, VT_ARRAY | VT_BSTR, {0xFF, 0xFF, 0xFF, 0xFF});
    // A read-only parameter refuses the value.
    b.Entry(KOLBRIN_STREAM_TYPE, VT_I4, {3, 0, 0, 0});
    // A plain valid entry behind the skipped ones: it arrives correctly only if each of them was
    // stepped over by its exact length.
    b.Entry(KOLBRIN_INDEXING_MODE, VT_I4, {2, 0, 0, 0}, 1);
    // The length counts bytes including the zero unit: 2 for 'x' and 2 for the end.
    b.Entry(KOLBRIN_INDEX_TO_SAVE, VT_BSTR, {4, 0, 0, 0, 'x', 0, 0, 0});
    HostRef host;
    ASSERT_EQ(LoadBytes(host.Config(), b.bytes), S_OK);
    // Defaults plus the two accepted values, so a value taken from one of the skipped entries
    // shows up as a difference.
    DMX::DemuxerSettings expected;
    expected.m_dwIndexingMode = 2;
    expected.SetIndexToSave(L"x");
    ExpectSameRecord(host->Settings(), expected);
    // Skipped entries keep their visible flags too.
    EXPECT_EQ(VisibleOf(host.Config(), KOLBRIN_SUBPICTURE_SUPPORT), 1);
    EXPECT_EQ(VisibleOf(host.Config(), KOLBRIN_INDEXING_MODE), 1);
}

TEST(PersistStream, ValuesOfOtherTypesAreConvertedOrRefusedOneByOne)
{
    using namespace DMX;
    StreamBuilder b;
    b.Header(1, 4);
    // Eight bytes for a 32-bit parameter. Read low byte first they give 0x10000, which fits and is
    // converted.
    b.Entry(KOLBRIN_INIT_DATA_LENGTH, VT_I8, {0, 0, 1, 0, 0, 0, 0, 0});
    b.Entry(KOLBRIN_FAST_AVC_NAVIGATE, VT_I2, {0, 0});
    // The type suits the parameter, but 5 is not among its valid values, so it is refused on its
    // value alone.
    b.Entry(KOLBRIN_INIT_MODE, VT_UI4, {5, 0, 0, 0});
    // A length of 0 has not even a zero unit and means a null text. An empty text would have
    // length 2.
    b.Entry(KOLBRIN_INDEX_TO_LOAD, VT_BSTR, {0, 0, 0, 0}, 0);
    HostRef host;
    ASSERT_EQ(LoadBytes(host.Config(), b.bytes), S_OK);
    EXPECT_EQ(host->Settings().m_dwInitDataLength, 0x10000u);
    EXPECT_EQ(host->Settings().m_bFastAVCNavigate, 0);
    // Outside the list: refused, the rest loads.
    EXPECT_EQ(host->Settings().m_dwInitMode, 0u);
    // A null text changes no value; its visible flag is taken.
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"");
    EXPECT_EQ(VisibleOf(host.Config(), KOLBRIN_INDEX_TO_LOAD), 0);
}

TEST(PersistStream, DamagedStreamsAreRefusedWholeAndChangeNothing)
{
    HostRef source;
    ChangeEverything(source.Config());
    const std::vector<BYTE> saved = SaveBytes(source.Config());

    struct Case
    {
        std::string name;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    // Every proper prefix, from no bytes at all to one byte short, so the stream ends once inside
    // each field of the header and of the entries.
    for (std::size_t n = 0; n < saved.size(); ++n)
        cases.push_back(
            {"cut at " + std::to_string(n), std::vector<BYTE>(saved.begin(), saved.begin() + static_cast<long>(n))});
    // Each case starts with a good entry that sets the indexing mode to 2. A loader that applied
    // entries while reading would leave that value behind when it met the damage, and the record
    // comparison would show it. The count passed in includes this entry.
    const auto withEntry = [](std::uint32_t count, const std::function<void(StreamBuilder&)>& add)
    {
        StreamBuilder b;
        b.Header(1, count);
        b.Entry(DMX::KOLBRIN_INDEXING_MODE, VT_I4, {2, 0, 0, 0});
        add(b);
        return b.bytes;
    };
    // One entry where the count promises 0xFFFFFFFF: the count must not be used to reserve memory
    // before the bytes are known to be there.
    cases.push_back({"huge count", withEntry(0xFFFFFFFF, [](StreamBuilder&) {})});
    cases.push_back({"count beyond the bytes", withEntry(3, [](StreamBuilder& b) { b.Raw({0, 0, 0, 0}); })});
    // The length is even, so it passes the rule for odd lengths and has to be refused because only
    // 4 bytes follow.
    cases.push_back(
        {"huge text length", withEntry(2, [](StreamBuilder& b)
                                       { b.Guid(DMX::KOLBRIN_INDEX_TO_LOAD).U16(VT_BSTR).U32(0xFFFFFFFE).U32(0); })});
    cases.push_back(
        {"odd text length", withEntry(2,
                                      [](StreamBuilder& b) {
                                          // The three bytes are all present, so the odd length is
                                          // the one thing wrong here.
                                          b.Entry(DMX::KOLBRIN_INDEX_TO_LOAD, VT_BSTR, {3, 0, 0, 0, 'a', 0, 0});
                                      })});
    cases.push_back(
        {"text without its zero unit", withEntry(2,
                                                 [](StreamBuilder& b) {
                                                     // The length matches the bytes, but the last unit is
                                                     // 'a' instead of zero.
                                                     b.Entry(DMX::KOLBRIN_INDEX_TO_LOAD, VT_BSTR, {2, 0, 0, 0, 'a', 0});
                                                 })});
    cases.push_back({"odd length of another type", withEntry(2,
                                                             [](StreamBuilder& b) {
                                                                 // A record is stored as text, so the rule on even
                                                                 // lengths holds for it too, even though the GUID is
                                                                 // unknown and the value would be skipped anyway.
                                                                 b.Entry(kUnknown, VT_RECORD, {1, 0, 0, 0, 0});
                                                             })});
    // 0x40000000 elements of 4 bytes make 2^32, which becomes 0 in 32-bit arithmetic. A size
    // computed that way would look as if it fitted.
    cases.push_back({"huge array", withEntry(2, [](StreamBuilder& b)
                                             { b.Guid(kUnknown).U16(VT_ARRAY | VT_I4).U32(0x40000000).U32(0); })});

    // With a size a loader can compare lengths beforehand; without one it learns of the end from a
    // short read. Both ways have to give the same answer.
    for (const bool sized : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name + (sized ? "" : ", stream without a size"));
            HostRef target;
            ByteStream stream(c.bytes, sized);
            EXPECT_EQ(target.Config()->Load(&stream), E_FAIL);
            EXPECT_EQ(target->applied, 0);
            ExpectSameRecord(target->Settings(), DMX::DemuxerSettings{});
            // The source had this flag cleared, so a 1 shows that no flag was taken from a stream
            // refused later on.
            EXPECT_EQ(VisibleOf(target.Config(), DMX::KOLBRIN_INIT_MODE), 1);
        }
}

TEST(PersistStream, ASaveThatCannotBeWrittenIsAnswered)
{
    HostRef host;
    ByteStream failing;
    failing.writeMode = ByteStream::WriteMode::Fail;
    EXPECT_EQ(host.Config()->Save(&failing, TRUE), STG_E_MEDIUMFULL);
    ByteStream shortened;
    shortened.writeMode = ByteStream::WriteMode::Short;
    // A write that falls short gets the same answer as one that fails, so the caller does not take
    // a partial stream for a saved one.
    EXPECT_EQ(host.Config()->Save(&shortened, TRUE), STG_E_MEDIUMFULL);
}
} // namespace
