// What the parameter tests share: the demultiplexer's parameter table as its users see it, VARIANT values that
// free themselves, a recording notification sink and the record compared field by field.
#pragma once

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "params/DemuxerParamGuids.h"
#include "params/IModuleConfig.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "support/DemuxerConfigHost.h"

// GoogleTest finds PrintTo by argument-dependent lookup, and GUID is a global type, so this
// overload has to stay outside the test namespace. With it a failed comparison of GUIDs, or of
// vectors of them, prints readable text instead of raw bytes.
inline void PrintTo(const GUID& guid, std::ostream* os)
{
    *os << kolbrin::GuidToString(guid);
}

namespace kolbrin_test
{
// A VARIANT cleared with its scope.
struct Var
{
    // VariantInit gives the value type VT_EMPTY, so the setters and the destructor can call
    // VariantClear even when nothing was ever stored.
    Var() { VariantInit(&v); }
    // A bitwise copy would leave two owners of one BSTR, and both would free it.
    Var(const Var&) = delete;
    Var& operator=(const Var&) = delete;
    ~Var() { VariantClear(&v); }
    // Lets &var be passed wherever a VARIANT* is wanted. Nothing is cleared on the way, and plain
    // & no longer yields a Var*.
    VARIANT* operator&() { return &v; }
    VARIANT v;
};

// As in each setter here, the old value is cleared first, because overwriting the union would lose
// a BSTR held in it. The number is stored as given, so a test can choose between 1 and
// VARIANT_TRUE, which is -1.
inline void SetBool(Var& var, SHORT value)
{
    VariantClear(&var.v);
    var.v.vt = VT_BOOL;
    var.v.boolVal = value;
}
inline void SetI4(Var& var, LONG value)
{
    VariantClear(&var.v);
    var.v.vt = VT_I4;
    var.v.lVal = value;
}
inline void SetUI4(Var& var, ULONG value)
{
    VariantClear(&var.v);
    var.v.vt = VT_UI4;
    var.v.ulVal = value;
}
inline void SetI8(Var& var, LONGLONG value)
{
    VariantClear(&var.v);
    var.v.vt = VT_I8;
    var.v.llVal = value;
}
// The length is passed along, so embedded nulls survive and an empty text becomes a BSTR of length
// 0, not a null one. The Var owns the string until the next setter or its destructor.
inline void SetText(Var& var, const std::wstring& text)
{
    VariantClear(&var.v);
    var.v.vt = VT_BSTR;
    var.v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// SysStringLen answers 0 for a null BSTR, so null and empty both come out as an empty text. The
// BSTR is only read and still has to be freed by its owner.
inline std::wstring TextOf(BSTR text)
{
    return std::wstring(text != nullptr ? text : L"", SysStringLen(text));
}

// A VARIANT's value as a number (texts as -1) for comparisons in tables.
inline long long NumberOf(const VARIANT& v)
{
    // The type picks the union member to read. Nothing is normalised: VARIANT_TRUE gives -1, and a
    // VT_UI4 of 0xFFFFFFFF gives 4294967295. An empty VARIANT also ends in the default case, so -1
    // alone does not tell it from a stored -1.
    switch (v.vt)
    {
    case VT_BOOL:
        return v.boolVal;
    case VT_I4:
        return v.lVal;
    case VT_UI4:
        return v.ulVal;
    case VT_I8:
        return v.llVal;
    default:
        return -1;
    }
}

// The effective value through the container, as a number.
inline long long Effective(IModuleConfig* config, const GUID& guid)
{
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed read the test
    // therefore goes on, with -1 if v is still empty.
    Var v;
    EXPECT_EQ(config->GetValue(&guid, &v), S_OK);
    return NumberOf(v.v);
}

inline std::wstring EffectiveText(IModuleConfig* config, const GUID& guid)
{
    // The returned text is built before v is destroyed, so the BSTR can be freed with its scope.
    Var v;
    EXPECT_EQ(config->GetValue(&guid, &v), S_OK);
    EXPECT_EQ(v.v.vt, VT_BSTR);
    return TextOf(v.v.bstrVal);
}

// The pending value through the parameter itself.
inline long long Pending(IModuleConfig* config, const GUID& guid)
{
    // GetParameter hands out a reference, which is released below once the value is in v. FALSE
    // asks for the pending value, TRUE for the effective one.
    IParamConfig* param = nullptr;
    EXPECT_EQ(config->GetParameter(&guid, &param), S_OK);
    Var v;
    EXPECT_EQ(param->GetValue(&v, FALSE), S_OK);
    param->Release();
    return NumberOf(v.v);
}

struct Label
{
    long long value;
    std::wstring label;
};

// What a test expects of one parameter. The numbers are on the scale of NumberOf.
struct ParamRow
{
    GUID guid;
    std::wstring name;
    VARTYPE vt;
    long long defaultValue; // numbers; texts default to ""
    bool readOnly;
    bool visible;
    std::vector<Label> labels; // empty: no list
};

// True is 1 here, not VARIANT_TRUE, and "Yes" comes first.
inline std::vector<Label> YesNo()
{
    return {{1, L"Yes"}, {0, L"No"}};
}

// The twenty parameters in list order.
inline const std::vector<ParamRow>& ParameterTable()
{
    // Built on the first call and kept to the end of the program, so RowOf can return a reference
    // into it. The order of the rows counts, since InListOrder takes its order from them.
    static const std::vector<ParamRow> rows = {
        {DMX::KOLBRIN_STREAM_TYPE,
         L"Stream type",
         VT_I4,
         0,
         true,
         true,
         {{0, L"UNKNOWN"},
          {1, L"SYSTEM"},
          {2, L"PROGRAM"},
          {3, L"TRANSPORT"},
          {4, L"MPEG2 Video only"},
          {5, L"PVA"},
          {6, L"MPEG2 Audio"},
          {7, L"AC3"},
          {8, L"H264 Video only"},
          {9, L"MPEG4 Video only"},
          {10, L"VC1 Video only"},
          {11, L"H263 Video only"},
          {12, L"MP4 stream"},
          {13, L"AAC"},
          {14, L"MPEG1 Video only"},
          {15, L"MPEG1 Audio"},
          {16, L"DIV3 Video only"},
          {17, L"DIV4 Video only"},
          {18, L"DIV5 Video only"},
          {19, L"DadudIdez H264"},
          {20, L"PCM audio"},
          {21, L"DVD Subpictures"},
          {22, L"HDMV"},
          {23, L"HEVC"}}},
        {DMX::KOLBRIN_SUBPICTURE_SUPPORT, L"Subpicture support", VT_BOOL, 0, false, true, YesNo()},
        {DMX::KOLBRIN_ENABLE_SYNCHRONISE, L"Enable synchronise", VT_BOOL, 1, false, true, YesNo()},
        {DMX::KOLBRIN_INIT_MODE, L"Init mode", VT_I4, 0, false, true, {{0, L"Normal"}, {1, L"Simple"}}},
        {DMX::KOLBRIN_INIT_DATA_LENGTH, L"Init data length", VT_UI4, 0x400000, false, true, {}},
        {DMX::KOLBRIN_DISABLE_NAVIGATION_SCAN, L"Disable navigation scan", VT_BOOL, 0, false, true, YesNo()},
        {DMX::KOLBRIN_DISABLE_NAVIGATION, L"Disable navigation", VT_BOOL, 0, false, true, YesNo()},
        {DMX::KOLBRIN_ALWAYS_PTS_NAVIGATION, L"Always PTS navigation", VT_BOOL, 0, false, false, YesNo()},
        {DMX::KOLBRIN_DISABLE_NAVIGATION_INIT_SCAN, L"Disable navigation init scan", VT_BOOL, 0, false, true, YesNo()},
        {DMX::KOLBRIN_EXTERNAL_DURATION, L"External specified duration", VT_I8, 0x7FFFFFFFFFFFFFFF, false, false, {}},
        {DMX::KOLBRIN_PTS_JUMP_THRESHOLD, L"PTS jump threshold", VT_I8, 25000000, false, false, {}},
        {DMX::KOLBRIN_BASE_TIME, L"Base time", VT_I8, 0x7FFFFFFFFFFFFFFF, true, false, {}},
        {DMX::KOLBRIN_INDEXING_MODE,
         L"Indexing mode",
         VT_I4,
         0,
         false,
         false,
         {{0, L"Disabled"},
          {1, L"Auto load"},
          {2, L"Auto load, create if need"},
          {3, L"Auto load, create if need, store"}}},
        {DMX::KOLBRIN_INDEX_TO_LOAD, L"Index to load", VT_BSTR, 0, false, false, {}},
        {DMX::KOLBRIN_INDEX_DEFAULT_FILE_NAME, L"Index default file name", VT_BSTR, 0, true, false, {}},
        {DMX::KOLBRIN_INDEX_TO_SAVE, L"Index to save", VT_BSTR, 0, false, false, {}},
        {DMX::KOLBRIN_INDEX_STATUS, L"Indexing status", VT_UI4, 0, false, false, {}},
        {DMX::KOLBRIN_MEDIA_TIME_MODE, L"Select info passesd by media time", VT_I4, 0, false, false, {}},
        {DMX::KOLBRIN_FAST_AVC_NAVIGATE, L"Fast AVC navigate", VT_BOOL, 1, false, false, YesNo()},
        {DMX::KOLBRIN_NO_DISCONTINUITY_ON_DATA_DROP, L"Do not generate discontinuity on data drop", VT_BOOL, 0, false,
         true, YesNo()},
    };
    return rows;
}

// The GUID must be one of the table's, as the search result is dereferenced directly.
inline const ParamRow& RowOf(const GUID& guid)
{
    const auto& rows = ParameterTable();
    return *std::find_if(rows.begin(), rows.end(), [&](const ParamRow& r) { return r.guid == guid; });
}

// The GUIDs of the read-only parameters, in list order.
inline std::vector<GUID> ReadOnlyGuids()
{
    // Written out by hand, so it has to agree with the rows marked readOnly, which are the 1st,
    // 12th and 15th.
    return {DMX::KOLBRIN_STREAM_TYPE, DMX::KOLBRIN_BASE_TIME, DMX::KOLBRIN_INDEX_DEFAULT_FILE_NAME};
}

// The GUIDs of these parameters and the read-only ones, in list order, as a commit hands them to its sinks.
inline std::vector<GUID> InListOrder(std::vector<GUID> guids)
{
    // Walking the table instead of the argument gives list order whatever order was passed, and
    // names a repeated GUID once. The init mode alone becomes stream type, init mode, base time,
    // index default file name.
    std::vector<GUID> out;
    for (const ParamRow& row : ParameterTable())
        if (row.readOnly || std::find(guids.begin(), guids.end(), row.guid) != guids.end())
            out.push_back(row.guid);
    return out;
}

// Records every notification; may act on the container while it is called.
class RecordingSink : public IModuleConfigSink
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryOneInterface(static_cast<IModuleConfigSink*>(this), IID_IModuleConfigSink, riid, ppv);
    }
    // The counts are constants because the sink lives on a test's stack and must not delete
    // itself. The tests unregister it before it goes out of scope.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT OnParamsChanged(LONG count, const GUID* pGuids) override
    {
        // The GUIDs are copied, so the record does not depend on the caller's array. A count of 0
        // is recorded as an empty list. Recording comes before onCall, so the call is already
        // counted when the hook acts on the container.
        calls.emplace_back(pGuids, pGuids + count);
        if (onCall)
            onCall();
        return S_OK;
    }

    // One entry for each notification in order of arrival, so the size is the number of calls.
    std::vector<std::vector<GUID>> calls;
    std::function<void()> onCall;
};

// Every field of two records, one expectation each.
inline void ExpectSameRecord(const DMX::DemuxerSettings& a, const DMX::DemuxerSettings& b)
{
    // Separate expectations let one run show each field that differs. A field added to the record
    // needs a line here, or a difference in it goes unnoticed.
    EXPECT_EQ(a.m_dwStreamType, b.m_dwStreamType);
    EXPECT_EQ(a.m_bSubpictureSupport, b.m_bSubpictureSupport);
    EXPECT_EQ(a.m_bEnableSynchronise, b.m_bEnableSynchronise);
    EXPECT_EQ(a.m_dwInitMode, b.m_dwInitMode);
    EXPECT_EQ(a.m_dwInitDataLength, b.m_dwInitDataLength);
    EXPECT_EQ(a.m_bDisableNavigation, b.m_bDisableNavigation);
    EXPECT_EQ(a.m_bAlwaysPtsNavigation, b.m_bAlwaysPtsNavigation);
    EXPECT_EQ(a.m_bDisableNavigationScan, b.m_bDisableNavigationScan);
    EXPECT_EQ(a.m_bDisableNavigationInitScan, b.m_bDisableNavigationInitScan);
    EXPECT_EQ(a.m_rtExternalDuration, b.m_rtExternalDuration);
    EXPECT_EQ(a.m_rtPtsJumpThreshold, b.m_rtPtsJumpThreshold);
    EXPECT_EQ(a.m_rtBaseTime, b.m_rtBaseTime);
    EXPECT_EQ(a.m_dwIndexingMode, b.m_dwIndexingMode);
    EXPECT_EQ(a.GetIndexToLoad(), b.GetIndexToLoad());
    EXPECT_EQ(a.GetIndexToSave(), b.GetIndexToSave());
    EXPECT_EQ(a.GetIndexDefaultFileName(), b.GetIndexDefaultFileName());
    EXPECT_EQ(a.m_dwIndexingStatus, b.m_dwIndexingStatus);
    EXPECT_EQ(a.m_dwMediaTimeMode, b.m_dwMediaTimeMode);
    EXPECT_EQ(a.m_bFastAVCNavigate, b.m_bFastAVCNavigate);
    EXPECT_EQ(a.m_bNoDiscontinuityOnDataDrop, b.m_bNoDiscontinuityOnDataDrop);
}
} // namespace kolbrin_test
