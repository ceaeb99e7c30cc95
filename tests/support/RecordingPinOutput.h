// A stream output for tests of the core: DMX::IDemuxerPinOutput and DMX::IMediaTypeHandler, as the filter's output
// pin is both, recording what the core does to it. It answers as the pin does: nothing is delivered while it is
// not connected, a delivery of length 0 does nothing, and end of stream leaves once per segment.
#pragma once

#include <string>
#include <vector>

#include "core/IDemuxerPinOutput.h"
#include "streamlib/StreamKey.h"
#include "support/RecordingMediaTypeHandler.h"

namespace kolbrin_test
{
class RecordingPinOutput : public DMX::IDemuxerPinOutput, public RecordingMediaTypeHandler
{
public:
    enum class Call
    {
        Sample,
        NewSegment,
        EndOfStream,
    };

    struct Sample
    {
        const BYTE* pData;       // where the core's data lay (valid only during the call)
        std::vector<BYTE> bytes; // a copy of it
        DMX::SampleInfo info;
    };

    struct Segment
    {
        REFERENCE_TIME rtStart;
        REFERENCE_TIME rtStop;
        double dRate;
    };

    RecordingPinOutput() = default;
    RecordingPinOutput(std::wstring name, const SPL::StreamKey& key, UINT32 payloadOffset)
        : m_strName(std::move(name)), m_Key(key), m_dwPayloadOffset(payloadOffset)
    {
    }

    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
    {
        if (!m_bConnected)
        {
            ++m_dwRefused;
            return S_FALSE;
        }
        if (dwLength == 0)
            return S_OK;
        if (FAILED(m_hrDeliver))
            return m_hrDeliver;
        m_Samples.push_back(
            {pData, std::vector<BYTE>(pData, pData + dwLength), pInfo != nullptr ? *pInfo : DMX::SampleInfo{}});
        m_Calls.push_back(Call::Sample);
        return m_hrDeliver;
    }

    HRESULT NewSegment(REFERENCE_TIME rtStart, REFERENCE_TIME rtStop, double dRate) override
    {
        m_Segments.push_back({rtStart, rtStop, dRate});
        m_Calls.push_back(Call::NewSegment);
        m_bEndOfStreamSent = false;
        return S_OK;
    }

    HRESULT EndOfStream() override
    {
        ++m_dwEndOfStreamCalls;
        if (m_bEndOfStreamSent || !m_bConnected)
            return S_FALSE;
        m_bEndOfStreamSent = true;
        m_Calls.push_back(Call::EndOfStream);
        return S_OK;
    }

    bool IsPESOutput() override { return m_bPESOutput; }
    bool IsConnected() override { return m_bConnected; }
    HRESULT QuerySink() override
    {
        ++m_dwQuerySinkCalls;
        return 0;
    }

    // Data bytes delivered, in order, as one run.
    std::vector<BYTE> DeliveredBytes() const
    {
        std::vector<BYTE> all;
        for (const Sample& s : m_Samples)
            all.insert(all.end(), s.bytes.begin(), s.bytes.end());
        return all;
    }
    // End of stream left this output (S_OK answered) this many times.
    size_t EndOfStreamCount() const
    {
        size_t n = 0;
        for (Call c : m_Calls)
            n += c == Call::EndOfStream ? 1 : 0;
        return n;
    }

    // What the output was made with.
    std::wstring m_strName;
    SPL::StreamKey m_Key;
    UINT32 m_dwPayloadOffset = 0;

    // Set by the test.
    bool m_bConnected = true;
    bool m_bPESOutput = false;
    HRESULT m_hrDeliver = S_OK; // answered to deliveries on a connected output; a failure records nothing

    // Recorded.
    std::vector<Sample> m_Samples;
    std::vector<Segment> m_Segments;
    std::vector<Call> m_Calls;
    DWORD m_dwRefused = 0; // deliveries answered S_FALSE because the output was not connected
    DWORD m_dwEndOfStreamCalls = 0;
    DWORD m_dwQuerySinkCalls = 0;
    bool m_bEndOfStreamSent = false;
};
} // namespace kolbrin_test
