// What the formats of bare elementary streams share (mpa, ac3, dts, adts, latm): a unit line for every event
// their stream publishes, and the detect line of detection run strictly and leniently over what the core probes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "Dump.h"
#include "UnitPrinters.h"
#include "streamlib/BaseEvent.h"
#include "streamlib/StreamState.h"

namespace dump
{
// A unit line at every state change of stream S, at its current event (header kind H); describe(event) gives
// the line's fields. Every event of these streams is a frame: with markAccessUnits each line gets "au": true
// (inside a container, where the units of several streams meet, each stream prints in its own lane).
template <class S, class H, class Describe> class EventPrinter : public SPL::BaseNotify
{
public:
    // sink: where the units go instead of the output (UnitPrinters.h), null for the output.
    EventPrinter(Output& out, Describe describe, bool markAccessUnits = false, int lane = 0,
                 UnitSink* sink = nullptr)
        : m_Out(out), m_Describe(std::move(describe)), m_bMarkAccessUnits(markAccessUnits), m_nLane(lane),
          m_pSink(sink)
    {
    }

    void Notify(SPL::StreamStateHelper* source) override
    {
        const auto& event = *static_cast<SPL::BaseEventParser<H>*>(static_cast<S*>(source)->GetEvent());
        Fields fields = m_Describe(event);
        if (m_pSink != nullptr)
            return m_pSink->OnUnit(event.m_llPosition, fields, true);
        if (m_bMarkAccessUnits)
            fields.Bool("au", true);
        m_Out.Unit(event.m_llPosition, fields, m_nLane);
    }

private:
    Output& m_Out;
    Describe m_Describe;
    bool m_bMarkAccessUnits;
    int m_nLane;
    UnitSink* m_pSink;
};

// Runs parser P, consumer C and stream S over the file, with an EventPrinter on the stream.
template <class P, class C, class S, class H, class Describe>
void RunPrinted(const Options& options, const dump::FileBytes& file, Output& out, Describe describe)
{
    EventPrinter<S, H, Describe> printer(out, std::move(describe));
    RunProcessor<P, C, S>(options, file, [&](S& stream) { stream.Subscribe(&printer); });
}

// The bytes detection sees of a bare stream, as the core probes it: at most the first 2 MiB.
inline UINT32 ProbeSize(const dump::FileBytes& file)
{
    return static_cast<UINT32>(std::min<std::size_t>(file.size(), 2 << 20));
}

// The detect line of descriptor D: {"strict", "lenient"}, then "first_frame" where D keeps one and the lenient
// run marked it, then what found(header, fields) adds from the lenient run's header when it detected.
template <class D, class Found> Fields DetectStrictLenient(const dump::FileBytes& file, Found found)
{
    const UINT32 probe = ProbeSize(file);
    D strict, lenient;
    const bool bStrict = strict.Detect(file.data(), probe, true);
    const bool bLenient = lenient.Detect(file.data(), probe, false);
    Fields detect;
    detect.Bool("strict", bStrict).Bool("lenient", bLenient);
    if constexpr (requires { lenient.GetFirstFrame(); })
    {
        if (lenient.GetFirstFrame() != nullptr)
            detect.Int("first_frame", lenient.GetFirstFrame() - file.data());
    }
    if (bLenient)
        found(lenient.GetHeader(), detect);
    return detect;
}
} // namespace dump
