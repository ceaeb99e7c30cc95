// Transport packet parsing (scanner, consumer with the packet-grid check, header and adaptation field, one
// event per packet) against a loop that only reads the 4 header bytes of each packet, over 32 MiB in memory.
//
// Measured (dev preset, g++ 12, a shared 15-core machine, four runs): the parse 3.1 to 4.4 GB/s, the header
// loop 8 to 14 GB/s; the parse takes 2.0 to 3.8 times as long as the bare header read (about 2.5 in the
// steadiest runs), 40 to 60 ns per packet.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "PacketSum.h"
#include "containers/ts/TSTransportStreamParser.h"
#include "containers/ts/TSTransportStreamParserConsumer.h"
#include "streamlib/ParserProcessor.h"

namespace
{

constexpr size_t kPackets = (32u << 20) / 188;

// PIDs spread over a few streams; every tenth packet has an adaptation field with a PCR, every hundredth
// payload begins with a PES start. Payload bytes are random.
const std::vector<BYTE>& Stream()
{
    static const std::vector<BYTE> data = [] {
        std::vector<BYTE> s(kPackets * 188);
        std::mt19937 random(3);
        for (size_t i = 0; i < kPackets; ++i)
        {
            BYTE* p = s.data() + i * 188;
            for (size_t k = 4; k < 188; ++k)
                p[k] = static_cast<BYTE>(random());
            const unsigned pid = 0x100 + static_cast<unsigned>(i % 5);
            p[0] = 0x47;
            p[1] = static_cast<BYTE>((i % 100 == 0 ? 0x40 : 0) | (pid >> 8));
            p[2] = static_cast<BYTE>(pid);
            p[3] = static_cast<BYTE>((i % 10 == 0 ? 0x30 : 0x10) | (i & 0x0F));
            if (i % 10 == 0)
            {
                p[4] = 7;
                p[5] = 0x10;
            }
        }
        return s;
    }();
    return data;
}

void BM_ParsePackets(benchmark::State& state)
{
    const std::vector<BYTE>& data = Stream();
    SPL::ParserProcessor<SPL_TS::TSTransportStreamParser, SPL_TS::TSTransportStreamParserConsumer, bench::PacketSum>
        processor;
    for (auto _ : state)
    {
        processor.Process(0, data.data(), static_cast<UINT32>(data.size()), 0, 0);
        benchmark::DoNotOptimize(processor.GetStream().m_llSum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ParsePackets);

void BM_ReadHeaderBytes(benchmark::State& state)
{
    const std::vector<BYTE>& data = Stream();
    for (auto _ : state)
    {
        LONGLONG sum = 0;
        for (const BYTE* p = data.data(); p + 188 <= data.data() + data.size(); p += 188)
            if (p[0] == 0x47)
                sum += (((p[1] & 0x1F) << 8) | p[2]) + (p[3] & 0x0F);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ReadHeaderBytes);
} // namespace
