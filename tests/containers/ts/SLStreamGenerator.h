// A transport stream that carries H.264 and AAC as MPEG-4 SL-packetised streams (ISO/IEC 13818-1 2.11), which
// ffmpeg does not write: a PMT whose program_info opens with the IOD_descriptor, an object-descriptor PID with
// ObjectDescriptorUpdate sections, and one SL PID per elementary stream whose PES payloads are an SL packet header
// followed by 4-byte length-prefixed NAL units or by an ADTS frame.
#pragma once

#include <cstddef>
#include <vector>

#include "containers/ts/TsTestData.h"
#include "platform/Types.h"
#include "streamlib/BitstreamWriter.h"

namespace kolbrin_test::ts
{
// Collects bits with the library's writer into a growing buffer.
class BitBuffer
{
public:
    BitBuffer() : m_Buffer(1 << 16, 0) { m_Writer.Init(m_Buffer.data(), static_cast<UINT32>(m_Buffer.size())); }
    SPL::BitstreamWriter& W() { return m_Writer; }
    void Bits(UINT64 value, BYTE count) { m_Writer.WriteBits(value, count); }
    void Append(const Bytes& b) { m_Writer.WriteBytes(b.data(), static_cast<INT32>(b.size())); }
    Bytes Take() const { return Bytes(m_Buffer.begin(), m_Buffer.begin() + m_Writer.GetSize()); }

private:
    Bytes m_Buffer;
    SPL::BitstreamWriter m_Writer;
};

// An MPEG-4 descriptor: tag, the size in the fewest bytes of the expandable form (ISO/IEC 14496-1 8.3.3), body.
inline Bytes Mpeg4Descriptor(BYTE tag, const Bytes& body)
{
    Bytes d = {tag};
    const size_t size = body.size();
    int bytes = 1;
    while (bytes < 4 && (size >> (7 * bytes)) != 0)
        ++bytes;
    for (int i = bytes - 1; i >= 0; --i)
        d.push_back(static_cast<BYTE>(((size >> (7 * i)) & 0x7F) | (i != 0 ? 0x80 : 0)));
    d.insert(d.end(), body.begin(), body.end());
    return d;
}

// The SLConfigDescriptor fields the generator sets (predefined 0).
struct SLConfigFields
{
    BYTE useAccessUnitStartFlag = 1;
    BYTE useAccessUnitEndFlag = 1;
    BYTE useRandomAccessPointFlag = 0;
    BYTE hasRandomAccessUnitsOnlyFlag = 0;
    BYTE useTimeStampsFlag = 0;
    UINT32 timeStampResolution = 0;
    BYTE timeStampLength = 0;
    BYTE AU_seqNumLength = 0;
};

inline Bytes SLConfigDescriptor(const SLConfigFields& f)
{
    BitBuffer b;
    b.Bits(0, 8); // predefined
    for (BYTE flag : {f.useAccessUnitStartFlag, f.useAccessUnitEndFlag, f.useRandomAccessPointFlag,
                      f.hasRandomAccessUnitsOnlyFlag, BYTE(0), f.useTimeStampsFlag, BYTE(0), BYTE(0)})
        b.Bits(flag, 1);
    b.Bits(f.timeStampResolution, 32);
    b.Bits(0, 32); // OCRResolution
    b.Bits(f.timeStampLength, 8);
    b.Bits(0, 8); // OCRLength
    b.Bits(0, 8); // AU_Length
    b.Bits(0, 8); // instantBitrateLength
    b.Bits(0, 4); // degradationPriorityLength
    b.Bits(f.AU_seqNumLength, 5);
    b.Bits(0, 5); // packetSeqNumLength
    b.Bits(3, 2);
    // Without time stamps the start time stamps follow, timeStampLength bits each: none here.
    return Mpeg4Descriptor(0x06, b.Take());
}

inline Bytes DecoderConfigDescriptor(BYTE objectType, BYTE streamType, const Bytes& specificInfo)
{
    BitBuffer b;
    b.Bits(objectType, 8);
    b.Bits(streamType, 6);
    b.Bits(0, 1); // upStream
    b.Bits(1, 1);
    b.Bits(0x2000, 24); // bufferSizeDB
    b.Bits(2000000, 32);
    b.Bits(1000000, 32);
    Bytes body = b.Take();
    if (!specificInfo.empty())
    {
        const Bytes dsi = Mpeg4Descriptor(0x05, specificInfo);
        body.insert(body.end(), dsi.begin(), dsi.end());
    }
    return Mpeg4Descriptor(0x04, body);
}

inline Bytes ESDescriptor(WORD esId, BYTE priority, const Bytes& decoderConfig, const Bytes& slConfig)
{
    Bytes body = {static_cast<BYTE>(esId >> 8), static_cast<BYTE>(esId), static_cast<BYTE>(priority & 0x1F)};
    body.insert(body.end(), decoderConfig.begin(), decoderConfig.end());
    body.insert(body.end(), slConfig.begin(), slConfig.end());
    return Mpeg4Descriptor(0x03, body);
}

// What the generator wrote, for the tests to compare with.
struct SLStream
{
    static constexpr WORD kProgram = 1;
    static constexpr WORD kPMTPID = 0x100;
    static constexpr WORD kODPID = 0x101;
    static constexpr WORD kVideoPID = 0x102;
    static constexpr WORD kAudioPID = 0x103;
    static constexpr WORD kODESID = 1;
    static constexpr WORD kVideoESID = 101;
    static constexpr WORD kAudioESID = 102;
    static constexpr WORD kObjectDescriptorID = 10;
    static constexpr WORD kInitialObjectDescriptorID = 1;
    // The first access unit's composition time, 100-ns units.
    static constexpr LONGLONG kStart = 10000000;

    struct Unit
    {
        UINT64 cts = 0;        // ticks of the stream's timeStampResolution
        LONGLONG time = 0;     // the exact time the ticks stand for, 100-ns units
        BYTE randomAccess = 0; // video: the unit holds an IDR slice
        BYTE sequenceNumber = 0;
        Bytes payload; // what follows the SL header
    };

    Bytes ts;
    UINT32 resolution = 0;
    Bytes sps, pps;  // NAL units without start code
    Bytes avcC, asc; // the DecoderSpecificInfo bodies
    Bytes iodDescriptor;
    SLConfigFields odSL, videoSL, audioSL;
    std::vector<Unit> video, audio;
    std::vector<Bytes> nalUnits; // every NAL unit of the source, in order
    std::vector<Bytes> adtsFrames;
};

// The NAL units of an Annex B byte stream, without start codes and trailing zero bytes.
inline std::vector<Bytes> SplitAnnexB(const Bytes& s)
{
    std::vector<Bytes> units;
    constexpr size_t kNone = static_cast<size_t>(-1);
    size_t start = kNone;
    for (size_t i = 0; i + 3 <= s.size(); ++i)
    {
        if (s[i] != 0 || s[i + 1] != 0 || s[i + 2] != 1)
            continue;
        if (start != kNone)
        {
            size_t end = i;
            while (end > start && s[end - 1] == 0)
                --end;
            units.emplace_back(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(end));
        }
        start = i + 3;
        i += 2;
    }
    if (start != kNone && start < s.size())
        units.emplace_back(s.begin() + static_cast<long>(start), s.end());
    return units;
}

inline std::vector<Bytes> SplitAdts(const Bytes& s)
{
    std::vector<Bytes> frames;
    size_t at = 0;
    while (at + 7 <= s.size() && s[at] == 0xFF && (s[at + 1] & 0xF6) == 0xF0)
    {
        const size_t length = ((s[at + 3] & 0x03u) << 11) | (static_cast<size_t>(s[at + 4]) << 3) | (s[at + 5] >> 5);
        if (length < 7 || at + length > s.size())
            break;
        frames.emplace_back(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + length));
        at += length;
    }
    return frames;
}

// A PES packet of stream_id 0xFA (ISO/IEC 14496-1 SL-packetised stream) split into packets whose last one is
// filled by adaptation-field stuffing; the first carries the PCR when one is given.
inline void AppendPes(Bytes& ts, WORD pid, BYTE& cc, const Bytes& slPacket, LONGLONG pcr27 = -1)
{
    Bytes pes = {0x00, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x84, 0x00, 0x00};
    const size_t length = 3 + slPacket.size();
    if (length <= 0xFFFF)
    {
        pes[4] = static_cast<BYTE>(length >> 8);
        pes[5] = static_cast<BYTE>(length);
    }
    pes.insert(pes.end(), slPacket.begin(), slPacket.end());
    size_t at = 0;
    bool first = true;
    while (at < pes.size())
    {
        Bytes af;
        if (first && pcr27 >= 0)
        {
            const UINT64 base = static_cast<UINT64>(pcr27) / 300;
            const UINT64 ext = static_cast<UINT64>(pcr27) % 300;
            af = {0x10,
                  static_cast<BYTE>(base >> 25),
                  static_cast<BYTE>(base >> 17),
                  static_cast<BYTE>(base >> 9),
                  static_cast<BYTE>(base >> 1),
                  static_cast<BYTE>(((base & 1) << 7) | 0x7E | (ext >> 8)),
                  static_cast<BYTE>(ext)};
        }
        bool hasAf = !af.empty();
        // 184 bytes after the header; an adaptation field takes its length byte besides its bytes.
        size_t room = 184 - (hasAf ? 1 + af.size() : 0);
        const size_t left = pes.size() - at;
        if (left < room)
        {
            size_t stuffing = room - left;
            if (!hasAf)
            {
                // The length byte is the first byte of stuffing, the flags byte the second.
                hasAf = true;
                --stuffing;
                if (stuffing > 0)
                {
                    af.assign(1, BYTE(0x00));
                    --stuffing;
                }
            }
            af.insert(af.end(), stuffing, 0xFF);
            room = left;
        }
        Bytes p = {0x47, static_cast<BYTE>((first ? 0x40 : 0) | (pid >> 8)), static_cast<BYTE>(pid),
                   static_cast<BYTE>((hasAf ? 0x30 : 0x10) | (cc & 0x0F))};
        if (hasAf)
        {
            p.push_back(static_cast<BYTE>(af.size()));
            p.insert(p.end(), af.begin(), af.end());
        }
        p.insert(p.end(), pes.begin() + static_cast<long>(at), pes.begin() + static_cast<long>(at + room));
        ts.insert(ts.end(), p.begin(), p.end());
        at += room;
        cc = static_cast<BYTE>((cc + 1) & 0x0F);
        first = false;
    }
}

// Sections fit one packet here: pointer_field 0, then the section and 0xFF stuffing.
inline void AppendSection(Bytes& ts, WORD pid, BYTE& cc, const Bytes& section)
{
    const Bytes p = SectionPacket(pid, cc, section);
    ts.insert(ts.end(), p.begin(), p.end());
    cc = static_cast<BYTE>((cc + 1) & 0x0F);
}

// An SL packet header as the configuration builds it (ISO/IEC 14496-1 7.3.2.4): start and end flags, the random
// access flag and sequence number when configured, no DTS, a CTS.
inline Bytes SLHeader(const SLConfigFields& sl, const SLStream::Unit& u)
{
    BitBuffer b;
    b.Bits(1, 1); // accessUnitStartFlag
    b.Bits(1, 1); // accessUnitEndFlag
    if (sl.useRandomAccessPointFlag)
        b.Bits(u.randomAccess, 1);
    b.Bits(u.sequenceNumber, sl.AU_seqNumLength);
    b.Bits(0, 1); // decodingTimeStampFlag
    b.Bits(1, 1); // compositionTimeStampFlag
    b.Bits(u.cts, sl.timeStampLength);
    return b.Take();
}

// The stream from an H.264 Annex B stream of 25 pictures a second without reordering and an ADTS stream of
// 1024-sample frames at 48 kHz, with SL time stamps of the given resolution (90000 with 33-bit stamps, else
// 32-bit ones).
inline SLStream MakeSLStream(const Bytes& annexB, const Bytes& adtsStream, UINT32 resolution)
{
    SLStream out;
    out.resolution = resolution;
    out.nalUnits = SplitAnnexB(annexB);
    out.adtsFrames = SplitAdts(adtsStream);

    // Access units: a new one starts with a delimiter, SEI or parameter set after a slice, or with a slice whose
    // first_mb_in_slice is 0 (its ue(v) is the single bit 1) after a slice.
    std::vector<std::vector<const Bytes*>> units;
    bool sliceSeen = false;
    for (const Bytes& nal : out.nalUnits)
    {
        if (nal.empty())
            continue;
        const BYTE type = nal[0] & 0x1F;
        const bool vcl = type == 1 || type == 5;
        const bool opens = sliceSeen && ((type >= 6 && type <= 9) || (vcl && nal.size() > 1 && (nal[1] & 0x80)));
        if (units.empty() || opens)
        {
            units.emplace_back();
            sliceSeen = false;
        }
        units.back().push_back(&nal);
        sliceSeen = sliceSeen || vcl;
        if (type == 7 && out.sps.empty())
            out.sps = nal;
        if (type == 8 && out.pps.empty())
            out.pps = nal;
    }

    // ISO/IEC 14496-15 5.2.4.1, lengthSizeMinusOne 3.
    out.avcC = {0x01,
                out.sps[1],
                out.sps[2],
                out.sps[3],
                0xFF,
                0xE1,
                static_cast<BYTE>(out.sps.size() >> 8),
                static_cast<BYTE>(out.sps.size())};
    out.avcC.insert(out.avcC.end(), out.sps.begin(), out.sps.end());
    out.avcC.push_back(0x01);
    out.avcC.push_back(static_cast<BYTE>(out.pps.size() >> 8));
    out.avcC.push_back(static_cast<BYTE>(out.pps.size()));
    out.avcC.insert(out.avcC.end(), out.pps.begin(), out.pps.end());

    // ISO/IEC 14496-3 1.6.2.1 from the first ADTS header: object type = profile + 1, rate index, channels.
    const Bytes& h = out.adtsFrames.front();
    const BYTE objectType = static_cast<BYTE>((h[2] >> 6) + 1);
    const BYTE rateIndex = (h[2] >> 2) & 0x0F;
    const BYTE channels = static_cast<BYTE>(((h[2] & 1) << 2) | (h[3] >> 6));
    BitBuffer asc;
    asc.Bits(objectType, 5);
    asc.Bits(rateIndex, 4);
    asc.Bits(channels, 4);
    asc.Bits(0, 3);
    out.asc = asc.Take();

    const BYTE stampLength = resolution == 90000 ? 33 : 32;
    out.odSL = SLConfigFields{};
    out.videoSL = SLConfigFields{1, 1, 1, 0, 1, resolution, stampLength, 4};
    out.audioSL = SLConfigFields{1, 1, 0, 1, 1, resolution, stampLength, 0};

    auto ticks = [resolution](LONGLONG time) { return static_cast<UINT64>(time) * resolution / 10000000u; };
    for (size_t n = 0; n < units.size(); ++n)
    {
        SLStream::Unit u;
        u.sequenceNumber = static_cast<BYTE>(n & 0x0F);
        u.cts = ticks(SLStream::kStart + static_cast<LONGLONG>(n) * 400000);
        u.time = static_cast<LONGLONG>(u.cts * 10000000u / resolution);
        for (const Bytes* nal : units[n])
        {
            const size_t size = nal->size();
            u.payload.insert(u.payload.end(), {static_cast<BYTE>(size >> 24), static_cast<BYTE>(size >> 16),
                                               static_cast<BYTE>(size >> 8), static_cast<BYTE>(size)});
            u.payload.insert(u.payload.end(), nal->begin(), nal->end());
            u.randomAccess = u.randomAccess || ((*nal)[0] & 0x1F) == 5;
        }
        out.video.push_back(u);
    }
    for (size_t n = 0; n < out.adtsFrames.size(); ++n)
    {
        SLStream::Unit u;
        u.randomAccess = 1;
        // 1024 samples at 48 kHz.
        const LONGLONG time = SLStream::kStart + static_cast<LONGLONG>(n) * 1024 * 10000000 / 48000;
        u.cts = ticks(time);
        u.time = time;
        u.payload = out.adtsFrames[n];
        out.audio.push_back(u);
    }

    // The initial object descriptor names the object-descriptor stream (streamType 1) and its SL configuration.
    const Bytes odES =
        ESDescriptor(SLStream::kODESID, 0, DecoderConfigDescriptor(0x01, 0x01, {}), SLConfigDescriptor(out.odSL));
    BitBuffer iod;
    iod.Bits(SLStream::kInitialObjectDescriptorID, 10);
    iod.Bits(0, 1); // URL_Flag
    iod.Bits(0, 1); // includeInlineProfileLevelFlag
    iod.Bits(0xF, 4);
    iod.Append({0xFF, 0xFF, 0x29, 0x15, 0xFF}); // OD, scene, audio, visual, graphics profile and level
    iod.Append(odES);
    const Bytes initial = Mpeg4Descriptor(0x02, iod.Take());
    out.iodDescriptor = {0x1D, static_cast<BYTE>(2 + initial.size()), 0x10, 0x01};
    out.iodDescriptor.insert(out.iodDescriptor.end(), initial.begin(), initial.end());

    const Bytes pat = Section(
        0x00, 1, {0x00, SLStream::kProgram, 0xE0 | (SLStream::kPMTPID >> 8), static_cast<BYTE>(SLStream::kPMTPID)});
    auto slDescriptor = [](WORD esId) {
        return Bytes{0x1E, 0x02, static_cast<BYTE>(esId >> 8), static_cast<BYTE>(esId)};
    };
    const Bytes pmt = Pmt(SLStream::kProgram, SLStream::kVideoPID,
                          {{0x13, SLStream::kODPID, slDescriptor(SLStream::kODESID)},
                           {0x12, SLStream::kVideoPID, slDescriptor(SLStream::kVideoESID)},
                           {0x12, SLStream::kAudioPID, slDescriptor(SLStream::kAudioESID)}},
                          out.iodDescriptor);

    // ISO_IEC_14496_section (ISO/IEC 13818-1 2.4.4.12): an SL packet of the object-descriptor stream holding one
    // ObjectDescriptorUpdate with the object descriptor of both streams.
    BitBuffer od;
    od.Bits(SLStream::kObjectDescriptorID, 10);
    od.Bits(0, 1);
    od.Bits(0x1F, 5);
    od.Append(ESDescriptor(SLStream::kVideoESID, 1, DecoderConfigDescriptor(0x21, 0x04, out.avcC),
                           SLConfigDescriptor(out.videoSL)));
    od.Append(ESDescriptor(SLStream::kAudioESID, 2, DecoderConfigDescriptor(0x40, 0x05, out.asc),
                           SLConfigDescriptor(out.audioSL)));
    Bytes slPacket = {0xC0}; // accessUnitStartFlag, accessUnitEndFlag
    const Bytes update = Mpeg4Descriptor(0x01, Mpeg4Descriptor(0x01, od.Take()));
    slPacket.insert(slPacket.end(), update.begin(), update.end());
    Bytes odSection = Section(0x05, SLStream::kODESID, slPacket);
    odSection[1] |= 0x40; // private_indicator
    odSection.erase(odSection.end() - 4, odSection.end());
    AppendCrc(odSection);

    // Tables at the start and every half second; PES packets in time order, the PCR a tenth of a second ahead.
    BYTE ccPat = 0, ccPmt = 0, ccOd = 0, ccVideo = 0, ccAudio = 0;
    size_t v = 0, a = 0;
    LONGLONG nextTables = 0;
    while (v < out.video.size() || a < out.audio.size())
    {
        const LONGLONG vt = v < out.video.size() ? out.video[v].time : TIME_NOT_SET;
        const LONGLONG at = a < out.audio.size() ? out.audio[a].time : TIME_NOT_SET;
        const LONGLONG now = vt < at ? vt : at;
        if (now >= nextTables)
        {
            AppendSection(out.ts, 0x0000, ccPat, pat);
            AppendSection(out.ts, SLStream::kPMTPID, ccPmt, pmt);
            AppendSection(out.ts, SLStream::kODPID, ccOd, odSection);
            nextTables = (nextTables == 0 ? now : nextTables) + 5000000;
        }
        if (vt <= at)
        {
            Bytes sl = SLHeader(out.videoSL, out.video[v]);
            sl.insert(sl.end(), out.video[v].payload.begin(), out.video[v].payload.end());
            AppendPes(out.ts, SLStream::kVideoPID, ccVideo, sl, (vt - 1000000) * 27 / 10);
            ++v;
        }
        else
        {
            Bytes sl = SLHeader(out.audioSL, out.audio[a]);
            sl.insert(sl.end(), out.audio[a].payload.begin(), out.audio[a].payload.end());
            AppendPes(out.ts, SLStream::kAudioPID, ccAudio, sl);
            ++a;
        }
    }
    return out;
}
} // namespace kolbrin_test::ts
