// Input: a hint byte, a key byte, then the data. The type detection is fed the data as payload chunks whose
// sizes and payload-start flags the data's own bytes choose, asked after each whether it has decided and
// forced at the end. Then the data runs as a program stream through a stream detector for its first stream,
// whose built streams get it all again, as after a demultiplexer's initial parse.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "containers/ps/PSProgramStreamParser.h"
#include "containers/ps/PSProgramStreamParserConsumer.h"
#include "containers/templates/CommonStreamDetector.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/ProcessorFeed.h"

namespace
{
class Container : public SPL::BaseEventConsumer
{
public:
    using Detector = SPL::CommonStreamDetector<Container, SPL_PS::PSPESStream>;

    bool OnEvent(SPL::BaseEvent* event, SPL::SkipInfo* info) override
    {
        auto* packet = dynamic_cast<SPL_PS::PSPESStream::PacketEvent*>(event);
        if (packet == nullptr)
        {
            info->skip = 1;
            return true;
        }
        const SPL_PS::PSPesPacket& h = *packet->GetHeader();
        const SPL::StreamKey key(0, h.stream_id, h.stream_id == 0xBD ? h.sub_stream_id : 0, 0, 0);
        auto found = streams.find(key);
        if (found != streams.end())
            return found->second->OnEvent(event, info);
        if (!detecting)
            return skipper.OnEvent(event, info);
        if (!detector)
            detector = std::make_unique<Detector>(key, this, hint);
        const bool answer = detector->OnEvent(event, info);
        detector->Detect(false);
        return answer;
    }
    bool OnPayload(LONGLONG, const BYTE*, UINT32, SPL::SkipInfo*, BYTE) override { return true; }
    bool OnRawData(LONGLONG, const BYTE*, UINT32) override { return true; }
    void Reset() override
    {
        for (auto& entry : streams)
            entry.second->Reset();
    }
    void EndOfStream()
    {
        for (auto& entry : streams)
            entry.second->EndOfStream();
    }
    void OnStreamDetected(SPL_PS::PSPESStream* stream) { streams[stream->GetKey()].reset(stream); }

    UINT32 hint = 0;
    bool detecting = true;
    std::unique_ptr<Detector> detector;
    std::map<SPL::StreamKey, std::unique_ptr<SPL_PS::PSPESStream>> streams;
    SPL_PS::PSPESStream skipper{SPL::StreamKey(), nullptr};
};

using Processor = SPL::ParserProcessor<SPL_PS::PSProgramStreamParser, SPL_PS::PSProgramStreamParserConsumer, Container>;

// The whole input in one window, presented again until nothing moves.
void Feed(Processor& processor, const BYTE* data, UINT32 size)
{
    SPL::FeedWindowed(processor, data, size, SPL::FixedChunks{size}, SPL::FeedEnd::EndOfStream);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 2 || size > 0x100000)
        return 0;
    const UINT32 hint = input[0] & 0x1F;
    static const SPL::StreamKey kKeys[] = {
        SPL::StreamKey(0, 0xE0, 0, 0, 0), SPL::StreamKey(0, 0xC0, 0, 0, 0), SPL::StreamKey(0, 0xBD, 0x80, 0, 0),
        SPL::StreamKey(0, 0xBF, 0, 0, 0), SPL::StreamKey(1, 0, 0, 0x100, 1)};
    const SPL::StreamKey& key = kKeys[input[1] % 5];
    const BYTE* data = input + 2;
    const UINT32 n = static_cast<UINT32>(size - 2);

    SPL::DetectStreams detector(key, hint);
    for (UINT32 at = 0; at < n;)
    {
        const BYTE choice = data[at];
        const UINT32 length = 1 + (choice & 0x3F) * 37u;
        const UINT32 chunk = length < n - at ? length : n - at;
        detector.Feed(data + at, chunk, choice >> 7, (choice & 0x40) != 0 ? 0 : SPL::DetectStreams::TIME_UNSET);
        detector.Detect(false);
        at += chunk;
    }
    detector.Detect(true);

    Processor processor;
    processor.GetStream().hint = hint;
    Feed(processor, data, n);
    processor.GetStream().detecting = false;
    if (processor.GetStream().detector)
        processor.GetStream().detector->CreateStream();
    processor.Reset();
    Feed(processor, data, n);
    return 0;
}
