// PES payloads taken from the generated streams for the parsers that read one header per payload (LPCM, AES3,
// the LATM stream's own processing), without the library's containers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestStreams.h"

namespace kolbrin_test
{
struct PayloadChunk
{
    std::int64_t pos = 0; // of the first byte in the source (in the ffmpeg output for SplitByProbeSizes)
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    bool start = false; // the first chunk of a PES payload
};

// The first audio stream of the file with what ffprobe says of it; index -1 when there is none.
struct ProbeAudio
{
    int index = -1;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    int bits = 0; // bits_per_raw_sample, else from the sample format
};
ProbeAudio ProbeFirstAudio(const std::string& stream);

// `ffmpeg -i stream -map 0:a -c copy -f data`: the audio packets back to back; empty when ffmpeg fails.
std::vector<std::uint8_t> AudioPacketsByFfmpeg(const std::string& stream);
// Cuts back-to-back packets at the sizes ffprobe lists for the stream index, each chunk a payload start; empty
// when the sizes do not add up to the bytes.
std::vector<PayloadChunk> SplitByProbeSizes(const std::vector<std::uint8_t>& bytes,
                                            const std::vector<ProbePacket>& packets, int streamIndex);
// Program stream: the PES packet (private_stream_1) at each position ffprobe lists for the stream index, from
// the byte after its sub-stream id to the packet end; *subStreamId gets the last sub-stream id seen.
std::vector<PayloadChunk> PrivateStreamPayloads(const std::vector<std::uint8_t>& file,
                                                const std::vector<ProbePacket>& packets, int streamIndex,
                                                std::uint8_t* subStreamId);
// Transport stream of 188-byte packets: each packet's share of the PID's PES payloads, in order.
std::vector<PayloadChunk> TransportPayloadChunks(const std::vector<std::uint8_t>& file, unsigned pid);
// Joins each PES payload's chunks into one buffer per payload (kept in *storage).
std::vector<PayloadChunk> JoinPayloads(const std::vector<PayloadChunk>& chunks,
                                       std::vector<std::vector<std::uint8_t>>* storage);
} // namespace kolbrin_test
