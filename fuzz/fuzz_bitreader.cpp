// Input: a script length byte, that many script bytes (top 3 bits the operation, low 5 bits its width), then the
// data the script reads, last, so that libFuzzer's exactly sized copy ends where the data ends.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "streamlib/BitstreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size == 0)
        return 0;
    const size_t scriptSize = input[0] < size - 1 ? input[0] : size - 1;
    const BYTE* script = input + 1;
    const BYTE* data = script + scriptSize;
    const INT32 dataSize = static_cast<INT32>(size - 1 - scriptSize);
    for (const BYTE epb : std::initializer_list<BYTE>{0, 1})
    {
        SPL::BitstreamReader br(epb);
        br.Init(data, dataSize);
        for (size_t i = 0; i < scriptSize; ++i)
        {
            const UINT32 n = script[i] & 0x1F;
            const INT32 bitsLeft = br.GetBitsLeft();
            switch (script[i] >> 5)
            {
            case 0:
            {
                const UINT32 peeked = br.PeekBits(n + 1);
                const UINT32 value = br.ReadBits(n + 1);
                // Without byte dropping every bit read is one bit fewer left.
                if (value != peeked || (!epb && br.GetBitsLeft() != bitsLeft - static_cast<INT32>(n + 1)))
                    __builtin_trap();
                break;
            }
            case 1: br.SkipBits(n * 61); break;
            case 2: br.ReadUE(); break;
            case 3: br.ReadSE(); break;
            case 4: br.ReadBits(n + 33); break;
            case 5: // a computed size, negative too
                br.Init(data + (n < static_cast<UINT32>(dataSize) ? n : 0), dataSize - 2 * static_cast<INT32>(n));
                break;
            default:
                if (br.HasMoreData() && br.GetBitsLeft() <= 0)
                    __builtin_trap();
                break;
            }
        }
    }
    return 0;
}
