// The demultiplexer's parameter set as its clients see it through IModuleConfig and IParamConfig: the table of
// twenty parameters with their types, defaults, flags and valid values, and the record they are bound to.
#include <gtest/gtest.h>

#include "ParamTestSupport.h"
#include "params/ConfigHelper.h"
#include "platform/CUnknown.h"

namespace
{
using namespace kolbrin_test;

// The count goes in as the capacity of the array and comes back as the number of parameters, so
// one variable serves for asking and for answering.
TEST(ParameterSet, ListsTheTwentyParametersInTableOrder)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    LONG count = 0;
    GUID guids[32] = {};
    // A capacity of 0 is too small even though an array is given: the answer is S_FALSE, and the
    // count becomes the 20 slots needed.
    EXPECT_EQ(config->ListParameters(&count, guids), S_FALSE);
    EXPECT_EQ(count, 20);
    // The failed call overwrote the count, so the capacity is set again before each further call.
    count = 32;
    EXPECT_EQ(config->ListParameters(&count, nullptr), S_FALSE);
    EXPECT_EQ(count, 20);
    // The 32 matches the length of the array. Being more than 20, it also shows that the count is
    // brought down to the number of entries written.
    count = 32;
    ASSERT_EQ(config->ListParameters(&count, guids), S_OK);
    ASSERT_EQ(count, 20);
    // Compared by position, so a parameter moved to another place fails here even when the set of
    // GUIDs is the same.
    for (std::size_t i = 0; i < ParameterTable().size(); ++i)
        EXPECT_EQ(guids[i], ParameterTable()[i].guid) << i;
    EXPECT_EQ(config->ListParameters(nullptr, guids), E_POINTER);
}

TEST(ParameterSet, EveryParameterStartsAtItsDefaultWithItsFlagsAndValidValues)
{
    HostRef host;
    IModuleConfig* config = host.Config();
    for (const ParamRow& row : ParameterTable())
    {
        SCOPED_TRACE(kolbrin::WideToUtf8(row.name));
        EXPECT_EQ(config->HasParameter(&row.guid), S_OK);
        // GetParameter hands out a reference, which the Release at the end of the pass gives back.
        IParamConfig* param = nullptr;
        ASSERT_EQ(config->GetParameter(&row.guid, &param), S_OK);

        BSTR name = nullptr;
        ASSERT_EQ(param->GetName(&name), S_OK);
        EXPECT_EQ(TextOf(name), row.name);
        // The name belongs to the caller, who frees it once it has been compared.
        SysFreeString(name);
        GUID guid{};
        EXPECT_EQ(param->GetGUID(&guid), S_OK);
        EXPECT_EQ(guid, row.guid);
        // Neither flag can be -1 in the table, so a getter that answers S_OK without writing its
        // result fails the comparison below.
        BOOL readOnly = -1;
        BOOL visible = -1;
        EXPECT_EQ(param->GetReadOnly(&readOnly), S_OK);
        EXPECT_EQ(param->GetVisible(&visible), S_OK);
        EXPECT_EQ(readOnly, row.readOnly ? 1 : 0);
        EXPECT_EQ(visible, row.visible ? 1 : 0);

        // Effective, pending and default values are one value.
        Var def;
        Var effective;
        Var pending;
        Var viaContainer;
        ASSERT_EQ(param->GetDefaultValue(&def), S_OK);
        // The second argument picks the value: TRUE reads the effective one, FALSE the pending
        // one. On a fresh set both still equal the default.
        ASSERT_EQ(param->GetValue(&effective, TRUE), S_OK);
        ASSERT_EQ(param->GetValue(&pending, FALSE), S_OK);
        // The same value asked of the container by GUID, without going through the parameter
        // object.
        ASSERT_EQ(config->GetValue(&row.guid, &viaContainer), S_OK);
        for (const VARIANT* v : {&def.v, &effective.v, &pending.v, &viaContainer.v})
        {
            // The type is settled first because it decides which member of the VARIANT may be
            // read; bstrVal means something only under VT_BSTR.
            ASSERT_EQ(v->vt, row.vt);
            if (row.vt == VT_BSTR)
                EXPECT_EQ(TextOf(v->bstrVal), L"");
            else
                EXPECT_EQ(NumberOf(*v), row.defaultValue);
        }

        // Starting at -1 makes the 0 expected of a number without a list a value that was really
        // written.
        LONG count = -1;
        // Without arrays this only asks for the size. Texts have no such list (E_NOTIMPL), numbers
        // without labels answer E_UNEXPECTED, and parameters with a list answer S_FALSE and its
        // length.
        const HRESULT hr = param->GetValidValues(&count, nullptr, nullptr);
        if (row.vt == VT_BSTR)
            EXPECT_EQ(hr, E_NOTIMPL);
        else if (row.labels.empty())
        {
            EXPECT_EQ(hr, E_UNEXPECTED);
            EXPECT_EQ(count, 0);
        }
        else
        {
            EXPECT_EQ(hr, S_FALSE);
            ASSERT_EQ(count, static_cast<LONG>(row.labels.size()));
            std::vector<VARIANT> values(row.labels.size());
            std::vector<BSTR> labels(row.labels.size());
            // The count still holds the length from the first call and now serves as the capacity
            // of both arrays.
            ASSERT_EQ(param->GetValidValues(&count, values.data(), labels.data()), S_OK);
            for (std::size_t i = 0; i < row.labels.size(); ++i)
            {
                // Switches list VT_BOOL 1 and 0, enumerations VT_UI4.
                EXPECT_EQ(values[i].vt, row.vt == VT_BOOL ? VT_BOOL : VT_UI4) << i;
                EXPECT_EQ(NumberOf(values[i]), row.labels[i].value) << i;
                EXPECT_EQ(TextOf(labels[i]), row.labels[i].label) << i;
                // The labels are strings handed to the caller, so each is freed here. The values
                // are plain numbers and need no clearing.
                SysFreeString(labels[i]);
            }
        }
        param->Release();
    }
}

TEST(ParameterSet, BindsTheRecordWhichHoldsItsDefaults)
{
    HostRef host;
    ExpectSameRecord(*host->GetSettings(), DMX::DemuxerSettings{});
    // The address is compared, not the content: GetSettings has to give the host's own record,
    // because a copy would miss later commits.
    EXPECT_EQ(host->GetSettings(), &host->Settings());
}

TEST(ParameterSet, AnswersItsClassAndPersistenceInterfaces)
{
    HostRef host;
    CLSID clsid{};
    EXPECT_EQ(host.Config()->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, DMX::CLSID_NorvaneMpegDemultiplexer);
    // In IPersistStream terms S_FALSE means unchanged since the last save, which holds for a set
    // nobody has written to.
    EXPECT_EQ(host.Config()->IsDirty(), S_FALSE);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(host.Config()->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
}

TEST(ParameterSet, ParametersAreObjectsOfTheirOwnThatOfferOnlyIParamConfig)
{
    HostRef host;
    IParamConfig* param = nullptr;
    ASSERT_EQ(host.Config()->GetParameter(&DMX::KOLBRIN_INIT_MODE, &param), S_OK);
    void* other = nullptr;
    EXPECT_EQ(param->QueryInterface(IID_IUnknown, &other), S_OK);
    // COM identity: asking for IUnknown leads to the very pointer GetParameter gave, so clients
    // can compare parameters by address.
    EXPECT_EQ(other, static_cast<void*>(param));
    static_cast<IUnknown*>(other)->Release();
    // A non-null start value makes it visible that the refused query clears the pointer. It is
    // never dereferenced.
    other = reinterpret_cast<void*>(1);
    EXPECT_EQ(param->QueryInterface(IID_IModuleConfig, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The null pointer is answered before anything is stored, even for an interface the parameter
    // does have.
    EXPECT_EQ(param->QueryInterface(IID_IParamConfig, nullptr), E_POINTER);
    // A parameter counts its own references: the host's count is untouched.
    EXPECT_EQ(param->AddRef(), 3u);
    // Takes back the AddRef above; the Release after it gives back the reference from
    // GetParameter. The test must not release more than these, since the remaining reference is
    // not its own.
    EXPECT_EQ(param->Release(), 2u);
    param->Release();
}
} // namespace
