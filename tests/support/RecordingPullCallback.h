// The filter as tests of the core see it: a DMX::IDemuxerPullCallback that records every stream the core asks an
// output for (refusing those a rule names), every input repositioning and every notification, and owns the
// RecordingPinOutput it hands out for each accepted stream.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/IDemuxerPullCallback.h"
#include "streamlib/BaseStreamDescriptor.h"
#include "streamlib/StreamKey.h"
#include "support/RecordingPinOutput.h"

namespace kolbrin_test
{
class RecordingPullCallback : public DMX::IDemuxerPullCallback
{
public:
    struct StreamRequest
    {
        std::wstring name;
        SPL::StreamKey key;
        // A copy of the descriptor as it was at the call (the core's own may change or go after it).
        std::shared_ptr<const SPL::BaseStreamDescriptor> descriptor;
        UINT32 payloadOffset = 0;
        RecordingPinOutput* output = nullptr; // null when refused
    };

    struct Seek
    {
        REFERENCE_TIME rtStart;
        REFERENCE_TIME rtStop;
        bool bLock;
    };

    // True refuses the stream: CreateStreamOutput then answers null.
    using RefuseRule = std::function<bool(const StreamRequest&)>;
    // Fills a new output's media types from the descriptor, as the filter does.
    using BuildTypes = std::function<void(DMX::IMediaTypeHandler*, const SPL::BaseStreamDescriptor*)>;

    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t* pszName, const SPL::StreamKey& key,
                                               const SPL::BaseStreamDescriptor* pDescriptor,
                                               UINT32 dwPayloadOffset) override
    {
        StreamRequest request;
        request.name = pszName != nullptr ? pszName : L"";
        request.key = key;
        if (pDescriptor != nullptr)
            request.descriptor.reset(pDescriptor->Clone());
        request.payloadOffset = dwPayloadOffset;
        if (!m_fnRefuse || !m_fnRefuse(request))
        {
            m_Outputs.push_back(std::make_unique<RecordingPinOutput>(request.name, key, dwPayloadOffset));
            request.output = m_Outputs.back().get();
            request.output->m_bConnected = m_bConnectOutputs;
            if (m_fnBuildTypes)
                m_fnBuildTypes(request.output, pDescriptor);
        }
        m_Requests.push_back(request);
        return request.output;
    }

    HRESULT SeekInput(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, bool bLock) override
    {
        m_Seeks.push_back({rtStart, rtStop, bLock});
        return m_hrSeek;
    }

    void Notify(UINT32 dwCode) override { m_Notifications.push_back(dwCode); }

    // The output made for the stream of this key (the latest one), or null.
    RecordingPinOutput* OutputFor(const SPL::StreamKey& key) const
    {
        for (auto it = m_Requests.rbegin(); it != m_Requests.rend(); ++it)
            if (it->output != nullptr && it->key == key)
                return it->output;
        return nullptr;
    }
    RecordingPinOutput* OutputNamed(const std::wstring& name) const
    {
        for (auto it = m_Requests.rbegin(); it != m_Requests.rend(); ++it)
            if (it->output != nullptr && it->name == name)
                return it->output;
        return nullptr;
    }

    // Set by the test.
    RefuseRule m_fnRefuse;
    BuildTypes m_fnBuildTypes;
    bool m_bConnectOutputs = true; // the connected flag of every new output
    HRESULT m_hrSeek = S_OK;

    // Recorded, in call order.
    std::vector<StreamRequest> m_Requests;
    std::vector<Seek> m_Seeks;
    std::vector<UINT32> m_Notifications;
    std::vector<std::unique_ptr<RecordingPinOutput>> m_Outputs;
};
} // namespace kolbrin_test
