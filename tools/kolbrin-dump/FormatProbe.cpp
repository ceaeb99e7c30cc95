// Format "probe": what each container probe says of the start of a file. The probes see one buffer, the first
// 256 KiB of the file (the whole file when it is shorter), as container detection reads it; the chunk options
// change nothing. One line, the probes in the order detection asks them, then the container of the first that
// answered true ("ts", "ps", "pes", "ss" or "pva"; "none" when none did):
//   {"probe": {"ts": true, "packet_size": 188, "ps": false, "pes": false, "ss_pack": false, "ss_packet": false,
//              "pva": false, "container": "ts"}}
// "packet_size" is the packet size the transport-stream probe measured, given only when it answered true; "ps" is
// the program-stream probe, "pes" the PES-sequence probe, "ss_pack" and "ss_packet" the MPEG-1 system-stream
// probes by pack and by packet.
#include <algorithm>

#include "Dump.h"
#include "TransportDemux.h"
#include "containers/ps/DetectPES.h"
#include "containers/pva/PVAStreamDescriptor.h"
#include "containers/ss/SSSystemStreamDescriptor.h"

namespace
{
class ProbeFormat : public dump::Format
{
public:
    const char* Name() const override { return "probe"; }
    const char* Help() const override { return "what each container probe says of the first 256 KiB"; }
    int Run(const dump::Options&, const dump::FileBytes& file, dump::Output& out) override
    {
        const BYTE* data = file.data();
        const UINT32 size = static_cast<UINT32>(std::min(file.size(), dump::kProbeBytes));
        SPL_PS::DetectPES pes;
        SPL_SS::SSSystemStreamDescriptor ss;
        SPL_PVA::PVAStreamDescriptor pva;
        const char* container = nullptr;
        auto first = [&container](bool answer, const char* name)
        {
            if (answer && container == nullptr)
                container = name;
            return answer;
        };
        dump::Fields probe;
        BYTE packetSize = 0;
        const bool transport = first(dump::IsTransportStream(file, &packetSize), "ts");
        probe.Bool("ts", transport);
        if (transport)
            probe.UInt("packet_size", packetSize);
        probe.Bool("ps", first(pes.DetectProgramStream(data, size), "ps"))
            .Bool("pes", first(pes.Detect(data, size), "pes"))
            .Bool("ss_pack", first(ss.DetectByPack(data, size), "ss"))
            .Bool("ss_packet", first(ss.DetectByPacket(data, size), "ss"))
            .Bool("pva", first(pva.Detect(data, size), "pva"))
            .Str("container", container != nullptr ? container : "none");
        out.Line(dump::Fields().Obj("probe", probe));
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(ProbeFormat);
} // namespace
