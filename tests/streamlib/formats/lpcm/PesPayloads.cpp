/*
 * Cuts audio payloads out of media files so that header parsers can be tested without a container
 * reader. ffprobe and ffmpeg run as shell commands, and their text or output file supplies the
 * stream facts, packet sizes and positions that the cutting functions work from. Chunks point into
 * the caller's byte buffer and own nothing, so that buffer must outlive them. Input that does not
 * fit the expected layout gives an empty list instead of a partial one, which lets a test check
 * just for emptiness.
 */
#include "PesPayloads.h"

#include <cstdlib>

namespace kolbrin_test
{
namespace
{
std::string Basename(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Skips index commas and returns the text up to the next one. In "1,pcm_dvd,s16" index 1 starts
// behind the first comma and gives "pcm_dvd". For the last column find returns npos and substr
// stops at the line end; a missing column gives an empty string, which atoi turns into 0.
std::string Field(const std::string& line, size_t index)
{
    size_t from = 0;
    for (size_t i = 0; i < index; ++i)
    {
        from = line.find(',', from);
        if (from == std::string::npos)
            return "";
        ++from;
    }
    return line.substr(from, line.find(',', from) - from);
}
} // namespace

ProbeAudio ProbeFirstAudio(const std::string& stream)
{
    ProbeAudio audio;
    const std::string out =
        RunCommand("ffprobe -v error -select_streams a:0 -show_entries "
                   "stream=index,codec_name,sample_rate,channels,bits_per_raw_sample,sample_fmt -of csv=p=0 '" +
                   stream + "'");
    // The columns come in ffprobe's own order: index, codec_name, sample_fmt, sample_rate, channels,
    // bits_per_raw_sample.
    const std::string line = out.substr(0, out.find('\n'));
    // No output means no audio stream or a failed command; the result then keeps index -1.
    if (line.empty())
        return audio;
    audio.index = std::atoi(Field(line, 0).c_str());
    audio.codec = Field(line, 1);
    const std::string format = Field(line, 2);
    audio.sampleRate = std::atoi(Field(line, 3).c_str());
    audio.channels = std::atoi(Field(line, 4).c_str());
    audio.bits = std::atoi(Field(line, 5).c_str());
    // ffprobe may give no number here, and atoi then yields 0. rfind with position 0 tests for a
    // prefix, so "s16p" counts as 16 bits too; s32 is taken as a carrier of 24-bit samples, and
    // other formats stay at 0.
    if (audio.bits == 0)
        audio.bits = format.rfind("s16", 0) == 0 ? 16 : format.rfind("s32", 0) == 0 ? 24 : 0;
    return audio;
}

std::vector<std::uint8_t> AudioPacketsByFfmpeg(const std::string& stream)
{
    const std::string out = ScratchDir() + "/" + Basename(stream) + ".audio.bin";
    // Starts as a failure, so a status that is never filled in is not mistaken for success.
    int status = -1;
    RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + stream +
                   "' -map 0:a -c copy -f data '" + out + "'",
               &status);
    if (status != 0)
        return {};
    return ReadFile(out);
}

std::vector<PayloadChunk> SplitByProbeSizes(const std::vector<std::uint8_t>& bytes,
                                            const std::vector<ProbePacket>& packets, int streamIndex)
{
    std::vector<PayloadChunk> chunks;
    std::int64_t at = 0;
    for (const ProbePacket& p : packets)
    {
        if (p.stream_index != streamIndex)
            continue;
        // A size that is not positive or runs past the end voids the whole split, because later
        // cuts would be misplaced as well.
        if (p.size <= 0 || at + p.size > static_cast<std::int64_t>(bytes.size()))
            return {};
        chunks.push_back({at, bytes.data() + at, static_cast<std::uint32_t>(p.size), true});
        at += p.size;
    }
    // Left-over bytes mean that the list and the data do not describe the same packets.
    if (at != static_cast<std::int64_t>(bytes.size()))
        return {};
    return chunks;
}

std::vector<PayloadChunk> PrivateStreamPayloads(const std::vector<std::uint8_t>& file,
                                                const std::vector<ProbePacket>& packets, int streamIndex,
                                                std::uint8_t* subStreamId)
{
    std::vector<PayloadChunk> chunks;
    for (const ProbePacket& p : packets)
    {
        // Packets without a known file position cannot be located and are passed over.
        if (p.stream_index != streamIndex || p.pos < 0)
            continue;
        const size_t at = static_cast<size_t>(p.pos);
        // 00 00 01 BD, PES_packet_length, the MPEG-2 flags and PES_header_data_length (ISO/IEC 13818-1 2.4.3.6).
        if (at + 9 > file.size() || file[at] != 0 || file[at + 1] != 0 || file[at + 2] != 1 || file[at + 3] != 0xBD)
            return {};
        // The length counts from behind its own field, hence the 6. With length 2028 and 5 bytes
        // of header data, the packet ends at at + 2034, the id lies at at + 14 and the chunk has
        // 2034 - 15 = 2019 bytes.
        const size_t end = at + 6 + ((size_t{file[at + 4]} << 8) | file[at + 5]);
        const size_t payload = at + 9 + file[at + 8];
        // Demands at least one byte behind the sub-stream id, which also keeps the reads below
        // inside the file.
        if (end > file.size() || payload + 1 >= end)
            return {};
        *subStreamId = file[payload];
        chunks.push_back({static_cast<std::int64_t>(payload + 1), file.data() + payload + 1,
                          static_cast<std::uint32_t>(end - payload - 1), true});
    }
    return chunks;
}

std::vector<PayloadChunk> TransportPayloadChunks(const std::vector<std::uint8_t>& file, unsigned pid)
{
    std::vector<PayloadChunk> chunks;
    // Stays false until the first payload start, so the tail of a PES packet begun before the file
    // is dropped.
    bool inPayload = false;
    for (size_t at = 0; at + 188 <= file.size(); at += 188)
    {
        const std::uint8_t* p = file.data() + at;
        // Passes over packets without the sync byte, with another 13-bit PID or without a payload.
        if (p[0] != 0x47 || (((p[1] & 0x1Fu) << 8) | p[2]) != pid || (p[3] & 0x10) == 0)
            continue;
        size_t from = 4;
        // The adaptation field's length byte does not count itself: a length of 7 moves the
        // payload from offset 4 to 12.
        if ((p[3] & 0x20) != 0)
            from += 1 + p[4];
        const bool unitStart = (p[1] & 0x40) != 0;
        if (unitStart)
        {
            // PES header: start code, stream_id, length, flags, header_data_length, then the header data.
            if (from + 9 > 188 || p[from] != 0 || p[from + 1] != 0 || p[from + 2] != 1)
                return {};
            from += 9 + p[from + 8];
            inPayload = true;
        }
        if (!inPayload || from >= 188)
            continue;
        chunks.push_back(
            {static_cast<std::int64_t>(at + from), p + from, static_cast<std::uint32_t>(188 - from), unitStart});
    }
    return chunks;
}

std::vector<PayloadChunk> JoinPayloads(const std::vector<PayloadChunk>& chunks,
                                       std::vector<std::vector<std::uint8_t>>* storage)
{
    std::vector<std::int64_t> starts;
    storage->clear();
    for (const PayloadChunk& c : chunks)
    {
        // A first chunk without the start flag still opens a buffer, so back() is never called on
        // an empty list.
        if (c.start || storage->empty())
        {
            storage->emplace_back();
            starts.push_back(c.pos);
        }
        storage->back().insert(storage->back().end(), c.data, c.data + c.size);
    }
    std::vector<PayloadChunk> joined;
    // Pointers are taken only now, because a buffer may move while chunks are still being added.
    // They hold as long as *storage is left alone.
    for (size_t i = 0; i < storage->size(); ++i)
        joined.push_back({starts[i], (*storage)[i].data(), static_cast<std::uint32_t>((*storage)[i].size()), true});
    return joined;
}
} // namespace kolbrin_test
