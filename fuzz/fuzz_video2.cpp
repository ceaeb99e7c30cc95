// Input: one byte choosing the format and the chunk size, then VC-1, H.263 or MPEG-4 Part 2 video bytes. Every
// header record reads the data, the format's detector looks for a stream in it, and both processors run over it
// in chunks.
#include <cstddef>
#include <cstdint>

#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/formats/h263/H263Parser.h"
#include "streamlib/formats/h263/H263ParserConsumer.h"
#include "streamlib/formats/h263/H263Stream.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"
#include "streamlib/formats/vc1/VC1Stream.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace
{
// A position that detection answers must lie in the data, and so must the configuration bytes after it.
template <class D> void CheckPosition(bool detected, const D& d, const BYTE* data, UINT32 n)
{
    const BYTE* position = d.GetPosition();
    if (detected &&
        (position < data || position >= data + n || d.GetDataSize() > static_cast<UINT32>(data + n - position)))
        __builtin_trap();
}

template <class P, class C, class S> void Process(const BYTE* data, UINT32 n, UINT32 chunk)
{
    // One in-place processor per format for every input, reset before each: its 1 MiB buffer is allocated once.
    static SPL::ParserProcessorInPlace<P, C, S> inPlace;
    inPlace.Reset();
    // Kept open: ending it would free the buffer.
    SPL::FeedEachByteOnce(inPlace, data, n, SPL::FixedChunks{chunk}, chunk, SPL::FeedEnd::KeepOpen);

    // As the core feeds it: the bytes not processed come again in front of the next chunk.
    SPL::ParserProcessor<P, C, S> plain;
    SPL::FeedWindowed(plain, data, n, SPL::FixedChunks{chunk}, SPL::FeedEnd::EndOfStream);
}

void Vc1(const BYTE* data, UINT32 n, UINT32 chunk)
{
    SPL_VC1::VC1ParserConsumer records;
    records.m_VC1HdrSequenceLayer.Read(data, n);
    records.m_VC1HdrSequenceLayer.GetTimePerFrame();
    records.m_VC1HdrEntryPoint.Read(data, n, records.m_VC1HdrSequenceLayer);
    records.m_VC1HdrPictureLayer.Read(data, n, records.m_VC1HdrSequenceLayer);
    SPL_VC1::VC1StreamDescriptor d;
    const bool detected = d.Detect(data, n);
    CheckPosition(detected, d, data, n);
    d.m_VC1HdrSequenceLayer.GetTimePerFrame();
    Process<SPL_VES::VESParser, SPL_VC1::VC1ParserConsumer, SPL_VC1::VC1Stream>(data, n, chunk);
}

void H263(const BYTE* data, UINT32 n, UINT32 chunk)
{
    SPL_H263::H263HdrPicture picture;
    picture.Read(data, n);
    picture.GetWidth();
    picture.GetHeight();
    picture.GetTimePerFrame();
    SPL_H263::H263StreamDescriptor d;
    const bool detected = d.Detect(data, n);
    CheckPosition(detected, d, data, n);
    Process<SPL_H263::H263Parser, SPL_H263::H263ParserConsumer, SPL_H263::H263Stream>(data, n, chunk);
}

void Mpeg4(const BYTE* data, UINT32 n, UINT32 chunk)
{
    SPL_MPEG4::MPEG4ParserConsumer records;
    records.m_VisObjStart.Read(data, n);
    records.m_VOL.Read(data, n, &records.m_VisObjStart);
    records.m_VOP.ReadWithVOL(data, n, records.m_VOL);
    records.m_VOP.ReadCodingType(data, n);
    records.m_GOV.Read(data, n);
    records.m_VisObjSeqStart.Read(data, n);
    for (bool strict : {false, true})
    {
        SPL_MPEG4::MPEG4StreamDescriptor d;
        const bool detected = d.Detect(data, n, strict);
        CheckPosition(detected, d, data, n);
    }
    Process<SPL_MPEG4::MPEG4Parser, SPL_MPEG4::MPEG4ParserConsumer, SPL_MPEG4::MPEG4Stream>(data, n, chunk);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 1 || size > 0x100000)
        return 0;
    const UINT32 chunk = 1 + input[0] / 3 % 64 * 37;
    const BYTE* data = input + 1;
    const UINT32 n = static_cast<UINT32>(size - 1);
    switch (input[0] % 3)
    {
    case 0:
        Vc1(data, n, chunk);
        break;
    case 1:
        H263(data, n, chunk);
        break;
    default:
        Mpeg4(data, n, chunk);
        break;
    }
    return 0;
}
