// The filter's side at its least, for the core's benchmarks: every stream the core offers gets a connected output
// that only adds up what reaches it.
#pragma once

#include <memory>
#include <vector>

#include "PullDriver.h"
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
        // Inline, as cheap as the check can be: the sample's cost is what is measured.
        if (m_pDriver != nullptr && pInfo->m_bCopy == 0 &&
            !m_pDriver->CheckSample(pData, dwLength, pInfo->m_llPosition))
            ++m_llMisplaced;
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
    long long m_llMisplaced = 0;
    // Where set, asked of every sample not marked as a copy whether it lies in the window of its call.
    dump::PullDriver* m_pDriver = nullptr;
};

class NullOutputs : public DMX::IDemuxerPullCallback
{
public:
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t*, const SPL::StreamKey&, const SPL::BaseStreamDescriptor*,
                                               UINT32) override
    {
        m_Outputs.push_back(std::make_unique<NullOutput>());
        m_Outputs.back()->m_pDriver = m_pDriver;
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

    // The driver every output, present and future, asks about its samples; null: none is asked.
    void SetDriver(dump::PullDriver* pDriver)
    {
        m_pDriver = pDriver;
        for (const auto& o : m_Outputs)
            o->m_pDriver = pDriver;
    }
    // Samples outside the window of their call, over every output.
    long long Misplaced() const
    {
        long long n = 0;
        for (const auto& o : m_Outputs)
            n += o->m_llMisplaced;
        return n;
    }

    std::vector<std::unique_ptr<NullOutput>> m_Outputs;

private:
    dump::PullDriver* m_pDriver = nullptr;
};
} // namespace bench
