// Every AAC, LATM, LPCM and AES3 header reader and the processors over them, on the same input: the readers on
// the whole input, the processors on chunks whose sizes the first byte chooses. Whatever reads back must read
// the same again once written, and nothing kept may point outside the input.
#include <cstddef>
#include <cstdint>

#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/aac/AACAudioSpecificConfig.h"
#include "streamlib/formats/aac/AACHdr.h"
#include "streamlib/formats/aac/AACLATMStream.h"
#include "streamlib/formats/aac/AACLATMStreamMuxConfig.h"
#include "streamlib/formats/aac/AACLatmHdr.h"
#include "streamlib/formats/aac/AACLatmParser.h"
#include "streamlib/formats/aac/AACLatmParserConsumer.h"
#include "streamlib/formats/aac/AACParser.h"
#include "streamlib/formats/aac/AACParserConsumer.h"
#include "streamlib/formats/aac/AACPayloadLengthInfo.h"
#include "streamlib/formats/aac/AACStream.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/aes3/AES3Stream.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/lpcm/LPCMStream.h"

namespace
{
// Traps whatever the build's assert settings, so a broken rule ends the run as a crash the fuzzer
// records.
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Null passes, since a reader may have kept nothing, and so does one past the end, the position of
// an empty rest.
bool Within(const BYTE* p, const BYTE* data, size_t size)
{
    return p == nullptr || (p >= data && p <= data + size);
}

// Object types whose sub-configuration the writer leaves out do not read back the same.
bool WrittenWhole(BYTE type)
{
    // Types 13 to 17 and 19 to 27 are turned away: 2 and 29 go on to the round trip, 22 does not.
    return type < 13 || type > 27 || type == 18;
}

void AudioSpecificConfigRoundTrip(const BYTE* data, UINT32 size)
{
    SPL_AAC::AACAudioSpecificConfig asc;
    // Input that is refused proves nothing about the writer, so it ends here without a trap.
    if (!asc.ReadFromBytes(data, size) || !WrittenWhole(asc.audioObjectType))
        return;
    BYTE buffer[32] = {};
    SPL::BitstreamWriter bw;
    bw.Init(buffer, sizeof(buffer));
    Check(asc.Write(bw));
    SPL_AAC::AACAudioSpecificConfig again;
    // The size is what the writer reports, not the 32 bytes of the buffer, so the reader can't
    // lean on the zeros behind the output.
    Check(again.ReadFromBytes(buffer, bw.GetSize()));
    Check(again.audioObjectType == asc.audioObjectType && again.samplingFrequency == asc.samplingFrequency &&
          again.channelConfiguration == asc.channelConfiguration &&
          again.extensionAudioObjectType == asc.extensionAudioObjectType &&
          again.sbrPresentFlag == asc.sbrPresentFlag && again.m_bExplicitSBR == asc.m_bExplicitSBR);
    // Compared only with SBR present; without it the two values may differ unnoticed.
    if (asc.sbrPresentFlag != 0)
        Check(again.extensionSamplingFrequency == asc.extensionSamplingFrequency);
}

// Each chunk is offered once: what a processor leaves is not presented again, so a unit across a
// boundary is its own to join.
template <class Processor> void Feed(Processor& processor, const BYTE* data, UINT32 size, UINT32 step)
{
    for (UINT32 at = 0; at < size; at += step)
    {
        // With 100 bytes and a step of 30 the chunks are 30, 30, 30 and 10.
        const UINT32 n = step < size - at ? step : size - at;
        // The last argument is 1 for the first chunk and for those starting with an odd byte, so
        // the input itself decides where it is set.
        processor.Process(at, data + at, n, 0, at == 0 || (data[at] & 1) ? 1 : 0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t length)
{
    // An empty input has no first byte to choose the step from; the upper bound also keeps the
    // cast to UINT32 lossless.
    if (length == 0 || length > 0x10000)
        return 0;
    const BYTE* data = input;
    const UINT32 size = static_cast<UINT32>(length);

    SPL_AAC::AACHdr adts;
    adts.Read(data, size);
    AudioSpecificConfigRoundTrip(data, size);
    SPL_AAC::AACLATMStreamMuxConfig config;
    // The result is not looked at: the two readers below get config in whatever state this leaves
    // it.
    config.ReadFromBytes(data, size);
    SPL_AAC::AACPayloadLengthInfo lengths;
    lengths.ReadFromBytes(data, size, config);
    SPL_AAC::AACLatmHdr loas;
    loas.Read(data, size, config);

    for (const bool strict : {false, true})
    {
        SPL_AAC::AACStreamDescriptor descriptor;
        if (descriptor.Detect(data, size, strict) && descriptor.IsDetected())
            Check(descriptor.GetDataSize() <= size);
        // Checked after a failed detection too, when a pointer may already have been kept.
        Check(Within(descriptor.GetFirstFrame(), data, size));
    }
    SPL_AAC::AACStreamDescriptor latm;
    if (latm.DetectLATM(data, size, true))
        Check(latm.GetDataSize() <= size);

    SPL_LPCM::LPCMHdr dvd;
    if (dvd.Read(data, size))
        dvd.IsPlausible();
    SPL_LPCM::LPCMHDMVHdr hdmv;
    hdmv.Read(data, size);
    SPL_AES3::AES3StreamDescriptor aes3;
    aes3.Detect(data, size, true);
    SPL_AES3::AES3StreamDescriptor::CheckFrame(data, size);

    // From 1 to 97: a first byte of 0x80 gives 1 + 128 % 97 = 32. The byte stays part of the data.
    const UINT32 step = 1 + data[0] % 97;
    {
        SPL::ParserProcessor<SPL_AAC::AACParser, SPL_AAC::AACParserConsumer, SPL_AAC::AACStream> plain;
        Feed(plain, data, size, step);
        SPL::ParserProcessorInPlace<SPL_AAC::AACLatmParser, SPL_AAC::AACLatmParserConsumer, SPL_AAC::AACLATMStream>
            inplace;
        Feed(inplace, data, size, step);
    }
    {
        SPL_AAC::AACLATMStream own;
        Feed(own, data, size, step);
        SPL_LPCM::LPCMStream lpcm;
        // Bit 7 of the same first byte, set ahead of the feed so that one mode holds for the whole
        // input.
        lpcm.SetHDMV((data[0] & 0x80) != 0);
        Feed(lpcm, data, size, step);
        SPL_AES3::AES3Stream stream;
        Feed(stream, data, size, step);
    }
    return 0;
}
