// Input: the first byte chooses whether the stream tells its size (bit 0); the rest is a parameter stream handed
// to the demultiplexer's parameter set. A refused stream must change nothing; an accepted one must save bytes
// that load again into the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/ByteStream.h"
#include "support/DemuxerConfigHost.h"

namespace
{
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::vector<BYTE> Saved(IModuleConfig* config)
{
    kolbrin_test::ByteStream stream;
    Check(config->Save(&stream, TRUE) == S_OK);
    return stream.data;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    kolbrin_test::HostRef host;
    const std::vector<BYTE> before = Saved(host.Config());
    kolbrin_test::ByteStream stream(std::vector<BYTE>(data + 1, data + size), (data[0] & 1) != 0);
    const HRESULT hr = host.Config()->Load(&stream);
    const std::vector<BYTE> after = Saved(host.Config());
    if (hr != S_OK)
    {
        Check(after == before);
        return 0;
    }
    kolbrin_test::HostRef again;
    kolbrin_test::ByteStream copy(after);
    Check(again.Config()->Load(&copy) == S_OK);
    Check(Saved(again.Config()) == after);
    return 0;
}
