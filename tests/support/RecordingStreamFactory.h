// The stream factory as tests of the core's stream objects see it: a DMX::IDataDispatcher that records every
// CreateStream call (name, key, a copy of the descriptor, the creation record), refuses the streams a rule names
// and hands out a RecordingDataSink of its own for every other one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IDataDispatcher.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"
#include "support/RecordingDataSink.h"

namespace kolbrin_test
{
class RecordingStreamFactory : public DMX::IDataDispatcher
{
public:
    struct Request
    {
        std::wstring name;
        SPL::StreamKey key;
        // A copy of the descriptor as it was at the call; null for none.
        std::shared_ptr<const SPL::BaseStreamDescriptor> descriptor;
        DMX::StreamCreateInfo info;
        RecordingDataSink* sink = nullptr; // null when refused
    };

    // True refuses the stream: CreateStream then answers null.
    using RefuseRule = std::function<bool(const Request&)>;

    DMX::IDataDispatcherCallback* CreateStream(const wchar_t* pszName, const SPL::StreamKey& key,
                                               const SPL::BaseStreamDescriptor* pDescriptor,
                                               const DMX::StreamCreateInfo& info) override
    {
        Request request;
        request.name = pszName != nullptr ? pszName : L"";
        request.key = key;
        if (pDescriptor != nullptr)
            request.descriptor.reset(pDescriptor->Clone());
        request.info = info;
        if (!m_fnRefuse || !m_fnRefuse(request))
            request.sink = NewSink();
        m_Requests.push_back(request);
        return request.sink;
    }
    // A sink for a mapped output, recorded among the sinks only.
    DMX::IDataDispatcherCallback* CreateCallback(const SPL::StreamKey&, DMX::IDemuxerPinOutput*) override
    {
        return NewSink();
    }
    void QuerySinks() override { ++m_dwQuerySinksCalls; }
    void UpdateProgramNumbers(const SPL_TS::TSTablePMT&) override { ++m_dwUpdateProgramNumbersCalls; }
    // The stream objects deliver to their sinks, never here.
    HRESULT OnData(DMX::DataDispatcherCallback*, const SPL::StreamKey&, LONGLONG, const BYTE*, UINT32, BYTE,
                   REFERENCE_TIME, REFERENCE_TIME, BYTE, LONGLONG) override
    {
        return E_NOTIMPL;
    }
    void EndOfStream() override { ++m_dwEndOfStreamCalls; }

    // The sink given to the latest stream of this key or name, or null.
    RecordingDataSink* SinkFor(const SPL::StreamKey& key) const
    {
        for (auto it = m_Requests.rbegin(); it != m_Requests.rend(); ++it)
            if (it->sink != nullptr && it->key == key)
                return it->sink;
        return nullptr;
    }
    RecordingDataSink* SinkNamed(const std::wstring& name) const
    {
        for (auto it = m_Requests.rbegin(); it != m_Requests.rend(); ++it)
            if (it->sink != nullptr && it->name == name)
                return it->sink;
        return nullptr;
    }

    // Set by the test.
    RefuseRule m_fnRefuse;

    // Recorded, in call order.
    std::vector<Request> m_Requests;
    std::vector<std::unique_ptr<RecordingDataSink>> m_Sinks;
    DWORD m_dwQuerySinksCalls = 0;
    DWORD m_dwUpdateProgramNumbersCalls = 0;
    DWORD m_dwEndOfStreamCalls = 0;

private:
    RecordingDataSink* NewSink()
    {
        m_Sinks.push_back(std::make_unique<RecordingDataSink>());
        return m_Sinks.back().get();
    }
};
} // namespace kolbrin_test
