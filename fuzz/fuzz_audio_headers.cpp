// The MPEG audio, AC-3 and DTS header readers and detectors over arbitrary bytes, plus a check that each
// parser's memchr scan finds exactly what the byte scan finds.
#include <cstddef>
#include <cstdint>

#include "streamlib/formats/ac3/AC3Parser.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSParser.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/mpa/AESParser.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"

namespace
{
template <class Parser, class Hdr> void Scan(const BYTE* data, UINT32 size)
{
    Parser fast, bytewise;
    fast.SetData(data, size);
    bytewise.SetData(data, size);
    Hdr h;
    for (;;)
    {
        const BYTE* p = fast.FindNext();
        if (p != bytewise.SPL::BaseParserSimple::FindNext() || fast.GetPosition() != bytewise.GetPosition())
            __builtin_trap();
        if (p == nullptr)
            break;
        // Exactly the bytes to the end of the data, as the processors hand them.
        h.Read(p, fast.GetUnitSize());
        // A skip counts from the unit start: at least 1, or the scan finds the same unit again.
        const INT32 skip = 1 + p[fast.GetUnitSize() - 1] % 8;
        fast.Skip(skip);
        bytewise.Skip(skip);
    }
}

template <class Descriptor> void Detect(const BYTE* data, UINT32 size)
{
    Descriptor strict, lenient;
    strict.Detect(data, size, true);
    lenient.Detect(data, size, false);
    // A second call goes on from what the first left (the DTS count).
    lenient.Detect(data, size, false);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const UINT32 n = static_cast<UINT32>(size);
    Scan<SPL_AES::AESParser, SPL_AES::AESHdr>(data, n);
    Scan<SPL_AC3::AC3Parser, SPL_AC3::AC3Hdr>(data, n);
    Scan<SPL_DTS::DTSParser, SPL_DTS::DTSHdr>(data, n);
    Detect<SPL_AES::AESStreamDescriptor>(data, n);
    Detect<SPL_AC3::AC3StreamDescriptor>(data, n);
    Detect<SPL_DTS::DTSStreamDescriptor>(data, n);
    SPL_AES::AESHdr a;
    SPL_AC3::AC3Hdr c;
    SPL_DTS::DTSHdr d;
    a.Read(data, n);
    c.Read(data, n);
    d.Read(data, n);
    return 0;
}
