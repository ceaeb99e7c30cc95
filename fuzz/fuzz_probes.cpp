// Input: the bytes of a probe buffer. Every container probe runs over them, as container detection runs them over
// the start of a source, and each answer is checked against what it promises.
#include <cstddef>
#include <cstdint>

#include "containers/ps/DetectPES.h"
#include "containers/pva/PVAStreamDescriptor.h"
#include "containers/ss/SSSystemStreamDescriptor.h"
#include "containers/ts/TSStreamDescriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    const UINT32 n = static_cast<UINT32>(size);
    SPL_TS::TSStreamDescriptor ts;
    const bool transport = ts.Detect(data, n);
    if (transport && (ts.GetPacketSize() < 188 || ts.GetPacketSize() > 204 || ts.GetPacketSize() % 4 != 0))
        __builtin_trap();
    SPL_PS::DetectPES pes;
    pes.DetectProgramStream(data, n);
    pes.Detect(data, n);
    SPL_SS::SSSystemStreamDescriptor ss;
    if (ss.DetectByPack(data, n) != ss.IsDetected())
        __builtin_trap();
    ss.DetectByPacket(data, n);
    SPL_PVA::PVAStreamDescriptor pva;
    if (pva.Detect(data, n) && (!pva.IsDetected() || !pva.m_PVAHdr.IsValid() || pva.m_PVAHdr.GetTotalSize() > n))
        __builtin_trap();
    return 0;
}
