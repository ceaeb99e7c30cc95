/*
 * Builds the parameter table once, at construction, binding each parameter to storage in the
 * embedded settings record, and then moves values through two stages: pending in the parameter,
 * effective in the record. ResetToDefaults fills the pending stage and relies on CommitChanges for
 * the second. CommitChanges writes the record first, then passes the covered parameters to
 * Conclude, and ends with ApplyChanges, the hook where a derived class acts on the new values.
 */
#include "params/ModuleConfigHelper.h"

#include <new>
#include <vector>

#include "params/CParamImpl.h"
#include "params/CParamStrWSTRING.h"
#include "params/DemuxerParamGuids.h"
#include "streamlib/Logging.h"

namespace DMX
{
namespace
{
using ModuleConfig::CBaseParam;
using ModuleConfig::CParamImpl;
using ModuleConfig::CParamStrWSTRING;

// Names for the bool arguments of the parameter constructors. Read-only and visible have the same
// type, so swapping them in a call would still compile.
constexpr bool kReadOnly = true;
constexpr bool kWritable = false;
constexpr bool kVisible = true;
constexpr bool kHidden = false;
constexpr bool kPersistent = true;
} // namespace

ModuleConfigHelper::ModuleConfigHelper()
    : ModuleConfigParam(CLSID_NorvaneMpegDemultiplexer, 1), m_pSettings(&m_Settings)
{
    // Runs in the body because the parameters take addresses inside m_Settings and the helper
    // dereferences m_pSettings; both members must exist by then.
    CreateParameters();
}

void ModuleConfigHelper::CreateParameters()
{
    DemuxerSettings& s = *m_pSettings;
    // Returns the parameter with its own type, so the call can wrap the new expression inside
    // AddParameter. The codes 1 and 0 match how ParamTraits<bool> carries true and false.
    auto yesNo = [](auto* param)
    {
        param->AddValidValue(L"Yes", 1);
        param->AddValidValue(L"No", 0);
        return param;
    };
    auto labelled = [](auto* param, std::span<const CodeLabel> labels)
    {
        for (const CodeLabel& label : labels)
            param->AddValidValue(label.pszLabel, label.dwCode);
        return param;
    };
    // Text settings are reached through the record's getter and setter instead of a field address.
    // Both closures refer to the record itself and copy the member pointers, so they stay usable
    // after this function returns, for as long as the record lives.
    auto text = [&s](std::wstring (DemuxerSettings::*get)() const, void (DemuxerSettings::*set)(std::wstring_view))
    {
        return CParamStrWSTRING::Field{[&s, get] { return (s.*get)(); },
                                       [&s, set](std::wstring_view value) { (s.*set)(value); }};
    };

    // Read-only here binds clients: the filter still writes the field through SetStreamType.
    // ResetToDefaults passes over such a parameter, and every commit that reaches its collecting
    // step includes it.
    AddParameter(labelled(new CParamImpl<E_STREAM_TYPE>(this, &KOLBRIN_STREAM_TYPE, kReadOnly, &s.m_dwStreamType,
                                                        E_STREAM_TYPE_UNKNOWN, L"Stream type", kVisible, kPersistent),
                          StreamTypeLabels()));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_SUBPICTURE_SUPPORT, kWritable, &s.m_bSubpictureSupport, 0,
                                            L"Subpicture support", kVisible, kPersistent)));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_ENABLE_SYNCHRONISE, kWritable, &s.m_bEnableSynchronise, 1,
                                            L"Enable synchronise", kVisible, kPersistent)));
    AddParameter(labelled(new CParamImpl<EInitMode>(this, &KOLBRIN_INIT_MODE, kWritable, &s.m_dwInitMode,
                                                    E_INIT_MODE_NORMAL, L"Init mode", kVisible, kPersistent),
                          InitModeLabels()));
    AddParameter(new CParamImpl<ULONG>(this, &KOLBRIN_INIT_DATA_LENGTH, kWritable, &s.m_dwInitDataLength, 0x400000,
                                       L"Init data length", kVisible, kPersistent));
    AddParameter(
        yesNo(new CParamImpl<bool>(this, &KOLBRIN_DISABLE_NAVIGATION_SCAN, kWritable, &s.m_bDisableNavigationScan, 0,
                                   L"Disable navigation scan", kVisible, kPersistent)));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_DISABLE_NAVIGATION, kWritable, &s.m_bDisableNavigation, 0,
                                            L"Disable navigation", kVisible, kPersistent)));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_ALWAYS_PTS_NAVIGATION, kWritable, &s.m_bAlwaysPtsNavigation,
                                            0, L"Always PTS navigation", kHidden, kPersistent)));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_DISABLE_NAVIGATION_INIT_SCAN, kWritable,
                                            &s.m_bDisableNavigationInitScan, 0, L"Disable navigation init scan",
                                            kVisible, kPersistent)));
    AddParameter(new CParamImpl<LONGLONG>(this, &KOLBRIN_EXTERNAL_DURATION, kWritable, &s.m_rtExternalDuration,
                                          TIME_NOT_SET, L"External specified duration", kHidden, kPersistent));
    // In the 100-nanosecond units of REFERENCE_TIME, 25000000 is 2.5 seconds.
    AddParameter(new CParamImpl<LONGLONG>(this, &KOLBRIN_PTS_JUMP_THRESHOLD, kWritable, &s.m_rtPtsJumpThreshold,
                                          25000000, L"PTS jump threshold", kHidden, kPersistent));
    AddParameter(new CParamImpl<LONGLONG>(this, &KOLBRIN_BASE_TIME, kReadOnly, &s.m_rtBaseTime, TIME_NOT_SET,
                                          L"Base time", kHidden, kPersistent));
    AddParameter(
        labelled(new CParamImpl<EModeIndexing>(this, &KOLBRIN_INDEXING_MODE, kWritable, &s.m_dwIndexingMode,
                                               E_MODE_INDEXING_DISABLED, L"Indexing mode", kHidden, kPersistent),
                 IndexingModeLabels()));
    AddParameter(new CParamStrWSTRING(this, &KOLBRIN_INDEX_TO_LOAD, kWritable,
                                      text(&DemuxerSettings::GetIndexToLoad, &DemuxerSettings::SetIndexToLoad), L"",
                                      L"Index to load", kHidden, kPersistent));
    AddParameter(
        new CParamStrWSTRING(this, &KOLBRIN_INDEX_DEFAULT_FILE_NAME, kReadOnly,
                             text(&DemuxerSettings::GetIndexDefaultFileName, &DemuxerSettings::SetIndexDefaultFileName),
                             L"", L"Index default file name", kHidden, kPersistent));
    AddParameter(new CParamStrWSTRING(this, &KOLBRIN_INDEX_TO_SAVE, kWritable,
                                      text(&DemuxerSettings::GetIndexToSave, &DemuxerSettings::SetIndexToSave), L"",
                                      L"Index to save", kHidden, kPersistent));
    AddParameter(new CParamImpl<ULONG>(this, &KOLBRIN_INDEX_STATUS, kWritable, &s.m_dwIndexingStatus, 0,
                                       L"Indexing status", kHidden, kPersistent));
    // Any value: 0 and non-zero are told apart.
    AddParameter(new CParamImpl<EModeMediaTime>(this, &KOLBRIN_MEDIA_TIME_MODE, kWritable, &s.m_dwMediaTimeMode,
                                                E_MODE_MEDIA_TIME_POSITION, L"Select info passesd by media time",
                                                kHidden, kPersistent));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_FAST_AVC_NAVIGATE, kWritable, &s.m_bFastAVCNavigate, 1,
                                            L"Fast AVC navigate", kHidden, kPersistent)));
    AddParameter(yesNo(new CParamImpl<bool>(this, &KOLBRIN_NO_DISCONTINUITY_ON_DATA_DROP, kWritable,
                                            &s.m_bNoDiscontinuityOnDataDrop, 0,
                                            L"Do not generate discontinuity on data drop", kVisible, kPersistent)));
}

// Accepts every set of changes; a derived class overrides this to examine them.
HRESULT ModuleConfigHelper::CheckChanges(LONG, const GUID*, VARIANT*)
{
    return S_OK;
}

// Does nothing by default. An override's answer becomes the answer of the whole commit, and an
// exception from it is caught there.
HRESULT ModuleConfigHelper::ApplyChanges()
{
    return S_OK;
}

HRESULT ModuleConfigHelper::ResetToDefaults()
{
    for (CBaseParam* param : Parameters())
    {
        // The filter owns these values, such as the stream type it has found, so a reset must not
        // replace them.
        if (param->IsReadOnly())
            continue;
        VARIANT value;
        // A parameter that cannot give its default keeps its present value, and the reset carries
        // on with the rest.
        if (FAILED(param->GetDefaultValue(&value)))
            continue;
        // FALSE leaves the default pending, so the record is untouched until the single commit
        // below takes all of them together. The answer is not looked at: one refused default does
        // not stop the others.
        param->SetValue(&value, FALSE);
        VariantClear(&value);
    }
    return CommitChanges(nullptr);
}

HRESULT ModuleConfigHelper::CommitChanges(VARIANT* pReason)
{
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"CTorvexFilter_eng::CommitChanges");
    // The code the outer catch gives to AnswerForException. It starts as E_UNEXPECTED, becomes
    // E_OUTOFMEMORY when the reservations below fail, and is also passed to Conclude.
    HRESULT hrChecked = E_UNEXPECTED;
    HRESULT hr = S_OK;
    try
    {
        const std::vector<CBaseParam*>& params = Parameters();
        std::vector<CBaseParam*> collected;
        std::vector<bool> changed;
        try
        {
            // Room for every parameter is taken before the first field is written, so the later
            // push_back calls need no memory and cannot break off a half-written commit.
            collected.reserve(params.size());
            changed.reserve(params.size());
        }
        catch (const std::bad_alloc&)
        {
            hrChecked = E_OUTOFMEMORY;
            throw;
        }
        for (CBaseParam* param : params)
        {
            // Recorded before the write, and before either continue, so that changed[i] always
            // belongs to params[i] and tells the state at the start of the commit. With only the
            // third of three parameters pending, it holds false, false, true.
            changed.push_back(param->IsChanged());
            if (!param->IsChanged())
                continue;
            VARIANT value;
            // A pending value that cannot be fetched is not written, yet its parameter is still
            // collected below as changed.
            if (FAILED(param->GetValue(&value, FALSE)))
                continue;
            // The pending value is handed back with TRUE, which makes it effective by writing it
            // through to the record.
            param->SetValue(&value, TRUE);
            // A null BSTR stands for an empty string, while %s needs a real pointer.
            if (value.vt == VT_BSTR)
                SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"CTorvexFilter_eng::CommitChanges SetValue %s",
                               value.bstrVal != nullptr ? value.bstrVal : L"");
            else
                SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"CTorvexFilter_eng::CommitChanges SetValue %d", value.lVal);
            // Must follow the logging, which still reads the string that this frees.
            VariantClear(&value);
        }
        // Read-only parameters are added whether changed or not: the filter writes their fields
        // directly, which sets no changed flag, so the flag alone would miss them.
        for (std::size_t i = 0; i < params.size(); ++i)
            if (changed[i] || params[i]->IsReadOnly())
                collected.push_back(params[i]);
        // The record already holds the new values when the check runs, so CheckChanges judges
        // values that are in effect.
        Conclude(collected, pReason, hrChecked);
        hr = ApplyChanges();
    }
    catch (...)
    {
        hr = AnswerForException(hrChecked);
    }
    SPL_LOG_NOFILE(Logging::CAT_TRACE, 1, L"CTorvexFilter_eng::CommitChanges done");
    return hr;
}
} // namespace DMX
