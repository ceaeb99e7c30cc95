// Writing parameters: pending values and their commit, discard and reset; conversions and refusals; the
// filter's locked writes; the sinks; parameters that outlive their container; the Settings page's reads and
// writes.
#include <string>

#include <gtest/gtest.h>

#include "ParamTestSupport.h"
#include "params/ConfigHelper.h"
#include "support/TestLog.h"

namespace
{
using namespace kolbrin_test;

// One parameter of each kind, a value other than its default and the field it is bound to.
struct EditCase
{
    const char* name;
    GUID guid;
    // Stores the value in the parameter's own VARIANT type, so that SetValue answers S_OK and not
    // the S_FALSE of a conversion.
    std::function<void(Var&)> set;
    // The number expected in the field after a commit.
    long long value;
    // Reads the record directly, past the container, so a test can tell a pending value from one
    // that has reached the filter's settings.
    std::function<long long(DMX::DemuxerSettings&)> field;
};

std::vector<EditCase> EditCases()
{
    // Each value differs from its default, such as 65536 against 0x400000 or -7 against 25000000;
    // otherwise a write that did nothing would pass. The cast to LONG in the last case restores
    // the sign: an unsigned 0xFFFFFFFF would widen to 4294967295 and never equal -1.
    return {
        {"switch", DMX::KOLBRIN_SUBPICTURE_SUPPORT, [](Var& v) { SetBool(v, 1); }, 1,
         [](DMX::DemuxerSettings& s) { return s.m_bSubpictureSupport; }},
        {"enumeration", DMX::KOLBRIN_INIT_MODE, [](Var& v) { SetI4(v, 1); }, 1,
         [](DMX::DemuxerSettings& s) { return s.m_dwInitMode; }},
        {"number", DMX::KOLBRIN_INIT_DATA_LENGTH, [](Var& v) { SetUI4(v, 65536); }, 65536,
         [](DMX::DemuxerSettings& s) { return s.m_dwInitDataLength; }},
        {"time", DMX::KOLBRIN_PTS_JUMP_THRESHOLD, [](Var& v) { SetI8(v, -7); }, -7,
         [](DMX::DemuxerSettings& s) { return s.m_rtPtsJumpThreshold; }},
        {"enumeration without a list", DMX::KOLBRIN_MEDIA_TIME_MODE, [](Var& v) { SetI4(v, -1); }, -1,
         [](DMX::DemuxerSettings& s) { return static_cast<LONG>(s.m_dwMediaTimeMode); }},
    };
}

// Takes each kind through the same sequence on a fresh host: write, commit, write again, discard,
// commit, reset. The steps build on each other, since the discard must return to the committed
// value and not to the default.
TEST(ParameterEdit, PendingCommitDiscardAndResetOfEachKind)
{
    for (const EditCase& c : EditCases())
    {
        SCOPED_TRACE(c.name);
        HostRef host;
        IModuleConfig* config = host.Config();
        RecordingSink sink;
        // Registered before the first write, so the count of calls below also shows that SetValue
        // by itself notifies nobody.
        config->AddNotifySink(&sink);
        // Taken from the record before any write; the checks after the write and after the reset
        // compare with it.
        const long long initial = c.field(host->Settings());

        Var v;
        c.set(v);
        ASSERT_EQ(config->SetValue(&c.guid, &v.v), S_OK);
        // After SetValue the new value shows only through the parameter's pending read. The field
        // and the container's GetValue keep the old one until the commit.
        EXPECT_EQ(Pending(config, c.guid), NumberOf(v.v));
        EXPECT_EQ(c.field(host->Settings()), initial);
        EXPECT_EQ(Effective(config, c.guid), initial);

        ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
        EXPECT_EQ(c.field(host->Settings()), c.value);
        EXPECT_EQ(Effective(config, c.guid), NumberOf(v.v));
        ASSERT_EQ(sink.calls.size(), 1u);
        // The read-only parameters are named too, although nothing wrote to them.
        EXPECT_EQ(sink.calls[0], InListOrder({c.guid}));
        // The host counts the runs of its apply hook: one commit, one run.
        EXPECT_EQ(host->applied, 1);

        // A second write is dropped again; the discard names the parameter, the next commit only the read-only ones.
        Var other;
        // 0 differs from the value of every case, so there is a change to discard. It is always a
        // VT_I4, which some kinds have to convert and answer with S_FALSE; hence SUCCEEDED below
        // and not a comparison with S_OK.
        SetI4(other, 0);
        ASSERT_TRUE(SUCCEEDED(config->SetValue(&c.guid, &other.v)));
        EXPECT_EQ(Pending(config, c.guid), 0);
        ASSERT_EQ(config->DiscardChanges(), S_OK);
        // Pending falls back to the effective value, for the time case to -7 and not to its
        // default 25000000.
        EXPECT_EQ(Pending(config, c.guid), NumberOf(v.v));
        EXPECT_EQ(c.field(host->Settings()), c.value);
        ASSERT_EQ(sink.calls.size(), 2u);
        // Unlike a commit, a discard does not add the read-only parameters to its list.
        EXPECT_EQ(sink.calls[1], std::vector<GUID>{c.guid});
        ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
        // The discarded parameter is missing here, so the discard has cleared its changed flag as
        // well.
        EXPECT_EQ(sink.calls.back(), ReadOnlyGuids());

        // A reset takes effect at once; the commit it runs names what it changed.
        ASSERT_EQ(config->ResetToDefaults(), S_OK);
        // No CommitChanges comes between the reset and this check, so the reset must have written
        // the field itself.
        EXPECT_EQ(c.field(host->Settings()), initial);
        EXPECT_EQ(Pending(config, c.guid), initial);
        // Searched for instead of compared whole, because the list holds other GUIDs too.
        EXPECT_NE(std::find(sink.calls.back().begin(), sink.calls.back().end(), c.guid), sink.calls.back().end());
        // The sink is declared after the host and so is destroyed first; it has to be unregistered
        // while it still exists.
        config->RemoveNotifySink(&sink);
    }
}

TEST(ParameterEdit, TextParameterPendingAndCommitted)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    Var v;
    SetText(v, L"movie.inx");
    ASSERT_EQ(config->SetValue(&DMX::KOLBRIN_INDEX_TO_LOAD, &v.v), S_OK);
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"");
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"movie.inx");
    EXPECT_EQ(EffectiveText(config, DMX::KOLBRIN_INDEX_TO_LOAD), L"movie.inx");

    // Only VT_BSTR; a null BSTR changes nothing.
    Var number;
    SetUI4(number, 5);
    // Numbers are not converted to text, whereas a number parameter does accept digits given as
    // text.
    EXPECT_EQ(config->SetValue(&DMX::KOLBRIN_INDEX_TO_LOAD, &number.v), E_FAIL);
    Var null;
    // Built by hand, because SetText allocates even for an empty text and would not give a null
    // BSTR.
    null.v.vt = VT_BSTR;
    null.v.bstrVal = nullptr;
    // Answered with S_OK although nothing is stored: the commit after it leaves "movie.inx" in
    // place.
    EXPECT_EQ(config->SetValue(&DMX::KOLBRIN_INDEX_TO_LOAD, &null.v), S_OK);
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"movie.inx");

    ASSERT_EQ(config->ResetToDefaults(), S_OK);
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"");
}

// Each row writes one value to a fresh host and commits. S_OK stands for a value taken in its own
// type and S_FALSE for one that was converted first, while a refusal must leave pending value,
// changed flag and field as they were.
TEST(ParameterEdit, ConversionsAndRefusals)
{
    struct Case
    {
        const char* name;
        GUID guid;
        std::function<void(Var&)> set;
        // Refusals differ by cause: E_INVALIDARG for a number outside the parameter's list,
        // DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW when the conversion itself fails.
        HRESULT expected;
        long long committed; // the field after a commit
    };
    // Makes a setter for a text. The inner lambda keeps only the pointer, which is enough for
    // string literals as they live as long as the program.
    const auto text = [](const wchar_t* t) { return [t](Var& v) { SetText(v, t); }; };
    // The refused rows give the default as the committed value, 0 or 0x400000. A switch takes any
    // nonzero number as true, so 5 is committed as 1. The indexing mode has the entries 0 to 3,
    // which makes 3 the last value accepted and 4 the first refused, while the media time mode has
    // no list and takes 77.
    const Case cases[] = {
        // VARIANT_TRUE is true, stored and read back as 1.
        {"switch VT_BOOL -1", DMX::KOLBRIN_SUBPICTURE_SUPPORT, [](Var& v) { SetBool(v, -1); }, S_OK, 1},
        {"switch VT_I4 5", DMX::KOLBRIN_SUBPICTURE_SUPPORT, [](Var& v) { SetI4(v, 5); }, S_FALSE, 1},
        {"switch text True", DMX::KOLBRIN_SUBPICTURE_SUPPORT, text(L"True"), S_FALSE, 1},
        {"indexing mode 4", DMX::KOLBRIN_INDEXING_MODE, [](Var& v) { SetI4(v, 4); }, E_INVALIDARG, 0},
        {"indexing mode -1", DMX::KOLBRIN_INDEXING_MODE, [](Var& v) { SetI4(v, -1); }, E_INVALIDARG, 0},
        {"indexing mode 3", DMX::KOLBRIN_INDEXING_MODE, [](Var& v) { SetI4(v, 3); }, S_OK, 3},
        {"indexing mode VT_UI4 2", DMX::KOLBRIN_INDEXING_MODE, [](Var& v) { SetUI4(v, 2); }, S_FALSE, 2},
        {"digits to a number", DMX::KOLBRIN_INIT_DATA_LENGTH, text(L"4096"), S_FALSE, 4096},
        {"letters to a number", DMX::KOLBRIN_INIT_DATA_LENGTH, text(L"abc"), DISP_E_TYPEMISMATCH, 0x400000},
        {"negative to a number", DMX::KOLBRIN_INIT_DATA_LENGTH, [](Var& v) { SetI4(v, -1); }, DISP_E_OVERFLOW,
         0x400000},
        {"number to a time", DMX::KOLBRIN_EXTERNAL_DURATION, [](Var& v) { SetUI4(v, 10); }, S_FALSE, 10},
        {"any media time mode", DMX::KOLBRIN_MEDIA_TIME_MODE, [](Var& v) { SetI4(v, 77); }, S_OK, 77},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HostRef host;
        IModuleConfig* config = host.Config();
        RecordingSink sink;
        config->AddNotifySink(&sink);
        // Compared with the pending value after a refusal.
        const long long before = Pending(config, c.guid);
        Var v;
        c.set(v);
        EXPECT_EQ(config->SetValue(&c.guid, &v.v), c.expected);
        if (FAILED(c.expected))
        {
            EXPECT_EQ(Pending(config, c.guid), before);
        }
        // Committed after refusals too, to show that a refused value neither reaches the field nor
        // gets its GUID into the notification.
        ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
        // A refused value leaves no changed flag behind.
        EXPECT_EQ(sink.calls.at(0), FAILED(c.expected) ? ReadOnlyGuids() : InListOrder({c.guid}));
        EXPECT_EQ(Effective(config, c.guid), c.committed);
        config->RemoveNotifySink(&sink);
    }
}

// Writes VARIANT_TRUE, which is -1, and expects 1 in the record, in the value read back and in the
// log.
TEST(ParameterEdit, TrueIsCommittedAndLoggedAsOne)
{
    // The lambda reports through its return value, 0 when everything matched and 1 otherwise,
    // which is checked below as iExitCode.
    const LogCapture log = CaptureLog(
        "TRACE=1",
        []
        {
            HostRef host;
            Var v;
            SetBool(v, VARIANT_TRUE);
            host.Config()->SetValue(&DMX::KOLBRIN_SUBPICTURE_SUPPORT, &v.v);
            host.Config()->CommitChanges(nullptr);
            Var back;
            host.Config()->GetValue(&DMX::KOLBRIN_SUBPICTURE_SUPPORT, &back.v);
            return host->Settings().m_bSubpictureSupport == 1 && back.v.vt == VT_BOOL && back.v.boolVal == 1 ? 0 : 1;
        });
    // A logger that is already set up cannot take the trace setting any more, so the log would
    // prove nothing and the test is skipped instead of failed.
    if (log.bLoggerTooEarly)
        GTEST_SKIP() << "the logger was set up before the test could configure it";
    EXPECT_EQ(log.iExitCode, 0);
    // Only the end of a line is compared, so whatever precedes it does not matter. The "SetValue
    // 1" and "done" lines end differently and are not counted here.
    EXPECT_EQ(LinesEndingWith(log.lines, "CTorvexFilter_eng::CommitChanges").size(), 1u);
    // Were the value logged as the client gave it, the line would end in -1.
    EXPECT_EQ(LinesEndingWith(log.lines, "CTorvexFilter_eng::CommitChanges SetValue 1").size(), 1u);
    EXPECT_EQ(LinesEndingWith(log.lines, "CTorvexFilter_eng::CommitChanges done").size(), 1u);
}

TEST(ParameterEdit, CommittedTextIsLoggedAsText)
{
    const LogCapture log = CaptureLog("TRACE=1",
                                      []
                                      {
                                          HostRef host;
                                          Var v;
                                          // The name holds a character outside ASCII, so the test
                                          // covers the encoding of the log and not just the text.
                                          SetText(v, L"f\u00fcr.inx");
                                          host.Config()->SetValue(&DMX::KOLBRIN_INDEX_TO_SAVE, &v.v);
                                          return host.Config()->CommitChanges(nullptr) == S_OK ? 0 : 1;
                                      });
    if (log.bLoggerTooEarly)
        GTEST_SKIP() << "the logger was set up before the test could configure it";
    EXPECT_EQ(log.iExitCode, 0);
    // The log is compared as UTF-8, where U+00FC takes the two bytes C3 BC. The r after them is no
    // hex digit, so the escape ends in the right place.
    EXPECT_EQ(LinesEndingWith(log.lines, "CTorvexFilter_eng::CommitChanges SetValue f\xc3\xbcr.inx").size(), 1u);
}

// Tries both ways a client can write, through the container and directly through the parameter,
// and then compares the whole record with a fresh one.
TEST(ParameterEdit, ReadOnlyParametersRefuseClientWrites)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    Var number;
    SetI8(number, 0);
    Var text;
    SetText(text, L"x.inx");
    for (const GUID& guid : ReadOnlyGuids())
    {
        // The file name gets a text, since a number would be refused for its type anyway and would
        // not show that access is what is denied.
        Var& v = guid == DMX::KOLBRIN_INDEX_DEFAULT_FILE_NAME ? text : number;
        EXPECT_EQ(config->SetValue(&guid, &v.v), E_ACCESSDENIED);
        IParamConfig* param = nullptr;
        ASSERT_EQ(config->GetParameter(&guid, &param), S_OK);
        // TRUE asks for an effective write, which must not be a way around the refusal.
        EXPECT_EQ(param->SetValue(&v.v, TRUE), E_ACCESSDENIED);
        param->Release();
    }
    ExpectSameRecord(host->Settings(), DMX::DemuxerSettings{});
}

TEST(ParameterEdit, UnknownGuidsAndNullArguments)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    const GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    Var v;
    SetI4(v, 1);
    // An unknown GUID is answered differently by the two calls: E_UNEXPECTED when writing,
    // E_INVALIDARG when reading.
    EXPECT_EQ(config->SetValue(&unknown, &v.v), E_UNEXPECTED);
    Var out;
    // Filled beforehand, so that VT_EMPTY below shows that the failed read cleared the output.
    SetI4(out, 9);
    EXPECT_EQ(config->GetValue(&unknown, &out.v), E_INVALIDARG);
    EXPECT_EQ(out.v.vt, VT_EMPTY);
    EXPECT_EQ(config->HasParameter(&unknown), S_FALSE);
    // A pointer that is not null and is never followed. It makes visible that a failed
    // GetParameter sets its output to null.
    IParamConfig* param = reinterpret_cast<IParamConfig*>(1);
    EXPECT_EQ(config->GetParameter(&unknown, &param), E_INVALIDARG);
    EXPECT_EQ(param, nullptr);
    param = reinterpret_cast<IParamConfig*>(1);
    EXPECT_EQ(config->GetParameter(nullptr, &param), E_INVALIDARG);
    EXPECT_EQ(param, nullptr);

    // Null pointers give E_POINTER from here on. The null GUID passed to GetParameter above is the
    // exception, answered like an unknown one with E_INVALIDARG.
    EXPECT_EQ(config->SetValue(nullptr, &v.v), E_POINTER);
    EXPECT_EQ(config->SetValue(&DMX::KOLBRIN_INIT_MODE, nullptr), E_POINTER);
    EXPECT_EQ(config->GetValue(nullptr, &out.v), E_POINTER);
    EXPECT_EQ(config->GetValue(&DMX::KOLBRIN_INIT_MODE, nullptr), E_POINTER);
    EXPECT_EQ(config->GetParameter(&DMX::KOLBRIN_INIT_MODE, nullptr), E_POINTER);
    EXPECT_EQ(config->HasParameter(nullptr), E_POINTER);
    EXPECT_EQ(config->GetClassID(nullptr), E_POINTER);

    // One numeric and one text parameter, so both kinds are held to the same answers.
    for (const GUID& guid : {DMX::KOLBRIN_INIT_MODE, DMX::KOLBRIN_INDEX_TO_LOAD})
    {
        ASSERT_EQ(config->GetParameter(&guid, &param), S_OK);
        EXPECT_EQ(param->SetValue(nullptr, FALSE), E_POINTER);
        EXPECT_EQ(param->GetValue(nullptr, TRUE), E_POINTER);
        EXPECT_EQ(param->GetDefaultValue(nullptr), E_POINTER);
        EXPECT_EQ(param->GetVisible(nullptr), E_POINTER);
        EXPECT_EQ(param->GetGUID(nullptr), E_POINTER);
        EXPECT_EQ(param->GetName(nullptr), E_POINTER);
        EXPECT_EQ(param->GetReadOnly(nullptr), E_POINTER);
        EXPECT_EQ(param->Reserved(), E_NOTIMPL);
        param->Release();
    }
}

// Follows the list of one enumeration in both directions, value to name and name to value, and
// then looks at a switch and at parameters without a list.
TEST(ParameterEdit, ValidValuesAndTheirNames)
{
    HostRef host;
    IParamConfig* param = nullptr;
    ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_INIT_MODE, &param), S_OK);

    // More slots than entries: the rest emptied, the count tells the entries written.
    VARIANT values[4];
    BSTR labels[4];
    for (int i = 0; i < 4; ++i)
    {
        // Types and pointers are preset to something other than empty, so the checks below can
        // tell a slot that was emptied from one left alone.
        values[i].vt = VT_I4;
        labels[i] = reinterpret_cast<BSTR>(1);
    }
    // On input the number of slots in the arrays, on output the number of entries written: 4 goes
    // in and 2 comes back.
    LONG count = 4;
    ASSERT_EQ(param->GetValidValues(&count, values, labels), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(TextOf(labels[1]), L"Simple");
    EXPECT_EQ(values[2].vt, VT_EMPTY);
    EXPECT_EQ(values[3].vt, VT_EMPTY);
    EXPECT_EQ(labels[2], nullptr);
    EXPECT_EQ(labels[3], nullptr);
    // The labels belong to the caller, who frees each one. The slots past the count are null and
    // need nothing.
    SysFreeString(labels[0]);
    SysFreeString(labels[1]);
    // Labels alone; a count below 1 fills nothing.
    count = 1;
    // The values array may be left out. With a single slot only the first entry is written.
    ASSERT_EQ(param->GetValidValues(&count, nullptr, labels), S_OK);
    EXPECT_EQ(TextOf(labels[0]), L"Normal");
    SysFreeString(labels[0]);
    count = 0;
    EXPECT_EQ(param->GetValidValues(&count, values, labels), S_OK);
    EXPECT_EQ(param->GetValidValues(nullptr, values, labels), E_POINTER);

    Var v;
    SetI4(v, 1);
    BSTR label = nullptr;
    ASSERT_EQ(param->GetValueName(&v.v, &label), S_OK);
    EXPECT_EQ(TextOf(label), L"Simple");
    SysFreeString(label);
    // The list ends at 1, so 2 has no name.
    SetI4(v, 2);
    EXPECT_EQ(param->GetValueName(&v.v, &label), E_UNEXPECTED);

    Var byName;
    BSTR simple = SysAllocString(L"Simple");
    ASSERT_EQ(param->GetValueByName(simple, &byName.v), S_OK);
    // The answer is a VT_UI4 although the parameter itself is a VT_I4, so a caller must not rely
    // on the two types being equal.
    EXPECT_EQ(byName.v.vt, VT_UI4);
    EXPECT_EQ(byName.v.ulVal, 1u);
    EXPECT_EQ(param->GetValueByName(simple, nullptr), E_POINTER);
    SysFreeString(simple);
    // Names are matched with their case: "Simple" is found, "simple" is not.
    BSTR lower = SysAllocString(L"simple");
    EXPECT_EQ(param->GetValueByName(lower, &byName.v), E_UNEXPECTED);
    SysFreeString(lower);
    // A null label is the empty text, which no entry has.
    EXPECT_EQ(param->GetValueByName(nullptr, &byName.v), E_UNEXPECTED);

    // Every output of GetInfo filled, and still E_NOTIMPL.
    Var info;
    BSTR infoLabel = nullptr;
    BSTR infoName = nullptr;
    // -1 is neither of the answers expected below, so an output that was not written would show.
    BOOL readOnly = -1;
    BOOL visible = -1;
    EXPECT_EQ(param->GetInfo(&info.v, &infoLabel, &infoName, &readOnly, &visible), E_NOTIMPL);
    EXPECT_EQ(info.v.vt, VT_I4);
    EXPECT_EQ(TextOf(infoLabel), L"Normal");
    EXPECT_EQ(TextOf(infoName), L"Init mode");
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(visible, 1);
    SysFreeString(infoLabel);
    SysFreeString(infoName);
    // Each output is optional, and leaving all of them out gives the same answer.
    EXPECT_EQ(param->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    param->Release();

    // A switch's names: VARIANT_TRUE is "Yes".
    ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_FAST_AVC_NAVIGATE, &param), S_OK);
    Var truth;
    // The list holds 1 for "Yes", so -1 has to be treated as true before the lookup; compared as a
    // plain number it would match no entry.
    SetBool(truth, VARIANT_TRUE);
    ASSERT_EQ(param->GetValueName(&truth.v, &label), S_OK);
    EXPECT_EQ(TextOf(label), L"Yes");
    SysFreeString(label);
    param->Release();

    // Numbers and texts have no list.
    ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_INIT_DATA_LENGTH, &param), S_OK);
    // Without a list each lookup fails with E_UNEXPECTED, whatever the value or label.
    EXPECT_EQ(param->GetValueName(&v.v, &label), E_UNEXPECTED);
    EXPECT_EQ(param->GetValueByName(nullptr, &byName.v), E_UNEXPECTED);
    param->Release();
    ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_INDEX_TO_SAVE, &param), S_OK);
    EXPECT_EQ(param->GetInfo(&info.v, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(param->GetValueName(&v.v, &label), E_UNEXPECTED);
    param->Release();
}

TEST(ParameterEdit, EffectiveWritesThroughAParameterSkipThePendingStep)
{
    HostRef host;
    IParamConfig* param = nullptr;
    ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_DISABLE_NAVIGATION, &param), S_OK);
    Var v;
    SetBool(v, 1);
    // Drops the checks recorded so far, so that the single one counted below belongs to the
    // effective write.
    host->checks.clear();
    // TRUE writes the field at once, with no commit. The pending value follows, so the two do not
    // drift apart.
    ASSERT_EQ(param->SetValue(&v.v, TRUE), S_OK);
    EXPECT_EQ(host->Settings().m_bDisableNavigation, 1);
    EXPECT_EQ(Pending(host.Config(), DMX::KOLBRIN_DISABLE_NAVIGATION), 1);
    ASSERT_EQ(host->checks.size(), 1u);
    // The host's check is handed just the parameter written, without the read-only ones a commit
    // would add.
    EXPECT_EQ(host->checks[0], std::vector<GUID>{DMX::KOLBRIN_DISABLE_NAVIGATION});
    // The visible flag is a change of its own.
    RecordingSink sink;
    host.Config()->AddNotifySink(&sink);
    // Changes no value and still gets the parameter named in the next commit.
    ASSERT_EQ(param->SetVisible(FALSE), S_OK);
    ASSERT_EQ(host.Config()->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(sink.calls.at(0), InListOrder({DMX::KOLBRIN_DISABLE_NAVIGATION}));
    BOOL visible = -1;
    EXPECT_EQ(param->GetVisible(&visible), S_OK);
    EXPECT_EQ(visible, 0);
    host.Config()->RemoveNotifySink(&sink);
    param->Release();
}

// The host has two hooks with separate answers. The check decides whether the sinks are notified,
// while the apply hook runs either way and supplies the result of the commit.
TEST(ParameterEdit, ACheckThatFailsStopsTheNotificationButNotTheApplyHook)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    RecordingSink sink;
    config->AddNotifySink(&sink);
    Var v;
    SetI4(v, 1);
    ASSERT_EQ(config->SetValue(&DMX::KOLBRIN_INIT_MODE, &v.v), S_OK);
    // Two different codes, so the result of CommitChanges shows which hook it came from.
    host->hrCheck = E_ABORT;
    host->hrApply = S_FALSE;
    EXPECT_EQ(config->CommitChanges(nullptr), S_FALSE);
    EXPECT_EQ(host->applied, 1);
    EXPECT_TRUE(sink.calls.empty());
    // The value reached the field; its changed flag stays, so the next commit names it again.
    EXPECT_EQ(host->Settings().m_dwInitMode, 1u);
    host->hrCheck = S_OK;
    // Still S_FALSE, because hrApply has not been changed back. The first commit notified nobody,
    // which makes this notification number 0.
    EXPECT_EQ(config->CommitChanges(nullptr), S_FALSE);
    EXPECT_EQ(sink.calls.at(0), InListOrder({DMX::KOLBRIN_INIT_MODE}));
    host->hrCheck = E_ABORT;
    // A discard answers with the failure of the check itself.
    EXPECT_EQ(config->DiscardChanges(), E_ABORT);
    config->RemoveNotifySink(&sink);
}

TEST(ParameterEdit, ResetLeavesTheReadOnlySettingsAlone)
{
    HostRef host;
    // Written through the host's own methods and record, since a client's write would be refused.
    // The base time 0 differs from its default 0x7FFFFFFFFFFFFFFF, so a reset that touched it
    // would be noticed.
    host->SetStreamType(DMX::E_STREAM_TYPE_TRANSPORT);
    host->SetBaseTime(0);
    host->Settings().SetIndexDefaultFileName(L"movie.ts.inx");
    Var v;
    SetBool(v, 0);
    host.Config()->SetValue(&DMX::KOLBRIN_FAST_AVC_NAVIGATE, &v.v);
    SetUI4(v, 12);
    host.Config()->SetValue(&DMX::KOLBRIN_INIT_DATA_LENGTH, &v.v);
    host.Config()->CommitChanges(nullptr);
    // Makes sure the writes took effect; otherwise the values would still be the defaults and the
    // reset would prove nothing.
    ASSERT_EQ(host->Settings().m_bFastAVCNavigate, 0);

    ASSERT_EQ(host.Config()->ResetToDefaults(), S_OK);
    EXPECT_EQ(host->Settings().m_bFastAVCNavigate, 1);
    EXPECT_EQ(host->Settings().m_dwInitDataLength, 0x400000u);
    // Transport is 3 in the stream type list, where a reset would have left 0.
    EXPECT_EQ(host->Settings().m_dwStreamType, 3u);
    EXPECT_EQ(host->Settings().m_rtBaseTime, 0);
    EXPECT_EQ(host->Settings().GetIndexDefaultFileName(), L"movie.ts.inx");
}

// The filter's own writes go straight to the effective values while a client's edit is pending.
// They must neither overwrite that edit nor mark anything as changed.
TEST(ParameterEdit, LockedWritesLeavePendingValuesAndFlagsAlone)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    RecordingSink sink;
    config->AddNotifySink(&sink);
    Var v;
    SetText(v, L"client.inx");
    // Left pending on purpose, so that the filter's write to the same parameter below meets an
    // unfinished edit.
    ASSERT_EQ(config->SetValue(&DMX::KOLBRIN_INDEX_TO_SAVE, &v.v), S_OK);

    host->SetStreamType(DMX::E_STREAM_TYPE_PROGRAM);
    host->SetBaseTime(1234);
    host->SetIndexFileNames(L"source.inx", false);
    EXPECT_EQ(Effective(config, DMX::KOLBRIN_STREAM_TYPE), 2);
    EXPECT_EQ(Effective(config, DMX::KOLBRIN_BASE_TIME), 1234);
    EXPECT_EQ(EffectiveText(config, DMX::KOLBRIN_INDEX_TO_LOAD), L"source.inx");
    // The effective name is the filter's, and the client's name is still waiting.
    EXPECT_EQ(EffectiveText(config, DMX::KOLBRIN_INDEX_TO_SAVE), L"source.inx");
    // Only the client's pending name is changed.
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
    // The index to load is missing from this list although the filter wrote it. The stream type
    // and the base time appear only because they are read-only.
    EXPECT_EQ(sink.calls.at(0), InListOrder({DMX::KOLBRIN_INDEX_TO_SAVE}));
    // The pending name replaces the filter's "source.inx" at the commit.
    EXPECT_EQ(host->Settings().GetIndexToSave(), L"client.inx");
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"source.inx");

    // A name already set stays unless forced.
    host->SetIndexFileNames(L"other.inx", false);
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"source.inx");
    EXPECT_EQ(host->Settings().GetIndexToSave(), L"client.inx");
    // Forcing replaces names already set, even with an empty text, which clears both.
    host->SetIndexFileNames(L"", true);
    EXPECT_EQ(host->Settings().GetIndexToLoad(), L"");
    EXPECT_EQ(host->Settings().GetIndexToSave(), L"");
    config->RemoveNotifySink(&sink);
}

// The list of sinks changes while the container is walking it. A sink removed before its turn must
// not be called any more, and the remaining ones must each still get their call.
TEST(ParameterEdit, SinksMayRemoveThemselvesOrOthersWhileCalled)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    RecordingSink first;
    RecordingSink second;
    RecordingSink third;
    first.onCall = [&] { config->RemoveNotifySink(&first); };
    bool removeThird = true;
    // Removes the third sink only once. Without the flag, the sink added again further down would
    // be removed during the next notification.
    second.onCall = [&]
    {
        if (removeThird)
            config->RemoveNotifySink(&third);
        removeThird = false;
    };
    config->AddNotifySink(&first);
    config->AddNotifySink(&second);
    config->AddNotifySink(&third);
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u);
    // It was registered when the commit began, but the second sink removed it before its turn
    // came.
    EXPECT_EQ(third.calls.size(), 0u);
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 2u);
    // Every read-only GUID, also on a commit without changes.
    EXPECT_EQ(second.calls[1], ReadOnlyGuids());
    // A sink added twice is called twice and removed whole.
    config->AddNotifySink(&third);
    config->AddNotifySink(&third);
    // With nothing pending the discard still notifies, and its list is empty. The two calls come
    // from the two registrations.
    ASSERT_EQ(config->DiscardChanges(), S_OK);
    EXPECT_EQ(third.calls.size(), 2u);
    EXPECT_TRUE(third.calls[0].empty());
    config->RemoveNotifySink(&third);
    config->RemoveNotifySink(&second);
    ASSERT_EQ(config->CommitChanges(nullptr), S_OK);
    // The count has not moved, so the single removal above took out both registrations.
    EXPECT_EQ(third.calls.size(), 2u);
}

TEST(ParameterEdit, AParameterHeldPastItsContainerAnswersUnexpected)
{
    // Taken as a baseline, because objects from elsewhere may be alive; only the difference is
    // compared.
    const LONG before = CBaseObject::ObjectsActive();
    IParamConfig* mode = nullptr;
    IParamConfig* name = nullptr;
    {
        HostRef host;
        ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_INIT_MODE, &mode), S_OK);
        ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_INDEX_TO_LOAD, &name), S_OK);
    }
    // The host and its container are gone. What remains are the two parameters, kept alive by the
    // references held here.
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 2);
    for (IParamConfig* param : {mode, name})
    {
        Var v;
        SetI4(v, 1);
        // The missing container is noticed before anything else: the text parameter does not
        // answer E_FAIL to this number, and GetInfo below does not answer E_NOTIMPL.
        EXPECT_EQ(param->SetValue(&v.v, TRUE), E_UNEXPECTED);
        EXPECT_EQ(param->SetValue(&v.v, FALSE), E_UNEXPECTED);
        EXPECT_EQ(param->GetValue(&v.v, TRUE), E_UNEXPECTED);
        EXPECT_EQ(param->GetDefaultValue(&v.v), E_UNEXPECTED);
        EXPECT_EQ(param->SetVisible(TRUE), E_UNEXPECTED);
        BSTR text = nullptr;
        EXPECT_EQ(param->GetName(&text), E_UNEXPECTED);
        LONG count = 0;
        EXPECT_EQ(param->GetValidValues(&count, nullptr, nullptr), E_UNEXPECTED);
        EXPECT_EQ(param->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr), E_UNEXPECTED);
        // The test holds the last reference, so the count drops to 0 and the object goes away, as
        // the check after the loop confirms.
        EXPECT_EQ(param->Release(), 0u);
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

TEST(ParameterEdit, SettingsPageReadsAndWritesItsFields)
{
    HostRef host;
    DMX::DemuxerSettings page;
    // Not the default, so the checks below can tell a page left alone by the failed read from one
    // that was filled; the successful read turns it into 0.
    page.m_dwInitMode = 7;
    EXPECT_EQ(DMX::ReadPageSettings(&page, nullptr), E_INVALIDARG);
    EXPECT_EQ(page.m_dwInitMode, 7u);
    EXPECT_EQ(DMX::WritePageSettings(&page, nullptr), E_INVALIDARG);

    host->SetStreamType(DMX::E_STREAM_TYPE_PVA);
    host->Settings().SetIndexDefaultFileName(L"a.pva.inx");
    ASSERT_EQ(DMX::ReadPageSettings(&page, host.Config()), S_OK);
    EXPECT_EQ(page.m_dwStreamType, 5u);
    EXPECT_EQ(page.m_dwInitMode, 0u);
    EXPECT_EQ(page.GetIndexDefaultFileName(), L"a.pva.inx");

    page.m_bDisableNavigation = 1;
    page.m_bSubpictureSupport = 1;
    page.m_dwInitMode = 1;
    // The call commits by itself, which is why the fields change and the apply hook has run once
    // with no CommitChanges here.
    ASSERT_EQ(DMX::WritePageSettings(&page, host.Config()), S_OK);
    EXPECT_EQ(host->Settings().m_bDisableNavigation, 1);
    EXPECT_EQ(host->Settings().m_bSubpictureSupport, 1);
    EXPECT_EQ(host->Settings().m_dwInitMode, 1u);
    EXPECT_EQ(host->applied, 1);
    EXPECT_FALSE(page.DiffersFrom(host->Settings()));

    // An init mode outside the list is refused and answered; the switches before it are pending.
    page.m_dwInitMode = 9;
    // This switch is written before the init mode, so it becomes pending although the call as a
    // whole fails.
    page.m_bDisableNavigation = 0;
    // The refusal ends the call before its commit. The field keeps 1 while the pending value is 0,
    // and that stays so until a later commit or discard.
    EXPECT_EQ(DMX::WritePageSettings(&page, host.Config()), E_INVALIDARG);
    EXPECT_EQ(host->Settings().m_bDisableNavigation, 1);
    EXPECT_EQ(Pending(host.Config(), DMX::KOLBRIN_DISABLE_NAVIGATION), 0);
}
} // namespace
