// The filter's output pins in order of creation, each entry holding one reference on its pin. The index of a pin
// is its output number. Pins are added on the pull thread while the graph's threads walk the list, so every
// operation takes the list's reader/writer lock itself (write for Add and RemoveAll, read for the rest); the
// fan-outs call the pins in list order and ignore their answers.
#pragma once

#include <vector>

#include "filter/DemuxerPinOutput.h"
#include "streamlib/sys/LockRW.h"

namespace DMX
{
class OutPins
{
public:
    OutPins() = default;
    OutPins(const OutPins&) = delete;
    OutPins& operator=(const OutPins&) = delete;
    // Releases no pin: the filter empties the list with RemoveAll first.
    virtual ~OutPins();

    // The reference the caller took passes to the list.
    void Add(DemuxerPinOutput* pPin);
    UINT32 GetCount();
    // Not referenced; null when the index is not below the count.
    DemuxerPinOutput* GetPin(UINT32 index);

    void ActivateAll();
    void DeactivateAll();
    void BeginFlush();
    void EndFlush();
    void EndOfStream();
    // True while some pin with a connected peer has not yet sent end of stream in its segment.
    bool HasPendingEndOfStream();
    // The calling thread's run of deliveries begins on every pin (see CSubAllocator::BeginRun).
    void BeginRun();
    void SendAnyway();
    // Every connected pin and its peer disconnected on both sides.
    void DisconnectAll();
    // DisconnectAll, then every list reference released, first pin first.
    void RemoveAll();

private:
    template <class F> void ForEach(F f)
    {
        SPL_SYS::LockRead lock(&m_Lock);
        for (DemuxerPinOutput* pPin : m_Pins)
            f(pPin);
    }

    std::vector<DemuxerPinOutput*> m_Pins;
    SPL_SYS::LockRW m_Lock;
};
} // namespace DMX
