// The filter's side of a fuzz target that takes every stream: each stream the core offers gets a new output of the
// target's kind, kept for the run.
#pragma once

#include <memory>
#include <vector>

#include "core/IDemuxerPullCallback.h"

namespace fuzz
{
template <class Output>
class AcceptAll : public DMX::IDemuxerPullCallback
{
public:
    DMX::IDemuxerPinOutput* CreateStreamOutput(const wchar_t*, const SPL::StreamKey&, const SPL::BaseStreamDescriptor*,
                                               UINT32) override
    {
        m_Outputs.push_back(std::make_unique<Output>());
        return m_Outputs.back().get();
    }
    HRESULT SeekInput(REFERENCE_TIME, REFERENCE_TIME, bool) override { return S_OK; }
    void Notify(UINT32) override {}

    std::vector<std::unique_ptr<Output>> m_Outputs;
};
} // namespace fuzz
