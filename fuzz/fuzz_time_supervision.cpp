// Input: a stream count and one byte per stream (media kind, time-synchronised or not, stream-id key or PID key
// with one of two programs or none), then records of an operation byte and three 64-bit values: a time stamp
// through the common supervisor with its calculated time and threshold, a reset of every stream, a seek base for
// one stream, or the removal of every supervisor. Any value is allowed, the threshold too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/IStreamInfo.h"
#include "core/TimeSupervisorCommon.h"

namespace
{
class Sink : public DMX::IStreamInfo
{
public:
    Sink(const SPL::StreamKey& key, UINT32 kind, bool sync) : m_Key(key), m_dwKind(kind), m_bSync(sync) {}
    UINT32 GetPayloadOffset() override { return 0; }
    const SPL::StreamKey* GetStreamKey() override { return &m_Key; }
    void SetStreamKey(const SPL::StreamKey& key) override { m_Key = key; }
    UINT32 GetMediaKind() override { return m_dwKind; }
    bool IsTimeSynchronized() override { return m_bSync; }
    void SetDiscontinuity() override
    {
        // A stream that keeps no time line never restarts one.
        if (!m_bSync)
            __builtin_trap();
    }

private:
    SPL::StreamKey m_Key;
    UINT32 m_dwKind;
    bool m_bSync;
};

LONGLONG Read64(const uint8_t* p)
{
    uint64_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return static_cast<LONGLONG>(v);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t count = 1 + data[0] % 6;
    if (size < 1 + count)
        return 0;
    std::vector<std::unique_ptr<Sink>> sinks;
    DMX::TimeSupervisorCommon supervisor;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t b = data[1 + i];
        static constexpr UINT32 kPrograms[] = {1, 2, SPL::PROGRAM_NONE};
        const SPL::StreamKey key =
            (b & 8) != 0 ? SPL::StreamKey(0, static_cast<BYTE>(0xE0 + i), 0, 0, 0)
                         : SPL::StreamKey(kPrograms[(b >> 4) % 3], 0, 0, 0x100 + static_cast<UINT32>(i), 1);
        sinks.push_back(std::make_unique<Sink>(key, b & 3, (b & 4) == 0));
        supervisor.AddStream(sinks.back().get());
    }
    constexpr size_t kRecord = 1 + 3 * 8;
    for (size_t at = 1 + count; at + kRecord <= size; at += kRecord)
    {
        const uint8_t op = data[at];
        Sink& sink = *sinks[op % count];
        const LONGLONG pts = Read64(data + at + 1);
        const LONGLONG calculated = Read64(data + at + 9);
        const LONGLONG threshold = Read64(data + at + 17);
        switch (op >> 5)
        {
        case 5:
            supervisor.ResetAll();
            break;
        case 6:
            supervisor.SetSynchroBase(*sink.GetStreamKey(), pts, calculated);
            break;
        case 7:
            supervisor.Clear();
            break;
        default:
        {
            const REFERENCE_TIME time = supervisor.ProcessTime(pts, calculated, &sink, threshold);
            // A time stamp gets a time; only an unset one answers none.
            if ((pts == TIME_NOT_SET) != (time == TIME_NOT_SET))
                __builtin_trap();
            break;
        }
        }
    }
    return 0;
}
