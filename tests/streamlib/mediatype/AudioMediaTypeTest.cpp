// The media types of the audio formats: the generated streams against ffprobe (and the AudioSpecificConfig of
// ADTS against the one ffmpeg writes when it moves the stream into MP4), the offers of each transport, and one
// golden format block per format.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaTypeTestSupport.h"
#include "platform/MediaGuids.h"
#include "streamlib/formats/aac/AACStreamDescriptor.h"
#include "streamlib/formats/aac/AACTestFrames.h"
#include "streamlib/formats/ac3/AC3StreamDescriptor.h"
#include "streamlib/formats/ac3/Ac3Frames.h"
#include "streamlib/formats/aes3/AES3StreamDescriptor.h"
#include "streamlib/formats/dts/DTSStreamDescriptor.h"
#include "streamlib/formats/dts/DtsFrames.h"
#include "streamlib/formats/lpcm/LPCMStreamDescriptor.h"
#include "streamlib/formats/lpcm/PesPayloads.h"
#include "streamlib/formats/mpa/AESStreamDescriptor.h"
#include "streamlib/formats/mpa/MpaFrames.h"
#include "streamlib/mediatype/AACMediaType.h"
#include "streamlib/mediatype/ConfigAAC.h"
#include "support/TestStreams.h"

namespace
{
using namespace mediatype_test;
using kolbrin_test::GeneratedStream;

// Detection sees at most the first 2 << 20 = 2097152 bytes of a stream. The cap also keeps the
// size within UINT32 when DetectStream casts it.
constexpr size_t kProbeBytes = 2 << 20;

// ADTS and LATM share one descriptor class and differ only in the detection call DetectStream
// makes, so they need separate values here.
enum class Kind
{
    MPA,
    AC3,
    ADTS,
    LATM,
    DTS,
};

// Each case builds a fresh descriptor and hands it to the caller only if detection succeeds; a
// failed one is destroyed here and the caller gets nullptr. The returned object keeps what
// detection stored in it, which is what Offers later turns into media types.
std::unique_ptr<SPL::BaseStreamDescriptor> DetectStream(Kind kind, const Bytes& bytes)
{
    const UINT32 size = static_cast<UINT32>(std::min(bytes.size(), kProbeBytes));
    const BYTE* data = bytes.data();
    switch (kind)
    {
    case Kind::MPA:
    {
        auto d = std::make_unique<SPL_AES::AESStreamDescriptor>();
        return d->Detect(data, size, true) ? std::move(d) : nullptr;
    }
    case Kind::AC3:
    {
        auto d = std::make_unique<SPL_AC3::AC3StreamDescriptor>();
        return d->Detect(data, size, true) ? std::move(d) : nullptr;
    }
    case Kind::ADTS:
    {
        auto d = std::make_unique<SPL_AAC::AACStreamDescriptor>();
        return d->Detect(data, size, true) ? std::move(d) : nullptr;
    }
    case Kind::LATM:
    {
        auto d = std::make_unique<SPL_AAC::AACStreamDescriptor>();
        return d->DetectLATM(data, size, true) ? std::move(d) : nullptr;
    }
    case Kind::DTS:
    {
        auto d = std::make_unique<SPL_DTS::DTSStreamDescriptor>();
        return d->Detect(data, size, true) ? std::move(d) : nullptr;
    }
    }
    return nullptr;
}

// The AudioSpecificConfig that ffmpeg writes for the stream when it copies it into MP4; empty when it cannot.
Bytes AscByFfmpeg(const std::string& path)
{
    // The stream's own file name goes into the output name, so aac_lc.aac would become
    // aac_lc.aac.m4a and streams with different names do not overwrite each other. Without a slash
    // in the path, npos + 1 wraps to 0 and the whole path is taken as the name.
    const std::string out = kolbrin_test::ScratchDir() + "/" + path.substr(path.find_last_of('/') + 1) + ".m4a";
    // Starts as a failure, so the result counts only if the command is reported to have ended with
    // 0.
    int status = -1;
    // The stream is copied, not encoded again, so the configuration describes the original frames.
    // -y replaces a file left by an earlier run and -nostdin keeps ffmpeg from waiting for input.
    // The quotes let the paths hold blanks, but not a single quote.
    kolbrin_test::RunCommand("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + path +
                                 "' -map 0:a -c copy -f mp4 '" + out + "'",
                             &status);
    if (status != 0)
        return {};
    return ProbeStream(out, "a:0").extradata;
}

// The two flags name the fields where the descriptor deliberately differs from ffprobe; a caller
// that sets one should assert the expected value itself. ProbeInfo::Int gives -1 for a missing
// key, which no unsigned field can equal once widened, so a missing probe value fails the check
// instead of passing.
void CheckWave(const WAVEFORMATEX& wfx, const ProbeInfo& probe, bool ownChannels = false, bool ownRate = false)
{
    if (!ownRate)
    {
        EXPECT_EQ(static_cast<long long>(wfx.nSamplesPerSec), probe.Int("sample_rate"));
    }
    if (!ownChannels)
    {
        EXPECT_EQ(static_cast<long long>(wfx.nChannels), probe.Int("channels"));
    }
}

TEST(AudioMediaTypes, GeneratedStreamsAgreeWithFfprobe)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    struct Case
    {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {
        {"mp2_48k.mp2", Kind::MPA},
        {"mp2_24k.mp2", Kind::MPA},
        {"mp3_stereo.mp3", Kind::MPA},
        {"mp3_mono.mp3", Kind::MPA},
        {"mp3_vbr.mp3", Kind::MPA},
        {"ac3_stereo.ac3", Kind::AC3},
        {"ac3_51.ac3", Kind::AC3},
        {"ac3_44k.ac3", Kind::AC3},
        {"eac3_stereo.eac3", Kind::AC3},
        {"aac_lc_44k_51.aac", Kind::ADTS},
        {"aac_main_44k_51.aac", Kind::ADTS},
        {"aac_lc_8k_mono.aac", Kind::ADTS},
        {"aac_lc_22k_stereo.aac", Kind::ADTS},
        {"aac_lc_48k_stereo.aac", Kind::ADTS},
        {"aac_lc_96k_mono.aac", Kind::ADTS},
        {"aac_lc_48k_71.aac", Kind::ADTS},
        {"aac_lc_7350_mono.aac", Kind::ADTS},
        {"aac_lc.latm", Kind::LATM},
        {"aac_lc_44k_51.latm", Kind::LATM},
        {"dts_51.dts", Kind::DTS},
    };
    // Counts the streams that were really compared, so that a run in which every stream was
    // missing ends as skipped and not as passed.
    int checked = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = GeneratedStream(c.name);
        if (path.empty())
            continue;
        const std::string name = c.name;
        const auto descriptor = DetectStream(c.kind, kolbrin_test::ReadFile(path));
        // A failed ASSERT leaves the whole test function, so the streams after this one are not
        // checked either; the trace above names the one that failed.
        ASSERT_NE(descriptor, nullptr);
        const std::vector<CMediaType> offers = Offers(*descriptor);
        const ProbeInfo probe = ProbeStream(path, "a:0");
        ASSERT_FALSE(probe.values.empty());
        for (const CMediaType& mt : offers)
        {
            EXPECT_EQ(*mt.Type(), MEDIATYPE_Audio);
            EXPECT_EQ(*mt.FormatType(), FORMAT_WaveFormatEx);
        }
        switch (c.kind)
        {
        case Kind::MPA:
        {
            // Layer III is decided first and gives the MP3 subtype at whatever rate. Only Layer II
            // is split by rate: the MPEG-1 rates start at 32000 Hz, so mp2_24k.mp2 with 24000 Hz
            // counts as MPEG-2 and mp2_48k.mp2 as MPEG-1.
            const bool layer3 = probe.Str("codec_name") == "mp3";
            const bool mpeg2 = probe.Int("sample_rate") < 32000;
            ASSERT_EQ(Subtypes(offers), std::vector<GUID>{layer3  ? MEDIASUBTYPE_MP3
                                                          : mpeg2 ? MEDIASUBTYPE_MPEG2_AUDIO
                                                                  : MEDIASUBTYPE_MPEG1AudioPayload});
            const auto& wfx = Block<WAVEFORMATEX>(offers[0]);
            CheckWave(wfx, probe);
            // With a variable bitrate the frames carry different rates, so the block and ffprobe
            // need not agree on one figure. For the other streams the block's bytes per second
            // times 8 must give the bitrate exactly, as in 24000 * 8 = 192000.
            if (name != "mp3_vbr.mp3")
            {
                EXPECT_EQ(static_cast<long long>(wfx.nAvgBytesPerSec) * 8, probe.Int("bit_rate"));
            }
            if (layer3)
            {
                // The structure is 30 bytes: the 18 of WAVEFORMATEX plus the 12 that cbSize
                // announces.
                EXPECT_EQ(offers[0].FormatLength(), sizeof(MPEGLAYER3WAVEFORMAT));
                EXPECT_EQ(wfx.wFormatTag, 0x0055);
                EXPECT_EQ(wfx.cbSize, 12);
            }
            else
            {
                const auto& m = Block<MPEG1WAVEFORMAT>(offers[0]);
                EXPECT_EQ(offers[0].FormatLength(), sizeof(MPEG1WAVEFORMAT));
                EXPECT_EQ(m.fwHeadLayer, ACM_MPEG_LAYER2);
                EXPECT_EQ(static_cast<long long>(m.dwHeadBitrate), probe.Int("bit_rate"));
                // The ID flag must be set for MPEG-1 and clear for the low sampling rates, in step
                // with the subtype chosen above.
                EXPECT_EQ((m.fwHeadFlags & ACM_MPEG_ID_MPEG1) != 0, !mpeg2);
            }
            break;
        }
        case Kind::AC3:
        {
            ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_DOLBY_AC3});
            const auto& wfx = Block<WAVEFORMATEX>(offers[0]);
            // 18 bytes of WAVEFORMATEX and the 5 extra bytes counted by cbSize make 23; the length
            // is checked as a number because no structure describes the tail.
            EXPECT_EQ(offers[0].FormatLength(), 23u);
            EXPECT_EQ(wfx.wFormatTag, 0x2000);
            EXPECT_EQ(wfx.cbSize, 5);
            CheckWave(wfx, probe);
            EXPECT_EQ(static_cast<long long>(wfx.nAvgBytesPerSec) * 8, probe.Int("bit_rate"));
            break;
        }
        case Kind::ADTS:
        {
            // The order is part of the check, since the code below picks the offers by index: 0 is
            // HE-AAC, 1 is ADTS and 2 is raw AAC. The ASSERT also guarantees that these indexes
            // exist.
            ASSERT_EQ(Subtypes(offers),
                      (std::vector<GUID>{MEDIASUBTYPE_MPEG_HEAAC, MEDIASUBTYPE_MPEG_ADTS_AAC, MEDIASUBTYPE_RAW_AAC1}));
            // Own values: channel configuration 7 counts as 2 channels, and index 12 reads 96000 Hz.
            const bool ownChannels = name == "aac_lc_48k_71.aac";
            const bool ownRate = name == "aac_lc_7350_mono.aac";
            for (const CMediaType& mt : offers)
            {
                // HEAACWAVEINFO begins with a WAVEFORMATEX, so all three offers can be read
                // through the same view although their blocks have different lengths.
                const auto& wfx = Block<WAVEFORMATEX>(mt);
                CheckWave(wfx, probe, ownChannels, ownRate);
                if (ownChannels)
                {
                    EXPECT_EQ(wfx.nChannels, 2);
                }
                if (ownRate)
                {
                    EXPECT_EQ(wfx.nSamplesPerSec, 96000u);
                }
                EXPECT_EQ(wfx.nBlockAlign, 1);
            }
            const auto& heaac = Block<HEAACWAVEINFO>(offers[0]);
            EXPECT_EQ(heaac.wPayloadType, HEAAC_PAYLOAD_ADTS);
            // cbSize counts everything behind the WAVEFORMATEX. In the HE-AAC block 12 of those
            // bytes are its own fields and the rest is the configuration, so a cbSize of 14 leaves
            // 2 bytes.
            const Bytes config = BlockBytes(offers[0], HEAACWAVEFORMAT_CONFIG_OFFSET, heaac.wfx.cbSize - 12);
            // The raw offer carries the same configuration directly behind the WAVEFORMATEX,
            // without the 12 bytes of HE-AAC fields in between.
            EXPECT_EQ(BlockBytes(offers[2], sizeof(WAVEFORMATEX), Block<WAVEFORMATEX>(offers[2]).cbSize), config);
            // ADTS frames each carry their own header, so this offer ends with the WAVEFORMATEX
            // and has no configuration.
            EXPECT_EQ(offers[1].FormatLength(), sizeof(WAVEFORMATEX));
            // The AudioSpecificConfig is the one ffmpeg writes for the same stream (7.1 aside, where ffmpeg
            // keeps channel configuration 7 as the header has it, and so do we).
            const Bytes asc = AscByFfmpeg(path);
            // Only ffprobe is required at the top of this test. When ffmpeg fails or cannot write
            // the stream into MP4, the configuration is empty and this comparison is left out.
            if (!asc.empty())
            {
                EXPECT_EQ(Hex(config), Hex(asc));
            }
            break;
        }
        case Kind::LATM:
        {
            ASSERT_EQ(Subtypes(offers), (std::vector<GUID>{MEDIASUBTYPE_MPEG_HEAAC, MEDIASUBTYPE_LATM_AAC}));
            for (const CMediaType& mt : offers)
                CheckWave(Block<WAVEFORMATEX>(mt), probe);
            const auto& heaac = Block<HEAACWAVEINFO>(offers[0]);
            EXPECT_EQ(heaac.wPayloadType, HEAAC_PAYLOAD_LOAS);
            EXPECT_EQ(Block<WAVEFORMATEX>(offers[1]).wFormatTag, 0x01FF);
            // Own value: the configuration is the head of the first LOAS frame (its StreamMuxConfig), from the
            // 0x2B7 sync on; ffprobe's AudioSpecificConfig lies within those bits, not on a byte boundary.
            const Bytes config = BlockBytes(offers[1], sizeof(WAVEFORMATEX), Block<WAVEFORMATEX>(offers[1]).cbSize);
            // The next lines index the first two bytes. Three bytes are the 11-bit sync and the
            // 13-bit length that open a LOAS frame.
            ASSERT_GE(config.size(), 3u);
            EXPECT_EQ(config[0], 0x56);
            // The 11 bits of 0x2B7 spread over two bytes: the upper eight are 0x56 and the lower
            // three, all ones, are the top of the second byte. The mask drops the five bits that
            // already belong to the frame length.
            EXPECT_EQ(config[1] & 0xE0, 0xE0);
            EXPECT_EQ(BlockBytes(offers[0], HEAACWAVEFORMAT_CONFIG_OFFSET, config.size()), config);
            break;
        }
        case Kind::DTS:
        {
            ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_DTS});
            const auto& wfx = Block<WAVEFORMATEX>(offers[0]);
            EXPECT_EQ(wfx.wFormatTag, 0x2001);
            // Own values: the channels leave the LFE out, and the rate is the top one of the SFREQ family.
            CheckWave(wfx, probe, true, false);
            // For the 5.1 stream ffprobe reports 6 channels and the block must say 5, which also
            // gives a block alignment of 5 * 2 = 10.
            EXPECT_EQ(static_cast<long long>(wfx.nChannels), probe.Int("channels") - 1);
            EXPECT_EQ(wfx.nBlockAlign, wfx.nChannels * 2);
            break;
        }
        }
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no audio stream generated";
}

// The PCM-like formats in containers: DVD LPCM (its header in every packet), Blu-ray LPCM, SMPTE 302M and DTS in
// a program stream, the bytes taken out of the container by the test helpers.
TEST(AudioMediaTypes, ContainedPcmAndDtsAgreeWithFfprobe)
{
    KOLBRIN_TOOL_OR_SKIP("ffmpeg");
    int checked = 0;
    // A container may hold several audio streams, such as AC-3 beside LPCM, so the stream is found
    // by codec name among the first four and not by position. If none matches, the result is empty
    // and its Int calls give -1.
    auto probeOf = [](const std::string& path, const char* codec)
    {
        for (int i = 0; i < 4; ++i)
        {
            ProbeInfo p = ProbeStream(path, "a:" + std::to_string(i));
            if (p.Str("codec_name") == codec)
                return p;
        }
        return ProbeInfo();
    };
    for (const char* name : {"vob_mpeg2_lpcm24_96k.vob", "vob_mpeg2_lpcm_6ch.vob", "vob_mpeg2_ac3_lpcm_dvdsub.vob"})
    {
        SCOPED_TRACE(name);
        const std::string path = GeneratedStream(name);
        if (path.empty())
            continue;
        const ProbeInfo probe = probeOf(path, "pcm_dvd");
        const Bytes file = kolbrin_test::ReadFile(path);
        std::uint8_t subStreamId = 0;
        // The index is ffprobe's number of the stream within the whole file, not its place among
        // the audio streams, so it has to come from the probe of the matched stream.
        const auto payloads = kolbrin_test::PrivateStreamPayloads(file, kolbrin_test::ReadProbePackets(path),
                                                                  static_cast<int>(probe.Int("index")), &subStreamId);
        ASSERT_FALSE(payloads.empty());
        SPL_LPCM::LPCMStreamDescriptor d;
        // The header at the start of the first packet is read straight into the descriptor,
        // without a detection call; that is enough for the descriptor to get a full format.
        ASSERT_TRUE(d.m_Hdr.Read(payloads[0].data, payloads[0].size));
        const std::vector<CMediaType> offers = Offers(d);
        ASSERT_EQ(Subtypes(offers), std::vector<GUID>{MEDIASUBTYPE_DVD_LPCM_AUDIO});
        const auto& wfx = Block<WAVEFORMATEX>(offers[0]);
        CheckWave(wfx, probe);
        // ffprobe may leave the raw sample size out or give 0; both fall back to 16 bits.
        const long long bits = probe.Int("bits_per_raw_sample") > 0 ? probe.Int("bits_per_raw_sample") : 16;
        EXPECT_EQ(wfx.wBitsPerSample, bits);
        EXPECT_EQ(static_cast<long long>(wfx.nAvgBytesPerSec),
                  bits * probe.Int("channels") * probe.Int("sample_rate") / 8);
        ++checked;
    }
    struct Case
    {
        const char* name;
        const char* codec;
    };
    for (const Case& c : {Case{"m2ts_h264_lpcm.m2ts", "pcm_bluray"}, Case{"ts_mpeg2_s302m.ts", "s302m"},
                          Case{"vob_mpeg2_dts.vob", "dts"}})
    {
        SCOPED_TRACE(c.name);
        const std::string path = GeneratedStream(c.name);
        if (path.empty())
            continue;
        const ProbeInfo probe = probeOf(path, c.codec);
        const Bytes bytes = kolbrin_test::AudioPacketsByFfmpeg(path);
        const auto payloads = kolbrin_test::SplitByProbeSizes(bytes, kolbrin_test::ReadProbePackets(path),
                                                              static_cast<int>(probe.Int("index")));
        // The 302M case below needs a second payload, so the count is checked before any of them
        // is indexed.
        ASSERT_GT(payloads.size(), 2u);
        std::unique_ptr<SPL::BaseStreamDescriptor> d;
        GUID subtype = GUID_NULL;
        if (std::string(c.codec) == "pcm_bluray")
        {
            auto lpcm = std::make_unique<SPL_LPCM::LPCMStreamDescriptor>();
            // Blu-ray LPCM has its own header member. It ends in the same subtype as DVD LPCM,
            // with the format taken from m_HDMVHdr.
            ASSERT_TRUE(lpcm->m_HDMVHdr.Read(payloads[0].data, payloads[0].size));
            d = std::move(lpcm);
            subtype = MEDIASUBTYPE_DVD_LPCM_AUDIO;
        }
        else if (std::string(c.codec) == "s302m")
        {
            auto aes3 = std::make_unique<SPL_AES3::AES3StreamDescriptor>();
            // The first header alone is not accepted; the second call on the same object is. The
            // descriptor keeps state between the calls, so both must go to one object and in
            // stream order.
            ASSERT_FALSE(aes3->Detect(payloads[0].data, payloads[0].size, true));
            ASSERT_TRUE(aes3->Detect(payloads[1].data, payloads[1].size, true));
            d = std::move(aes3);
            subtype = MEDIASUBTYPE_AES3;
        }
        else
        {
            // DTS detection gets the packets joined as ffmpeg wrote them, not a single payload.
            d = DetectStream(Kind::DTS, bytes);
            ASSERT_NE(d, nullptr);
            subtype = MEDIASUBTYPE_DTS;
        }
        const std::vector<CMediaType> offers = Offers(*d);
        ASSERT_EQ(Subtypes(offers), std::vector<GUID>{subtype});
        const auto& wfx = Block<WAVEFORMATEX>(offers[0]);
        // Own value of DTS: the channels without the LFE.
        const bool dts = subtype == MEDIASUBTYPE_DTS;
        CheckWave(wfx, probe, dts);
        if (dts)
            EXPECT_LE(static_cast<long long>(wfx.nChannels), probe.Int("channels"));
        else
            EXPECT_EQ(wfx.nBlockAlign, wfx.nChannels * wfx.wBitsPerSample / 8);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no contained PCM stream generated";
}

// Everything here is built in memory, so this test runs without ffmpeg or ffprobe. It changes
// marks and headers on descriptors and checks which offers result.
TEST(AudioMediaTypes, TransportsAndMarksChooseTheOffers)
{
    // ADTS: three offers, the ADTS one without configuration; LATM: two.
    const Bytes adts = aac_test::AdtsFrames(aac_test::Adts(), 8);
    SPL_AAC::AACStreamDescriptor a;
    ASSERT_TRUE(a.Detect(adts.data(), static_cast<UINT32>(adts.size()), true));
    EXPECT_EQ(Offers(a).size(), 3u);
    aac_test::Loas loas;
    loas.asc = aac_test::Asc(2, 48000, 2);
    const Bytes latm = aac_test::LoasFrame(loas);
    SPL_AAC::AACStreamDescriptor l;
    ASSERT_TRUE(l.DetectLATM(latm.data(), static_cast<UINT32>(latm.size()), true));
    const std::vector<CMediaType> latmOffers = Offers(l);
    ASSERT_EQ(Subtypes(latmOffers), (std::vector<GUID>{MEDIASUBTYPE_MPEG_HEAAC, MEDIASUBTYPE_LATM_AAC}));
    // No frame duration: the bitrate is 0.
    EXPECT_EQ(Block<WAVEFORMATEX>(latmOffers[0]).nAvgBytesPerSec, 0u);

    // DTS with the DTS-HD mark: "dtsh" first, then the wave format tag's subtype, the same block under both.
    SPL_DTS::DTSStreamDescriptor dts;
    // The header fields are filled by hand and the descriptor is marked as detected, which stands
    // in for reading real frames. The same object is then asked twice, so the DTS-HD mark is the
    // only difference between the two results.
    dts.m_Hdr.m_dwChannels = 5;
    dts.m_Hdr.m_dwSamplingRate = 48000;
    dts.m_Hdr.m_dwBitsPerSample = 16;
    dts.SetDetected(true);
    EXPECT_EQ(Subtypes(Offers(dts)), std::vector<GUID>{MEDIASUBTYPE_DTS});
    dts.SetDTSHD(true);
    const std::vector<CMediaType> hd = Offers(dts);
    ASSERT_EQ(Subtypes(hd), (std::vector<GUID>{MEDIASUBTYPE_dtsh, MEDIASUBTYPE_WAVE_DTS}));
    EXPECT_EQ(AllOf(hd[0]), AllOf(hd[1]));

    // TrueHD with an AC-3 core.
    SPL_AC3::AC3StreamDescriptor ac3;
    ac3.SetStreamKind(SPL_AC3::AC3StreamDescriptor::kKindTrueHD);
    EXPECT_EQ(Subtypes(Offers(ac3)), std::vector<GUID>{MEDIASUBTYPE_DOLBY_TRUEHD});

    // LPCM: the DVD header wins over the Blu-ray one; neither valid, no format.
    SPL_LPCM::LPCMStreamDescriptor lpcm;
    // A descriptor without a header still gets one offer, since at(0) would throw on an empty
    // list; only its format block is missing.
    EXPECT_EQ(Offers(lpcm).at(0).FormatLength(), 0u);
    const BYTE hdmv[4] = {0x01, 0x00, 0x31, 0xE0}; // stereo, 48 kHz, 24 bits
    ASSERT_TRUE(lpcm.m_HDMVHdr.Read(hdmv, sizeof(hdmv)));
    // Block returns a reference into the temporary vector, which lives until the end of the full
    // expression. Reading the field at once is fine, but a reference kept for later use needs a
    // named vector, as in the other tests.
    EXPECT_EQ(Block<WAVEFORMATEX>(Offers(lpcm).at(0)).wBitsPerSample, 24);
    const BYTE dvd[6] = {0x01, 0x00, 0x04, 0x00, 0x01, 0x80}; // stereo, 48 kHz, 16 bits
    // The Blu-ray header read above stays valid in the same object, so a change from 24 to 16 bits
    // shows that the DVD header takes precedence.
    ASSERT_TRUE(lpcm.m_Hdr.Read(dvd, sizeof(dvd)));
    EXPECT_EQ(Block<WAVEFORMATEX>(Offers(lpcm).at(0)).wBitsPerSample, 16);
}

// Nothing is detected here, so the types rest on the descriptor's class and the DTS-HD mark alone.
// AAC then gets a single offer, against three for detected ADTS and two for LATM.
TEST(AudioMediaTypes, UndetectedDescriptorsGetTheirTypesWithoutFormat)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<SPL::BaseStreamDescriptor> d;
        std::vector<GUID> subtypes;
    };
    // The mark has to be set before the descriptor moves into the table, where the other entries
    // are created in place.
    auto hd = std::make_unique<SPL_DTS::DTSStreamDescriptor>();
    hd->SetDTSHD(true);
    Case cases[] = {
        {"MPEG audio", std::make_unique<SPL_AES::AESStreamDescriptor>(), {MEDIASUBTYPE_MPEG1AudioPayload}},
        {"AAC", std::make_unique<SPL_AAC::AACStreamDescriptor>(), {MEDIASUBTYPE_MPEG_HEAAC}},
        {"AC-3", std::make_unique<SPL_AC3::AC3StreamDescriptor>(), {MEDIASUBTYPE_DOLBY_AC3}},
        {"DTS", std::make_unique<SPL_DTS::DTSStreamDescriptor>(), {MEDIASUBTYPE_DTS}},
        {"DTS-HD", std::move(hd), {MEDIASUBTYPE_dtsh, MEDIASUBTYPE_WAVE_DTS}},
        {"AES3", std::make_unique<SPL_AES3::AES3StreamDescriptor>(), {MEDIASUBTYPE_AES3}},
    };
    for (const Case& c : cases)
    {
        const std::vector<CMediaType> offers = Offers(*c.d);
        EXPECT_EQ(Subtypes(offers), c.subtypes) << c.name;
        for (const CMediaType& mt : offers)
        {
            EXPECT_EQ(*mt.Type(), MEDIATYPE_Audio) << c.name;
            EXPECT_EQ(*mt.FormatType(), GUID_NULL) << c.name;
            EXPECT_EQ(mt.FormatLength(), 0u) << c.name;
        }
    }
}

// The two bytes hold 5 bits of object type (profile + 1), 4 bits of rate index, 4 bits of channel
// configuration and 3 zero bits. Profile 1, index 3 and 2 channels give 00010 0011 0010 000, which
// is 0x11 0x90.
TEST(ConfigAAC, WritesTheAudioSpecificConfigOfTheAdtsHeader)
{
    struct Case
    {
        unsigned profile, sfi, channels;
        Bytes config;
    };
    const Case cases[] = {
        {1, 3, 2, {0x11, 0x90}},  // LC, 48000, stereo (ISO/IEC 14496-3's example)
        {1, 4, 6, {0x12, 0x30}},  // LC, 44100, 5.1
        {0, 4, 6, {0x0A, 0x30}},  // Main
        {1, 11, 1, {0x15, 0x88}}, // LC, 8000, mono
        {1, 12, 1, {0x16, 0x08}}, // index 12: 7350 Hz in the configuration, though the ADTS rate reads 96000
        {1, 3, 7, {0x11, 0xB8}},  // channel configuration 7 as the header has it
    };
    for (const Case& c : cases)
    {
        aac_test::Adts fields;
        fields.profile = c.profile;
        fields.sfi = c.sfi;
        fields.channels = c.channels;
        const Bytes frame = aac_test::AdtsFrame(fields);
        SPL_AAC::AACHdr h;
        ASSERT_TRUE(h.Read(frame.data(), static_cast<UINT32>(frame.size())));
        BYTE buffer[DMX::kConfigAACBufferSize];
        // A non-zero fill makes the check at the end meaningful: bytes that ConfigAAC left alone
        // would still read 0xEE.
        std::memset(buffer, 0xEE, sizeof(buffer));
        const UINT32 size = DMX::ConfigAAC(h, buffer);
        EXPECT_EQ(Hex(Bytes(buffer, buffer + size)), Hex(c.config)) << c.profile << "/" << c.sfi << "/" << c.channels;
        // The rest of the buffer is cleared.
        EXPECT_TRUE(std::all_of(buffer + size, buffer + sizeof(buffer), [](BYTE b) { return b == 0; }));
    }
}

// The golden blocks: each byte written by the layout the wave formats have in Windows (packed to one byte).

LE& Wave(LE& le, std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t avg, std::uint16_t align,
         std::uint16_t bits, std::uint16_t cb)
{
    // The fields add up to the 18 bytes of a WAVEFORMATEX. avg is in bytes per second, and cb must
    // equal the number of bytes the caller appends afterwards; nothing here checks that.
    return le.U16(tag).U16(channels).U32(rate).U32(avg).U16(align).U16(bits).U16(cb);
}

// ASSERT_TRUE returns without a value and cannot be used in a function that returns one, so a
// failed detection is recorded and the descriptor still goes back to the caller, whose comparison
// then fails too.
template <class D> D FromFrames(const Bytes& frames)
{
    D d;
    EXPECT_TRUE(d.Detect(frames.data(), static_cast<UINT32>(frames.size()), true));
    return d;
}

TEST(AudioMediaTypes, GoldenMpegAudioBlocks)
{
    // MPEG-1 Layer II, 48 kHz, 192 kbit/s, stereo, original, no CRC: 576-byte frames.
    mpa_test::FrameFields l2;
    l2.layer = 2;
    l2.bitrateIndex = 10;
    l2.samplingFrequency = 1;
    l2.mode = 0;
    Bytes frames;
    mpa_test::AppendFrames(frames, l2, 10);
    const std::vector<CMediaType> l2Offers = Offers(FromFrames<SPL_AES::AESStreamDescriptor>(frames));
    ASSERT_EQ(Subtypes(l2Offers), std::vector<GUID>{MEDIASUBTYPE_MPEG1AudioPayload});
    LE le;
    // 192000 / 8 gives 24000 bytes per second, and a Layer II frame is 144 * 192000 / 48000 = 576
    // bytes. The fields on the next line take 2 + 4 + 2 + 2 + 2 + 2 + 4 + 4 = 22 bytes, the value
    // of cbSize.
    Wave(le, 0x0050, 2, 48000, 24000, 576, 0, 22);
    // The three flags are original, protection bit and MPEG-1 ID; the two zeros at the end are the
    // halves of the time stamp.
    le.U16(2).U32(192000).U16(1).U16(0).U16(0).U16(0x04 | 0x08 | 0x10).U32(0).U32(0);
    EXPECT_EQ(Hex(AllOf(l2Offers[0])), Hex(le.Done()));

    // MPEG-1 Layer III, 48 kHz, 128 kbit/s, joint stereo: the 30-byte block with cbSize 12.
    frames.clear();
    mpa_test::FrameFields l3Fields;
    l3Fields.samplingFrequency = 1;
    mpa_test::AppendFrames(frames, l3Fields, 10);
    const std::vector<CMediaType> l3Offers = Offers(FromFrames<SPL_AES::AESStreamDescriptor>(frames));
    ASSERT_EQ(Subtypes(l3Offers), std::vector<GUID>{MEDIASUBTYPE_MP3});
    LE l3;
    // 128000 / 8 = 16000 bytes per second and 144 * 128000 / 48000 = 384 bytes per frame.
    Wave(l3, 0x0055, 2, 48000, 16000, 384, 0, 12);
    l3.U16(1).U32(0).U16(1).U16(1).U16(0);
    EXPECT_EQ(Hex(AllOf(l3Offers[0])), Hex(l3.Done()));
}

TEST(AudioMediaTypes, GoldenAacBlocks)
{
    // AAC LC 44100 Hz stereo in 16-byte frames of one raw data block: 232199 per frame, 5512 bit/s.
    aac_test::Adts fields;
    fields.sfi = 4;
    fields.length = 16;
    const Bytes frames = aac_test::AdtsFrames(fields, 8);
    const std::vector<CMediaType> offers = Offers(FromFrames<SPL_AAC::AACStreamDescriptor>(frames));
    ASSERT_EQ(offers.size(), 3u);
    const Bytes asc = {0x12, 0x10};
    LE heaac;
    // A frame of 1024 samples at 44100 Hz lasts 232199 units of 100 ns. Its 128 bits give 128 *
    // 10000000 / 232199 = 5512 bit/s, and 5512 / 8 = 689, each division cut to a whole number.
    // cbSize is 12 bytes of fields plus the 2 of the configuration.
    Wave(heaac, 0x1610, 2, 44100, 689, 1, 0, 14);
    heaac.U16(1).U16(0).U16(0).U16(0).U32(0).Raw(asc);
    EXPECT_EQ(Hex(AllOf(offers[0])), Hex(heaac.Done()));
    LE adts;
    Wave(adts, 0x00FF, 2, 44100, 689, 1, 0, 0);
    EXPECT_EQ(Hex(AllOf(offers[1])), Hex(adts.Done()));
    LE raw;
    // Raw AAC has the same tag and values as the ADTS block; only cbSize and the two configuration
    // bytes behind it differ.
    Wave(raw, 0x00FF, 2, 44100, 689, 1, 0, 2).Raw(asc);
    EXPECT_EQ(Hex(AllOf(offers[2])), Hex(raw.Done()));
}

TEST(AudioMediaTypes, GoldenAc3DtsLpcmAndAes3Blocks)
{
    // AC-3 48 kHz 192 kbit/s 2/0: 768-byte frames, five zero bytes behind the WAVEFORMATEX.
    Bytes frames;
    format_test::AppendFrames(frames, ac3_test::Ac3Fields(), 8);
    LE ac3;
    // 24000 bytes per second over the 1536 samples of a frame at 48000 Hz give 24000 * 1536 /
    // 48000 = 768 bytes.
    Wave(ac3, 0x2000, 2, 48000, 24000, 768, 0, 5).Zeros(5);
    EXPECT_EQ(Hex(AllOf(Offers(FromFrames<SPL_AC3::AC3StreamDescriptor>(frames)).at(0))), Hex(ac3.Done()));

    // DTS 5 channels (AMODE 9) at 48 kHz (SFREQ 13), 16 bits.
    frames.clear();
    format_test::AppendFrames(frames, dts_test::FrameFields(), 8);
    LE dts;
    // The rate is that of the decoded samples, not of the coded stream: 5 channels * 2 bytes = 10,
    // times 48000 = 480000.
    Wave(dts, 0x2001, 5, 48000, 480000, 10, 16, 0);
    EXPECT_EQ(Hex(AllOf(Offers(FromFrames<SPL_DTS::DTSStreamDescriptor>(frames)).at(0))), Hex(dts.Done()));

    // DVD LPCM stereo 48 kHz 16 bits.
    SPL_LPCM::LPCMStreamDescriptor lpcm;
    const BYTE dvd[6] = {0x01, 0x00, 0x04, 0x00, 0x01, 0x80};
    ASSERT_TRUE(lpcm.m_Hdr.Read(dvd, sizeof(dvd)));
    LE pcm;
    // Two channels of 16 bits make 4 bytes per sample frame, and 4 * 48000 = 192000. The format
    // tag is 0 for this subtype.
    Wave(pcm, 0, 2, 48000, 192000, 4, 16, 0);
    EXPECT_EQ(Hex(AllOf(Offers(lpcm).at(0))), Hex(pcm.Done()));

    // SMPTE 302M stereo 24 bits, at the one rate it has.
    const BYTE aesHeader[8] = {0x07, 0x80, 0x00, 0x20, 0, 0, 0, 0};
    SPL_AES3::AES3StreamDescriptor aes3;
    // The first call only primes the descriptor, so its result is not looked at; the second one,
    // with the same header, must succeed.
    aes3.Detect(aesHeader, sizeof(aesHeader), true);
    ASSERT_TRUE(aes3.Detect(aesHeader, sizeof(aesHeader), true));
    LE aes;
    // 2 * 24 / 8 = 6 bytes per sample frame, and 6 * 48000 = 288000 bytes per second.
    Wave(aes, 0, 2, 48000, 288000, 6, 24, 0);
    EXPECT_EQ(Hex(AllOf(Offers(aes3).at(0))), Hex(aes.Done()));
}
} // namespace
