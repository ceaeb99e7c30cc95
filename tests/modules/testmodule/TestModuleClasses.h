// What the test module "testmodule.ax" serves, shared by the module and the tests that load it.
//
// The module appends what its entry does to the file that KOLBRIN_TESTMODULE_LOG names, one line each:
//   "attach <module path> handle <1 when kolbrin::ModuleHandle is the handle DllMain got, else 0>"
//   "init <1 loading, 0 unloading>"   (the init routine of the value class)
//   "detach"
// With KOLBRIN_TESTMODULE_FAIL_ATTACH set its DllMain answers FALSE at attach.
#pragma once

#include "platform/ComBase.h"

// {4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A01}: aggregatable, offers ITestValue.
inline constexpr CLSID CLSID_TestValue = {0x4C0F7B61, 0x2E35, 0x4C7A, {0x9E, 0x61, 0x0B, 0x5E, 0x8F, 0x2D, 0x7A, 0x01}};
// {4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A02}: not aggregatable, offers IPersist, registered with filter setup data.
inline constexpr CLSID CLSID_TestFilter = {
    0x4C0F7B61, 0x2E35, 0x4C7A, {0x9E, 0x61, 0x0B, 0x5E, 0x8F, 0x2D, 0x7A, 0x02}};
// {4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A03}
inline constexpr IID IID_ITestValue = {0x4C0F7B61, 0x2E35, 0x4C7A, {0x9E, 0x61, 0x0B, 0x5E, 0x8F, 0x2D, 0x7A, 0x03}};
// Media types of the filter's pins. {4C0F7B61-2E35-4C7A-9E61-0B5E8F2D7A1x}
inline constexpr GUID MEDIATYPE_TestMajor = {
    0x4C0F7B61, 0x2E35, 0x4C7A, {0x9E, 0x61, 0x0B, 0x5E, 0x8F, 0x2D, 0x7A, 0x10}};
inline constexpr GUID MEDIASUBTYPE_TestA = {
    0x4C0F7B61, 0x2E35, 0x4C7A, {0x9E, 0x61, 0x0B, 0x5E, 0x8F, 0x2D, 0x7A, 0x11}};
inline constexpr GUID MEDIASUBTYPE_TestB = {
    0x4C0F7B61, 0x2E35, 0x4C7A, {0x9E, 0x61, 0x0B, 0x5E, 0x8F, 0x2D, 0x7A, 0x12}};

constexpr DWORD kTestFilterMerit = 0x600000;

struct ITestValue : public IUnknown
{
    virtual LONG GetValue() = 0;
    virtual void SetValue(LONG value) = 0;

protected:
    ~ITestValue() = default;
};
