// Format "pes-payload": writes the payload bytes of one stream of a program stream or an MPEG-1 system stream,
// as its carrier hands them out, to a file:
//   kolbrin-dump pes-payload FILE --stream-id 0xE0 [--sub-id 0x80] --out FILE2
// Without --sub-id every sub-stream of the stream_id is written.
#include <cstdio>
#include <memory>

#include "Dump.h"
#include "PesRouting.h"

namespace
{
// Copies the payload of chosen carriers of a packet stream to a file. Run checks the options,
// opens the output and installs a callback that subscribes one PayloadWriter to each carrier whose
// key matches. During RunPacketStream the carriers notify the writer, which appends the bytes of
// Payload events. A write error does not stop the run; it is kept in a flag that Run reads
// afterwards.
class PayloadWriter : public SPL::BaseNotify
{
public:
    explicit PayloadWriter(std::FILE* out) : m_pOut(out) {}

    void Notify(SPL::StreamStateHelper* source) override
    {
        SPL::BaseEvent* event = nullptr;
        // The concrete type tells the two containers apart. In any state but Payload the event
        // stays null and nothing is written.
        if (auto* ps = dynamic_cast<SPL_PS::PSPESStream*>(source))
            event = ps->GetState() == SPL_PS::E_PESStreamState::Payload ? ps->GetEvent() : nullptr;
        else if (auto* ss = dynamic_cast<SPL_SS::SSESStream*>(source))
            event = ss->GetState() == SPL_SS::E_ESStreamState::Payload ? ss->GetEvent() : nullptr;
        if (event != nullptr && event->m_dwLength != 0 &&
            std::fwrite(event->m_pData, 1, event->m_dwLength, m_pOut) != event->m_dwLength)
            m_bFailed = true;
    }
    bool Failed() const { return m_bFailed; }

private:
    std::FILE* m_pOut;
    bool m_bFailed = false;
};

class PesPayloadFormat : public dump::Format
{
public:
    const char* Name() const override { return "pes-payload"; }
    const char* Help() const override
    {
        return "the payload of one stream to a file: --stream-id ID [--sub-id ID] --out FILE";
    }
    int Run(const dump::Options& options, const dump::FileBytes& file, dump::Output&) override
    {
        if (dump::RefuseInPlace(options))
            return 2;
        const long long streamId = options.Number("stream-id", -1);
        const long long subId = options.Number("sub-id", -1);
        const std::string path = options.Value("out");
        // A missing --sub-id also gives -1, but there it means no filter. These checks come before
        // fopen because "wb" empties an existing file.
        if (streamId < 0 || streamId > 0xFF || subId > 0xFF || path.empty())
        {
            std::fprintf(stderr, "kolbrin-dump: pes-payload needs --stream-id ID and --out FILE\n");
            return 2;
        }
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
        if (!out)
        {
            std::fprintf(stderr, "kolbrin-dump: cannot write %s\n", path.c_str());
            return 1;
        }
        PayloadWriter writer(out.get());
        auto setup = [&](auto& router) {
            router.onNewCarrier = [&](auto& carrier) {
                const SPL::StreamKey& key = carrier.GetKey();
                if (key.m_bStreamId == streamId && (subId < 0 || key.m_bSubStreamId == subId))
                    carrier.Subscribe(&writer);
            };
        };
        dump::RunPacketStream(options, file, setup, setup);
        // The flush is explicit because the result of the deleter's fclose is lost, and buffered
        // bytes may fail only when they are pushed out.
        if (writer.Failed() || std::fflush(out.get()) != 0)
        {
            std::fprintf(stderr, "kolbrin-dump: writing %s failed\n", path.c_str());
            return 1;
        }
        return 0;
    }
};
KOLBRIN_DUMP_FORMAT(PesPayloadFormat);
} // namespace
