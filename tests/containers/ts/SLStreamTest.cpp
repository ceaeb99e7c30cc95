/*
 * Checks the generated SL transport streams, one at 90000 and one at 1000 ticks per second, from
 * three sides. The first test feeds a stream through the table supervisor and compares the
 * descriptors it collected with the generator's values. The second cuts the same bytes into PES
 * packets by hand and parses each SL header with the configuration the supervisor found, since the
 * header cannot be read without it. The third writes the stream to disk and compares what ffprobe
 * reports. Expected values come mostly from the SLStream record that holds the transport bytes.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SLStreams.h"
#include "TsPacketFeed.h"
#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/mpeg4/MPEG4DescriptorOD.h"
#include "containers/mpeg4/MPEG4HdrSyncLayer.h"
#include "containers/ps/PSPesPacket.h"
#include "containers/ts/TSTableSupervisor.h"
#include "streamlib/StreamKey.h"
#include "support/TestStreams.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_MPEG4::MPEG4DescriptorES;
using SPL_MPEG4::MPEG4DescriptorSLConfig;

// Compares a parsed SL configuration with the fields the generator wrote. The checks do not stop
// the test, so one run shows every field that differs.
void ExpectSLConfig(const MPEG4DescriptorSLConfig& sl, const SLConfigFields& f)
{
    EXPECT_TRUE(sl.IsValid());
    // A predefined value of 0 means that the descriptor spells out each field itself, which is
    // what makes the comparisons below meaningful.
    EXPECT_EQ(sl.predefined, 0);
    EXPECT_EQ(sl.useAccessUnitStartFlag, f.useAccessUnitStartFlag);
    EXPECT_EQ(sl.useAccessUnitEndFlag, f.useAccessUnitEndFlag);
    EXPECT_EQ(sl.useRandomAccessPointFlag, f.useRandomAccessPointFlag);
    EXPECT_EQ(sl.hasRandomAccessUnitsOnlyFlag, f.hasRandomAccessUnitsOnlyFlag);
    EXPECT_EQ(sl.useTimeStampsFlag, f.useTimeStampsFlag);
    EXPECT_EQ(sl.timeStampResolution, f.timeStampResolution);
    EXPECT_EQ(sl.timeStampLength, f.timeStampLength);
    EXPECT_EQ(sl.AU_seqNumLength, f.AU_seqNumLength);
    // SLConfigFields supplies no value for these five, so they are expected to be absent; adding
    // them up covers all of them in one check.
    EXPECT_EQ(sl.usePaddingFlag + sl.useIdleFlag + sl.durationFlag + sl.OCRLength + sl.AU_Length, 0);
}

// Copies a parameter set into a vector, so that one comparison covers both its length and its
// content.
Bytes Stored(const SPL_MPEG4::MPEG4ConfigAVCSpecific::ParameterSet& set)
{
    return Bytes(set.data, set.data + set.length);
}

TEST(SLStream, TheSupervisorReadsBackTheDescriptorsAsWritten)
{
    // The macro declares streams and leaves the test by itself when the sources are missing, so it
    // has to stand in the test body before the first use.
    SL_STREAMS_OR_SKIP(streams);
    for (const SLStream& s : *streams)
    {
        SCOPED_TRACE(s.resolution);
        SPL_TS::TSTableSupervisor sup;
        // The whole stream goes in before anything is asked, because the object descriptors are
        // reached step by step: PAT, PMT, then the sections on the object descriptor PID.
        FeedPackets(sup, s.ts);

        const auto& kinds = sup.GetTablePIDKinds();
        ASSERT_EQ(kinds.count(SLStream::kODPID), 1u);
        EXPECT_EQ(kinds.at(SLStream::kODPID).kind, SPL_TS::TSTableSupervisor::kKindObjectDescriptor);
        EXPECT_EQ(kinds.at(SLStream::kPMTPID).kind, SPL_TS::TSTableSupervisor::kKindPMT);
        // The elementary SL PIDs are no table PIDs.
        EXPECT_EQ(kinds.count(SLStream::kVideoPID) + kinds.count(SLStream::kAudioPID), 0u);

        const SPL_MPEG4::MPEG4DescriptorIOD& iod = sup.GetIOD();
        ASSERT_TRUE(iod.IsValid());
        EXPECT_EQ(iod.Scope_of_IOD_label, 0x10);
        EXPECT_EQ(iod.IOD_label, 0x01);
        EXPECT_EQ(iod.ObjectDescriptorID, SLStream::kInitialObjectDescriptorID);
        EXPECT_EQ(iod.audioProfileLevelIndication, 0x29);
        EXPECT_EQ(iod.visualProfileLevelIndication, 0x15);
        // Has to stop the test on a mismatch, as the next line takes element 0.
        ASSERT_EQ(iod.GetESDescriptors().size(), 1u);
        const MPEG4DescriptorES& odStream = iod.GetESDescriptors()[0];
        EXPECT_EQ(odStream.ES_ID, SLStream::kODESID);
        EXPECT_EQ(odStream.m_DecoderConfig.streamType, 1);
        ExpectSLConfig(odStream.m_SLConfig, s.odSL);

        // The update repeats every half second: one object descriptor with both streams.
        const auto& ods = sup.GetSection14496().GetObjectDescriptors();
        ASSERT_EQ(ods.size(), 1u);
        EXPECT_EQ(ods[0]->ObjectDescriptorID, SLStream::kObjectDescriptorID);
        // Were the repeated updates added up instead of replacing each other, the counts here or
        // above would grow with the length of the stream.
        ASSERT_EQ(ods[0]->GetESDescriptors().size(), 2u);

        const MPEG4DescriptorES* video = sup.GetSection14496().FindESDescriptor(SLStream::kVideoESID);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->streamPriority, 1);
        EXPECT_EQ(video->m_DecoderConfig.objectTypeIndication, 0x21);
        EXPECT_EQ(video->m_DecoderConfig.streamType, 4);
        EXPECT_EQ(video->m_DecoderConfig.bufferSizeDB, 0x2000u);
        EXPECT_EQ(video->m_DecoderConfig.maxBitrate, 2000000u);
        EXPECT_EQ(video->m_DecoderConfig.avgBitrate, 1000000u);
        ExpectSLConfig(video->m_SLConfig, s.videoSL);
        const auto& avc = video->m_DecoderConfig.m_DecoderSpecificInfo.m_AVCSpecific;
        ASSERT_TRUE(avc.IsValid());
        // The stored record is compared whole first; the checks after it then show that the single
        // fields were taken from the right places in it.
        EXPECT_EQ(Bytes(avc.GetData(), avc.GetData() + avc.GetLength()), s.avcC);
        EXPECT_EQ(avc.configurationVersion, 1);
        // Byte 0 of an SPS is its NAL header, so the profile is byte 1 and the level byte 3, with
        // the constraint flags between them.
        EXPECT_EQ(avc.AVCProfileIndication, s.sps[1]);
        EXPECT_EQ(avc.AVCLevelIndication, s.sps[3]);
        // The value is one less than the size: 3 stands for 4-byte NAL unit lengths.
        EXPECT_EQ(avc.lengthSizeMinusOne, 3);
        ASSERT_EQ(avc.GetStoredSPSCount(), 1u);
        ASSERT_EQ(avc.GetStoredPPSCount(), 1u);
        EXPECT_EQ(Stored(avc.sequenceParameterSets[0]), s.sps);
        EXPECT_EQ(Stored(avc.pictureParameterSets[0]), s.pps);

        const MPEG4DescriptorES* audio = sup.GetSection14496().FindESDescriptor(SLStream::kAudioESID);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->m_DecoderConfig.objectTypeIndication, 0x40);
        EXPECT_EQ(audio->m_DecoderConfig.streamType, 5);
        ExpectSLConfig(audio->m_SLConfig, s.audioSL);
        const auto& asc = audio->m_DecoderConfig.m_DecoderSpecificInfo.m_AudioSpecific;
        ASSERT_TRUE(asc.IsValid());
        // These values sit in the first 13 bits of the configuration: 00010 is object type 2, 0011
        // is frequency index 3, which stands for 48000 Hz, and 0010 is two channels.
        EXPECT_EQ(asc.audioObjectType, 2);
        EXPECT_EQ(asc.samplingFrequencyIndex, 3);
        EXPECT_EQ(asc.samplingFrequency, 48000u);
        EXPECT_EQ(asc.channelConfiguration, 2);
        EXPECT_EQ(Bytes(asc.GetData(), asc.GetData() + asc.GetLength()), s.asc);
        // The object descriptor stream is described in the initial object descriptor, checked
        // above, and must not turn up among the streams that the 14496 sections announce.
        EXPECT_EQ(sup.GetSection14496().FindESDescriptor(SLStream::kODESID), nullptr);

        // Written again, the initial object descriptor is the generator's byte for byte.
        Bytes written(512, 0);
        // The writer fills a 512-byte buffer; cutting it to the size written removes the unused
        // zeros, which would otherwise make the comparison fail.
        SPL::BitstreamWriter bw;
        bw.Init(written.data(), static_cast<UINT32>(written.size()));
        ASSERT_TRUE(iod.Write(bw));
        written.resize(bw.GetSize());
        EXPECT_EQ(written, s.iodDescriptor);
    }
}

// One PES packet put together from its transport packets. The bytes begin with the PES header,
// which the reader has to pass before it reaches the SL header.
struct SLPacket
{
    WORD pid;
    Bytes bytes; // the PES payload: SL header and SL payload
};

// The PES payloads of the SL PIDs, reassembled from their packets.
std::vector<SLPacket> SLPackets(const Bytes& ts)
{
    std::vector<SLPacket> packets;
    // Holds the index of each PID's latest packet. An index stays good when push_back moves the
    // vector's elements; a pointer or reference would not.
    std::map<WORD, size_t> open;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    {
        const BYTE* p = ts.data() + at;
        const WORD pid = static_cast<WORD>(((p[1] & 0x1F) << 8) | p[2]);
        if (pid != SLStream::kVideoPID && pid != SLStream::kAudioPID)
            continue;
        // With an adaptation field the payload starts after 4 header bytes, the length byte and
        // the field: a length of 7 gives 12, leaving 176 bytes. A length of 183 gives 188, and
        // nothing is added.
        const size_t offset = (p[3] & 0x20) != 0 ? 5u + p[4] : 4u;
        // The unit start bit opens a new entry, so entries are ordered by where they start, even
        // when video and audio packets alternate.
        if ((p[1] & 0x40) != 0)
        {
            open[pid] = packets.size();
            packets.push_back({pid, {}});
        }
        // at() throws when a PID continues a unit before it has started one, so the first packet
        // of each PID must carry the start bit.
        Bytes& b = packets[open.at(pid)].bytes;
        b.insert(b.end(), p + offset, p + 188);
    }
    return packets;
}

TEST(SLStream, SLHeadersParseAndTheirTimesFollowTheResolution)
{
    SL_STREAMS_OR_SKIP(streams);
    for (const SLStream& s : *streams)
    {
        SCOPED_TRACE(s.resolution);
        SPL_TS::TSTableSupervisor sup;
        FeedPackets(sup, s.ts);
        const MPEG4DescriptorES* video = sup.GetSection14496().FindESDescriptor(SLStream::kVideoESID);
        const MPEG4DescriptorES* audio = sup.GetSection14496().FindESDescriptor(SLStream::kAudioESID);
        ASSERT_TRUE(video != nullptr && audio != nullptr);

        // Video and audio are counted apart because their packets are interleaved; n below refers
        // to one of the two, so that ++n moves the right one.
        size_t v = 0, a = 0;
        for (const SLPacket& packet : SLPackets(s.ts))
        {
            const bool isVideo = packet.pid == SLStream::kVideoPID;
            const std::vector<SLStream::Unit>& units = isVideo ? s.video : s.audio;
            size_t& n = isVideo ? v : a;
            ASSERT_LT(n, units.size());
            const SLStream::Unit& u = units[n];
            SCOPED_TRACE(std::string(isVideo ? "video " : "audio ") + std::to_string(n));

            SPL_PS::PSPesPacket pes;
            ASSERT_TRUE(pes.Read(packet.bytes.data(), static_cast<UINT32>(packet.bytes.size()), true));
            EXPECT_EQ(pes.stream_id, 0xFA);
            const BYTE* sl = packet.bytes.data() + pes.GetHeaderSize();
            const UINT32 size = pes.GetPacketSize() - pes.GetHeaderSize();
            const MPEG4DescriptorSLConfig& config = (isVideo ? video : audio)->m_SLConfig;
            SPL_MPEG4::MPEG4HdrSyncLayer h;
            // The SL header does not say which optional fields it holds or how wide they are; that
            // comes from the stream's own descriptor, so video and audio must not swap
            // configurations.
            ASSERT_TRUE(h.Read(sl, size, config));
            // Both flags set means that an SL packet holds a whole access unit, which is why one
            // PES packet can be matched with one Unit.
            EXPECT_EQ(h.accessUnitStartFlag, 1);
            EXPECT_EQ(h.accessUnitEndFlag, 1);
            EXPECT_EQ(h.randomAccessPointFlag, isVideo ? u.randomAccess : 0);
            EXPECT_EQ(h.AU_sequenceNumber, u.sequenceNumber);
            EXPECT_EQ(h.decodingTimeStampFlag, 0);
            ASSERT_EQ(h.compositionTimeStampFlag, 1);
            EXPECT_EQ(h.compositionTimeStamp, u.cts);
            // What follows the SL header is the access unit: length-prefixed NAL units or one ADTS frame.
            ASSERT_EQ(size - h.GetHeaderSize(), u.payload.size());
            // Reading this many bytes is in bounds because the sizes were asserted equal just
            // before.
            EXPECT_EQ(std::memcmp(sl + h.GetHeaderSize(), u.payload.data(), u.payload.size()), 0);

            // Pictures every 40 ms at either resolution; audio frames of 1024 samples to within one tick.
            const LONGLONG time = h.GetCompositionTime(config);
            // Times are in 100 ns units, so 40 ms is 400000. That is 3600 ticks at 90000 and 40 at
            // 1000, both whole, so video must match exactly. An audio frame lasts 1024 / 48000 s:
            // 1920 ticks at 90000 but 21.33 at 1000, hence a tolerance of one tick, 10000 units
            // there.
            if (isVideo)
                EXPECT_EQ(time, SLStream::kStart + static_cast<LONGLONG>(n) * 400000);
            else
                EXPECT_NEAR(static_cast<double>(time), static_cast<double>(u.time), 1e7 / s.resolution);
            // PTSToReferenceTime takes 90 kHz ticks, so its result is comparable only in this
            // variant.
            if (s.resolution == 90000)
            {
                EXPECT_EQ(time, SPL::PTSToReferenceTime(static_cast<LONGLONG>(u.cts)));
            }
            ++n;
        }
        // The assertion in the loop catches surplus packets; these totals catch missing ones.
        EXPECT_EQ(v, s.video.size());
        EXPECT_EQ(a, s.audio.size());
        // Lower bounds, about 2.8 seconds of each stream, so that a nearly empty stream cannot
        // pass.
        EXPECT_GT(s.video.size(), 70u);
        EXPECT_GT(s.audio.size(), 130u);
    }
}

TEST(SLStream, FfprobeReadsTheStreamsAndTimesWeWrote)
{
    KOLBRIN_TOOL_OR_SKIP("ffprobe");
    SL_STREAMS_OR_SKIP(streams);
    for (const SLStream& s : *streams)
    {
        SCOPED_TRACE(s.resolution);
        const std::string path = BinaryDir() + "/sl_stream_" + std::to_string(s.resolution) + ".ts";
        {
            // The inner block closes the file, and so flushes it, before ffprobe opens it.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(s.ts.data()), static_cast<std::streamsize>(s.ts.size()));
        }
        const std::string streamsCsv = RunCommand("ffprobe -v error -show_entries stream=codec_name,time_base "
                                                  "-of csv=p=0 '" +
                                                  path + "'");
        // ffprobe usually shows 1/90000 for transport streams, so 1/1000 in the second variant can
        // only come from the SL configuration.
        EXPECT_NE(streamsCsv.find("h264,1/" + std::to_string(s.resolution)), std::string::npos) << streamsCsv;
        EXPECT_NE(streamsCsv.find("aac,1/" + std::to_string(s.resolution)), std::string::npos) << streamsCsv;

        // ffprobe's packets carry the SL composition time stamps in ticks and the SL payload sizes.
        std::istringstream in(
            RunCommand("ffprobe -v error -show_entries packet=stream_index,pts,size -of csv=p=0 '" + path + "'"));
        std::string line;
        std::vector<std::pair<UINT64, size_t>> video, audio;
        while (std::getline(in, line))
        {
            std::istringstream fields(line);
            std::string index, pts, size;
            std::getline(fields, index, ',');
            std::getline(fields, pts, ',');
            std::getline(fields, size, ',');
            // Index 1 is video and 2 is audio. Any other index also selects audio here, but the
            // condition below keeps its line out. A line "1,3600,512" becomes the video pair
            // (3600, 512).
            auto& list = index == "1" ? video : audio;
            if (index == "1" || index == "2")
                list.emplace_back(std::strtoull(pts.c_str(), nullptr, 10), std::strtoull(size.c_str(), nullptr, 10));
        }
        // The counts must agree before the loops, which index the generator's units by ffprobe's
        // packet number.
        ASSERT_EQ(video.size(), s.video.size());
        ASSERT_EQ(audio.size(), s.audio.size());
        for (size_t i = 0; i < video.size(); ++i)
            EXPECT_EQ(video[i], std::make_pair(s.video[i].cts, s.video[i].payload.size())) << i;
        for (size_t i = 0; i < audio.size(); ++i)
            EXPECT_EQ(audio[i], std::make_pair(s.audio[i].cts, s.audio[i].payload.size())) << i;
        std::remove(path.c_str());
    }
}
} // namespace
} // namespace kolbrin_test::ts
