// A downstream input pin that does nothing: every operation answers what an idle, unconnected pin would, so that a
// test or benchmark peer overrides only the calls it looks at. The reference count is the subclass's.
#pragma once

#include "platform/MediaInterfaces.h"

namespace kolbrin_test
{
// Both bases derive from IUnknown, so one object holds two IUnknown parts and QueryInterface has
// to choose one as its identity. AddRef and Release stay pure virtual here, so a subclass must
// define both before it can be created.
class StubInputPin : public IPin, public IMemInputPin
{
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        // A direct cast to IUnknown would be ambiguous, and COM expects the same IUnknown pointer
        // from every query, so identity always goes through the IPin base.
        if (riid == IID_IUnknown || riid == IID_IPin)
            *ppv = static_cast<IPin*>(this);
        else if (riid == IID_IMemInputPin)
            *ppv = static_cast<IMemInputPin*>(this);
        else
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        // The cast only settles which base the name is looked up in; the subclass's one override
        // serves both interfaces.
        static_cast<IPin*>(this)->AddRef();
        return S_OK;
    }

    // IMemInputPin
    HRESULT GetAllocator(IMemAllocator** ppAllocator) override
    {
        *ppAllocator = nullptr;
        return VFW_E_NO_ALLOCATOR;
    }
    HRESULT NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    HRESULT Receive(IMediaSample*) override { return S_OK; }
    HRESULT ReceiveMultiple(IMediaSample**, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT ReceiveCanBlock() override { return S_OK; }

    // IPin
    HRESULT Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    // S_FALSE still passes SUCCEEDED; it tells the caller that there was no connection to break.
    HRESULT Disconnect() override { return S_FALSE; }
    HRESULT ConnectedTo(IPin** pPin) override
    {
        *pPin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
    HRESULT QueryPinInfo(PIN_INFO*) override { return E_NOTIMPL; }
    HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override
    {
        *pPinDir = PINDIR_INPUT;
        return S_OK;
    }
    HRESULT QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
    HRESULT EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT EndOfStream() override { return S_OK; }
    HRESULT BeginFlush() override { return S_OK; }
    HRESULT EndFlush() override { return S_OK; }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

protected:
    // Protected and non-virtual, so deleting through a StubInputPin pointer does not compile and
    // destruction stays with the subclass.
    ~StubInputPin() = default;
};
} // namespace kolbrin_test
