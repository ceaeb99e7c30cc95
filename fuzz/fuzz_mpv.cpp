// Input: one byte choosing the chunk size, then MPEG-1/2 video bytes. Every header record reads the data, the
// detector looks for a stream in it, and both processors run over it in chunks.
#include <cstddef>
#include <cstdint>

#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"
#include "streamlib/formats/mpv/VESStreamDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const UINT32 chunk = 1 + input[0] % 64 * 37;
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);

    SPL_VES::VESParserConsumer records;
    for (bool strict : {false, true})
    {
        records.m_SeqHdr.Read(data, n, strict);
        records.m_SeqExt.Read(data, n, strict);
        records.m_SeqDisplayExt.Read(data, n, strict);
        records.m_Gop.Read(data, n, strict);
    }
    records.m_PictureHdr.Read(data, n);
    records.m_PictureCodingExt.Read(data, n);
    records.m_Gop.GetTime(static_cast<INT32>(records.m_SeqHdr.m_llFrameDuration));

    SPL_VES::VESStreamDetector detector;
    if (detector.Detect(data, n) && (detector.GetPosition() < data || detector.GetPosition() >= data + n ||
                                     detector.GetDataSize() > static_cast<UINT32>(data + n - detector.GetPosition())))
        __builtin_trap();

    // One in-place processor for every input, reset before each: its 1 MiB buffer is allocated once.
    static SPL::ParserProcessorInPlace<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream> inPlace;
    inPlace.Reset();
    // Kept open: ending it would free the buffer.
    SPL::FeedEachByteOnce(inPlace, data, n, SPL::FixedChunks{chunk}, chunk, SPL::FeedEnd::KeepOpen);

    // As the core feeds it: the bytes not processed come again in front of the next chunk.
    SPL::ParserProcessor<SPL_VES::VESParser, SPL_VES::VESParserConsumer, SPL_VES::VESStream> plain;
    SPL::FeedWindowed(plain, data, n, SPL::FixedChunks{chunk}, SPL::FeedEnd::EndOfStream);
    return 0;
}
