// The filter's side at its least, for the core's benchmarks: every stream the core offers gets a connected output
// that only adds up what reaches it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/IDemuxerPinOutput.h"
#include "core/IDemuxerPullCallback.h"

namespace bench
{
// A connected output that only counts.
class NullOutput : public DMX::IDemuxerPinOutput
{
public:
    HRESULT DeliverSample(const BYTE* pData, UINT32 dwLength, const DMX::SampleInfo* pInfo) override
    {
        if (m_pCheck != nullptr && *m_pCheck && pInfo->m_bCopy == 0)
            (*m_pCheck)(pData, dwLength, pInfo->m_llPosition);
        m_llBytes += dwLength + pData[0];
        m_llTimed += pInfo->m_rtStreamTime != TIME_NOT_SET ? 1 : 0;
        ++m_llSamples;
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
    HRESULT EndOfStream() override { return S_OK; }
    bool IsPESOutput() override { return false; }
    bool IsConnected() override { return true; }
    HRESULT QuerySink() override { return 0; }

    long long m_llBytes = 0;
    long long m_llTimed = 0;
    long long m_llSamples = 0;
    // Where set, asked of every sample not marked as a copy (whether it lies in its call's window).
    const std::function<void(const BYTE*, UINT32, LONGLONG)>* m_pCheck = nullptr;
};

class NullOutputs : public DMX::IDemuxerPullCallback
{
public:
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t*, const SPL::StreamKey&, const SPL::BaseStreamDescriptor*,
                                               UINT32) override
    {
        m_Outputs.push_back(std::make_unique<NullOutput>());
        m_Outputs.back()->m_pCheck = &m_Check;
        return m_Outputs.back().get();
    }
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return S_OK; }
    void Notify(UINT32) override {}

    // Samples delivered to every output so far.
    long long Samples() const
    {
        long long n = 0;
        for (const auto& o : m_Outputs)
            n += o->m_llSamples;
        return n;
    }

    std::vector<std::unique_ptr<NullOutput>> m_Outputs;
    std::function<void(const BYTE*, UINT32, LONGLONG)> m_Check;
};
} // namespace bench
