// Format "ps": every pack header, system header and PES packet of a program stream or an MPEG-1 system stream,
// as {"unit": "pack"}, {"unit": "system"} or {"unit": "pes", "stream_id": ..., "sub_id": ... (private_stream_1),
// "length": PES_packet_length, "pts": ..., "dts": ...} with the time stamps in 90 kHz ticks when present.
#include "Dump.h"
#include "PesRouting.h"

namespace
{
// Prints the packets and headers of a program stream or MPEG-1 system stream, which arrive by two
// routes. PES packets reach Notify from the carriers Run subscribes to as the router announces
// them; pack and system headers reach OnOther through the router's own callback. Both routes write
// to the same Output, and the two Print overloads bring different header layouts to the same field
// names.
class PacketPrinter : public SPL::BaseNotify
{
public:
    explicit PacketPrinter(dump::Output& out) : m_Out(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        if (auto* ps = dynamic_cast<SPL_PS::PSPESStream*>(source))
        {
            // The cast to PacketEvent relies on this state check, since a carrier also has a
            // Payload state.
            if (ps->GetState() == SPL_PS::E_PESStreamState::Packet)
                Print(*static_cast<SPL_PS::PSPESStream::PacketEvent*>(ps->GetEvent()));
        }
        else if (auto* ss = dynamic_cast<SPL_SS::SSESStream*>(source))
        {
            if (ss->GetState() == SPL_SS::E_ESStreamState::Packet)
                Print(*static_cast<SPL_SS::SSESStream::PacketEvent*>(ss->GetEvent()));
        }
    }

    void OnOther(SPL::BaseEvent* event)
    {
        const char* unit = nullptr;
        // The header type inside the event decides the name, and the pack headers of both
        // containers become "pack". An event of another type leaves unit null and prints nothing.
        if (dynamic_cast<SPL::BaseEventParser<SPL_PS::PSHdrSysPack>*>(event) != nullptr)
            unit = "system";
        else if (dynamic_cast<SPL::BaseEventParser<SPL_PS::PSPackHeader>*>(event) != nullptr ||
                 dynamic_cast<SPL::BaseEventParser<SPL_SS::SSHdrPack>*>(event) != nullptr)
            unit = "pack";
        if (unit != nullptr)
            m_Out.Unit(event->m_llPosition, dump::Fields().Str("unit", unit));
    }

private:
    void Print(const SPL_PS::PSPESStream::PacketEvent& event)
    {
        const SPL_PS::PSPesPacket& h = *event.GetHeader();
        dump::Fields f;
        f.Str("unit", "pes").Hex("stream_id", h.stream_id);
        if (h.stream_id == SPL_PS::PSPesPacket::STREAM_ID_PRIVATE_1)
            f.Hex("sub_id", h.sub_stream_id);
        f.Int("length", h.PES_packet_length);
        if (h.IsPTSValid())
        {
            f.Int("pts", static_cast<long long>(h.GetPTS()));
            // Flags of 3 mean that both time stamps are present; 2 means PTS alone, and then "dts"
            // is left out.
            if (h.GetPTSDTSFlags() == 3)
                f.Int("dts", static_cast<long long>(SPL_PS::PSPesPacket::TimeStamp(h.DTS)));
        }
        m_Out.Unit(event.m_llPosition, f);
    }
    void Print(const SPL_SS::SSESStream::PacketEvent& event)
    {
        const SPL_SS::SSHdrPacket& h = *event.GetHeader();
        dump::Fields f;
        f.Str("unit", "pes").Hex("stream_id", h.stream_id).Int("length", h.packet_length);
        // This header has one presence flag for each time stamp, so the two are tested
        // independently.
        if (h.m_bPTSPresent)
            f.Int("pts", static_cast<long long>(h.PTS));
        if (h.m_bDTSPresent)
            f.Int("dts", static_cast<long long>(h.DTS));
        m_Out.Unit(event.m_llPosition, f);
    }

    dump::Output& m_Out;
};

class PsFormat : public dump::Format
{
public:
    const char* Name() const override { return "ps"; }
    const char* Help() const override { return "pack headers, system headers and PES packets (MPEG-2 or MPEG-1)"; }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output& out) override
    {
        if (dump::RefuseInPlace(options))
            return 2;
        PacketPrinter printer(out);
        // The auto parameters let one lambda serve both router types, which is why it is passed
        // twice below. It captures printer by reference, so printer has to outlive the run.
        auto setup = [&](auto& router) {
            router.onNewCarrier = [&](auto& carrier) { carrier.Subscribe(&printer); };
            router.onOther = [&](SPL::BaseEvent* event) { printer.OnOther(event); };
        };
        dump::RunPacketStream(options, file, setup, setup);
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(PsFormat);
} // namespace
