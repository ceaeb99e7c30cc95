// Input: a selector byte (program stream, MPEG-1 system stream or PVA file), a seed byte (windows, resets, the
// point where detection is completed, sub-picture support), then the data. The core's container runs over the
// data with its stream detectors, the carrier templates they build and the real dispatcher, every sample going
// to an output that checks it lies inside the window being processed; detection is completed somewhere in the
// data (also more than once), each time followed by a reset as the core's initial parse is, and once more at the
// end, then the data is fed again.
#include <cstddef>
#include <cstdint>
#include <random>

#include "CoreHarness.h"
#include "core/streams/ContainerProcessors.h"

namespace
{
using namespace DMX::STREAMS;

template <class P> void Run(fuzz::Core& core, const BYTE* data, UINT32 size, std::mt19937& rng)
{
    P processor;
    auto& container = processor.GetStream();
    container.SetStreamFactory(&core.dispatcher, 0);
    const auto complete = [&]
    {
        container.IsDetected(rng() % 2 == 0);
        container.CompleteDetection();
    };
    fuzz::FeedWindows(processor, core, data, size, rng, complete);
    complete();
    processor.Reset();
    core.dispatcher.ResetTime();
    fuzz::FeedWindows(processor, core, data, size, rng);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 0x100000)
        return 0;
    const BYTE which = static_cast<BYTE>(data[0] % 3);
    std::mt19937 rng(data[1]);
    const BYTE* bytes = data + 2;
    const UINT32 n = static_cast<UINT32>(size - 2);
    fuzz::Core core;
    core.settings.m_bSubpictureSupport = static_cast<BYTE>(rng() % 2);
    if (which == 0)
        Run<ProcessorDPS>(core, bytes, n, rng);
    else if (which == 1)
        Run<ProcessorDSS>(core, bytes, n, rng);
    else
        Run<ProcessorDPVA>(core, bytes, n, rng);
    return 0;
}
