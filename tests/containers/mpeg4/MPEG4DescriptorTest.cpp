/*
 * Checks that MPEG-4 descriptors are read from bytes, refused when they are too short, walked when
 * nested and written back unchanged. The inputs come from small builders, and two templates run
 * Read and Write for whichever descriptor class a test uses. The tests begin with the tag and the
 * variable-length size in front of each descriptor, go on to the fields of the separate kinds and
 * the decoder configurations inside them, and end with whole lists and round trips. A recording
 * parser shows which descriptors a walk reports and in what order.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/mpeg4/MPEG4DescriptorDecoderConfig.h"
#include "containers/mpeg4/MPEG4DescriptorES.h"
#include "containers/mpeg4/MPEG4DescriptorIOD.h"
#include "containers/mpeg4/MPEG4DescriptorOD.h"
#include "containers/mpeg4/MPEG4DescriptorParser.h"
#include "containers/mpeg4/MPEG4DescriptorSLConfig.h"
#include "containers/ts/SLStreamGenerator.h"

namespace kolbrin_test::ts
{
namespace
{
using namespace SPL_MPEG4;

// Passes the result of Read through unchanged. The consumed count is handed over on failure too,
// and is 0 if Read does not set it.
template <class D> bool Reads(D& d, const Bytes& b, UINT32* consumed = nullptr)
{
    UINT32 n = 0;
    const bool ok = d.Read(b.data(), static_cast<INT32>(b.size()), &n);
    if (consumed != nullptr)
        *consumed = n;
    return ok;
}

template <class D> Bytes Written(const D& d)
{
    // 64 KB of room, cut afterwards to what the writer used; a descriptor tested here has to fit
    // in that.
    Bytes out(1 << 16, 0);
    SPL::BitstreamWriter bw;
    bw.Init(out.data(), static_cast<UINT32>(out.size()));
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(d.Write(bw));
    out.resize(bw.GetSize());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A walk that records what it was handed.
class Walk : public MPEG4DescriptorParser
{
public:
    // One entry per callback in the order of the walk, with the id or type that tells equal kinds
    // apart.
    std::vector<std::string> seen;

protected:
    void OnIOD(const MPEG4DescriptorIOD&) override { seen.push_back("IOD"); }
    void OnOD(const MPEG4DescriptorOD& od) override { seen.push_back("OD " + std::to_string(od.ObjectDescriptorID)); }
    void OnES(const MPEG4DescriptorES& es) override { seen.push_back("ES " + std::to_string(es.ES_ID)); }
    void OnSLConfig(const MPEG4DescriptorSLConfig& sl) override
    {
        seen.push_back("SL " + std::to_string(sl.predefined));
    }
    void OnDecoderConfig(const MPEG4DescriptorDecoderConfig& dc) override
    {
        seen.push_back("DC " + std::to_string(dc.streamType));
    }
};

// Tag 0x06, a body of one byte, and the value 2 in it. This is the shortest SLConfigDescriptor
// used here, and it closes many of the larger descriptors.
const Bytes kPredefined2 = {0x06, 0x01, 0x02};

TEST(MPEG4Descriptor, ReadsTheExpandableSizeOfAtMostFourBytes)
{
    struct Case
    {
        Bytes bytes;
        bool ok;
        INT32 sizeBytes;
        UINT32 size;
    };
    // Each size byte gives seven bits, and its top bit says that another follows: 0x81 0x00 is 1 *
    // 128 + 0 = 128. Four bytes give at most 28 bits, 0x0FFFFFFF. A fifth byte is refused even if
    // the value would be small, and so is data that ends while the top bit still promises more.
    const std::vector<Case> cases = {
        {{0x0B}, true, 1, 11},
        {{0x80, 0x80, 0x80, 0x0B}, true, 4, 11},
        {{0x81, 0x00}, true, 2, 128},
        {{0xFF, 0xFF, 0xFF, 0x7F}, true, 4, 0x0FFFFFFF},
        {{0x80, 0x80, 0x80, 0x80, 0x0B}, false, 0, 0},
        {{0x81}, false, 0, 0},
        {{}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starting values that no failing case expects, so the zeros compared below prove that
        // ReadSize sets both outputs when it fails.
        INT32 sizeBytes = -1;
        UINT32 size = 1;
        EXPECT_EQ(
            MPEG4DescriptorParser::ReadSize(c.bytes.data(), static_cast<INT32>(c.bytes.size()), &sizeBytes, &size),
            c.ok)
            << c.bytes.size();
        EXPECT_EQ(sizeBytes, c.sizeBytes);
        EXPECT_EQ(size, c.size);
    }
    // The body is checked against the bytes given before anything reads it.
    INT32 header = 0, body = 0;
    const Bytes sl = {0x06, 0x80, 0x80, 0x80, 0x01, 0x02};
    EXPECT_TRUE(MPEG4DescriptorParser::ReadHeader(sl.data(), 6, 0x06, &header, &body));
    // The header is the tag and four size bytes, 1 + 4 = 5, though the size itself is just 1. With
    // the body that needs 6 bytes, which is why the same data given as 5 is refused next.
    EXPECT_EQ(header, 5);
    EXPECT_EQ(body, 1);
    EXPECT_FALSE(MPEG4DescriptorParser::ReadHeader(sl.data(), 5, 0x06, &header, &body));
    EXPECT_FALSE(MPEG4DescriptorParser::ReadHeader(sl.data(), 6, 0x04, &header, &body));
    MPEG4DescriptorSLConfig config;
    UINT32 consumed = 0;
    EXPECT_TRUE(Reads(config, sl, &consumed));
    EXPECT_EQ(consumed, 6u);
}

TEST(MPEG4Descriptor, ReadsEachKindAndRefusesABodyShorterThanItsFields)
{
    // An object type the library keeps as plain bytes, so its four configuration bytes can be
    // counted later.
    const Bytes dc = DecoderConfigDescriptor(0x20, 0x04, {0x00, 0x00, 0x01, 0xB0});
    // ES_ID 0x65; streamDependenceFlag, OCRstreamFlag, streamPriority 3; dependsOn_ES_ID 0x1234; OCR_ES_Id 0x42.
    const Bytes dependent = Mpeg4Descriptor(0x03, Cat({{0x00, 0x65, 0xA3, 0x12, 0x34, 0x00, 0x42}, dc, kPredefined2}));
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool ok;
        // Each case builds its own descriptor in here, which lets one table hold cases of
        // different classes.
        std::function<void(const Bytes&)> check;
    };
    auto es = [](const char* name, const Bytes& b, bool ok, std::function<void(const MPEG4DescriptorES&)> f = {})
    {
        // f and ok are captured by value because the function is stored in the table and runs
        // after es has returned.
        return Case{name, b, ok,
                    [f, ok](const Bytes& bytes)
                    {
                        MPEG4DescriptorES d;
                        ASSERT_EQ(Reads(d, bytes), ok);
                        // A refused descriptor must also report itself as invalid, so that a
                        // caller who ignores the result of Read does not use half-read fields.
                        EXPECT_EQ(d.IsValid(), ok);
                        if (f)
                            f(d);
                    }};
    };
    auto sl = [](const char* name, const Bytes& b, bool ok, std::function<void(const MPEG4DescriptorSLConfig&)> f)
    {
        return Case{name, b, ok,
                    [f, ok](const Bytes& bytes)
                    {
                        MPEG4DescriptorSLConfig d;
                        ASSERT_EQ(Reads(d, bytes), ok);
                        EXPECT_EQ(d.IsValid(), ok);
                        f(d);
                    }};
    };
    // The short bodies lie one step below what the fixed fields need: an ES_Descriptor takes 3
    // bytes before its optional parts and a DecoderConfigDescriptor 13. In the case without
    // OCR_ES_Id the flag byte 0x23 announces the field, but no bytes follow.
    const std::vector<Case> cases = {
        es("dependent ES with its own OCR stream", dependent, true,
           [&](const MPEG4DescriptorES& d)
           {
               EXPECT_EQ(d.ES_ID, 0x65);
               // 0xA3 is 1010 0011 in bits: dependence set, the next flag clear, the OCR flag set,
               // and 00011 as the priority.
               EXPECT_EQ(d.streamDependenceFlag, 1);
               EXPECT_EQ(d.OCRstreamFlag, 1);
               EXPECT_EQ(d.streamPriority, 3);
               EXPECT_EQ(d.OCR_ES_Id, 0x42);
               EXPECT_TRUE(d.m_DecoderConfig.IsValid());
               EXPECT_EQ(d.m_DecoderConfig.objectTypeIndication, 0x20);
               // The configuration of an object type this library does not read is kept as bytes.
               EXPECT_TRUE(d.m_DecoderConfig.m_DecoderSpecificInfo.m_Other.IsValid());
               EXPECT_EQ(d.m_DecoderConfig.m_DecoderSpecificInfo.m_Other.GetLength(), 4u);
               // The last three bytes of the body: no four-byte minimum refuses them.
               EXPECT_TRUE(d.m_SLConfig.IsValid());
           }),
        es("ES that ends before its OCR_ES_Id", Mpeg4Descriptor(0x03, {0x00, 0x65, 0x23}), false),
        es("ES of two bytes", Mpeg4Descriptor(0x03, {0x00, 0x65}), false),
        es("ES whose size runs past the data", Bytes(dependent.begin(), dependent.end() - 1), false),
        {"OD of one body byte", Mpeg4Descriptor(0x01, {0x00}), false,
         [](const Bytes& b)
         {
             MPEG4DescriptorOD d;
             EXPECT_FALSE(Reads(d, b));
         }},
        {"DecoderConfig of 12 body bytes", Mpeg4Descriptor(0x04, Bytes(12, 0)), false,
         [](const Bytes& b)
         {
             MPEG4DescriptorDecoderConfig d;
             EXPECT_FALSE(Reads(d, b));
         }},
        {"IOD whose InitialObjectDescriptor lacks its profile levels",
         Cat({{0x1D, 0x08, 0x10, 0x01}, Mpeg4Descriptor(0x02, {0x00, 0x4F, 0xFF, 0xFF})}), false,
         [](const Bytes& b)
         {
             MPEG4DescriptorIOD d;
             EXPECT_FALSE(Reads(d, b));
         }},
        {"IOD whose length runs past the data",
         {0x1D, 0x40, 0x10, 0x01, 0x02, 0x07},
         false,
         [](const Bytes& b)
         {
             MPEG4DescriptorIOD d;
             EXPECT_FALSE(Reads(d, b));
         }},
        sl("predefined 2", kPredefined2, true,
           [](const MPEG4DescriptorSLConfig& d)
           {
               // None of these values is in the data. The body is the single byte 2, and the
               // reader fills in the settings that it stands for.
               EXPECT_EQ(d.useTimeStampsFlag, 1);
               EXPECT_EQ(d.timeStampResolution, 1000u);
               EXPECT_EQ(d.timeStampLength, 32);
               EXPECT_EQ(d.useAccessUnitStartFlag, 0);
           }),
        sl("predefined 1 is followed by two start time stamps", Mpeg4Descriptor(0x06, {0x01, 0, 0, 0, 7, 0, 0, 0, 9}),
           true,
           [](const MPEG4DescriptorSLConfig& d)
           {
               // Two 32-bit values follow the byte for predefined 1, decoding time first. Without
               // them the next case is refused, so they are not optional.
               EXPECT_EQ(d.useTimeStampsFlag, 0);
               EXPECT_EQ(d.startDecodingTimeStamp, 7u);
               EXPECT_EQ(d.startCompositionTimeStamp, 9u);
           }),
        sl("predefined 1 without its start time stamps", Mpeg4Descriptor(0x06, {0x01}), false,
           [](const MPEG4DescriptorSLConfig&) {}),
        sl("predefined 0 cut after its flags", Mpeg4Descriptor(0x06, {0x00, 0xC4, 0x00}), false,
           [](const MPEG4DescriptorSLConfig&) {}),
    };
    for (const Case& c : cases)
    {
        // Names the case in a failure message. A fatal assertion inside a check leaves just that
        // function, and the remaining cases still run.
        SCOPED_TRACE(c.name);
        c.check(c.bytes);
    }
}

// An SLConfigDescriptor of predefined 0 with every length given.
Bytes SLConfig0(BYTE flags, UINT32 resolution, const std::vector<BYTE>& lengths, const Bytes& tail = {})
{
    // The fields before the tail add up to 128 bits, exactly 16 bytes, so the tail starts on a
    // byte boundary and Append needs no shifting.
    BitBuffer b;
    b.Bits(0, 8);
    b.Bits(flags, 8);
    b.Bits(resolution, 32);
    b.Bits(90000, 32);
    for (size_t i = 0; i < 4; ++i)
        b.Bits(lengths[i], 8);
    // The last three lengths are narrower than a byte: 4, 5 and 5 bits, with two set bits to fill
    // up the 16.
    b.Bits(lengths[4], 4);
    b.Bits(lengths[5], 5);
    b.Bits(lengths[6], 5);
    b.Bits(3, 2);
    b.Append(tail);
    return Mpeg4Descriptor(0x06, b.Take());
}

TEST(MPEG4Descriptor, SLConfigLengthsMustFitTheirFields)
{
    // timeStampLength, OCRLength, AU_Length, instantBitrateLength, degradationPriorityLength, AU_seqNumLength,
    // packetSeqNumLength.
    const std::vector<BYTE> widest = {64, 64, 32, 32, 15, 16, 16};
    MPEG4DescriptorSLConfig sl;
    ASSERT_TRUE(Reads(sl, SLConfig0(0x04, 1000, widest)));
    EXPECT_EQ(sl.OCRLength, 64);
    EXPECT_EQ(sl.packetSeqNumLength, 16);
    EXPECT_EQ(sl.OCRResolution, 90000u);
    // Index 4 is left out because its field has four bits: 15 is the largest value that it can
    // hold, so a length of 16 cannot be written. The two five-bit fields can hold 17, one above
    // their limit.
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u})
    {
        std::vector<BYTE> lengths = widest;
        ++lengths[i];
        EXPECT_FALSE(Reads(sl, SLConfig0(0x04, 1000, lengths))) << i;
        // The object was valid after the read of the widest lengths, so this shows that a refused
        // read takes the validity away again.
        EXPECT_FALSE(sl.IsValid());
    }

    // Without time stamps, start time stamps of 33 to 64 bits are read whole, in two reads.
    for (BYTE bits : std::initializer_list<BYTE>{33, 40, 64})
    {
        SCOPED_TRACE(bits);
        // The top bit of the chosen width is set along with low bits, so losing either of the two
        // reads changes the value. The second stamp is one less, which would expose a swap.
        const UINT64 dts = bits == 64 ? 0xFEDCBA9876543210ull : (1ull << (bits - 1)) | 0x12345;
        const UINT64 cts = dts - 1;
        BitBuffer tail;
        tail.Bits(dts, bits);
        tail.Bits(cts, bits);
        ASSERT_TRUE(Reads(sl, SLConfig0(0x00, 1000, {bits, 0, 0, 0, 0, 0, 0}, tail.Take())));
        EXPECT_EQ(sl.startDecodingTimeStamp, dts);
        EXPECT_EQ(sl.startCompositionTimeStamp, cts);
        EXPECT_EQ(Written(sl), SLConfig0(0x00, 1000, {bits, 0, 0, 0, 0, 0, 0}, tail.Take()));
    }
    // With durationFlag the three durations follow.
    const Bytes durations = {0x00, 0x00, 0x03, 0xE8, 0x00, 0x28, 0x00, 0x14};
    // 0x05 adds the lowest flag bit to the 0x04 used above. The tail is 0x000003E8, 0x0028 and
    // 0x0014: 1000, 40 and 20.
    ASSERT_TRUE(Reads(sl, SLConfig0(0x05, 1000, {32, 0, 0, 0, 0, 0, 0}, durations)));
    EXPECT_EQ(sl.timeScale, 1000u);
    EXPECT_EQ(sl.accessUnitDuration, 40);
    EXPECT_EQ(sl.compositionUnitDuration, 20);
}

// The configuration is wrapped in a whole ES_Descriptor because the object type in front decides
// how it is read: 0x40 leads to the audio configuration and 0x21 to the AVC one.
Bytes DecoderSpecificES(BYTE objectType, BYTE streamType, const Bytes& config)
{
    return ESDescriptor(7, 0, DecoderConfigDescriptor(objectType, streamType, config), kPredefined2);
}

TEST(MPEG4Descriptor, ReadsTheAudioSpecificConfig)
{
    struct Case
    {
        const char* name;
        Bytes config;
        BYTE objectType;
        BYTE index;
        UINT32 frequency;
        BYTE channels;
    };
    // The bits split into 5 for the object type, 4 for the index and 4 for the channels. 0x11 0x90
    // is 00010 0011 0010 000: type 2, index 3, 2 channels. Index 15 puts a 24-bit rate before the
    // channels, and 0x00AC44 is 44100.
    const std::vector<Case> cases = {
        {"LC at index 3", {0x11, 0x90}, 2, 3, 48000, 2},
        // ISO/IEC 14496-3 Table 1.18: index 12 is 7350 Hz.
        {"index 12", {0x16, 0x08}, 2, 12, 7350, 1},
        {"explicit rate", {0x17, 0x80, 0x56, 0x22, 0x10}, 2, 15, 44100, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MPEG4DescriptorES es;
        ASSERT_TRUE(Reads(es, DecoderSpecificES(0x40, 0x05, c.config)));
        const auto& asc = es.m_DecoderConfig.m_DecoderSpecificInfo.m_AudioSpecific;
        ASSERT_TRUE(asc.IsValid());
        EXPECT_EQ(asc.audioObjectType, c.objectType);
        EXPECT_EQ(asc.samplingFrequencyIndex, c.index);
        EXPECT_EQ(asc.samplingFrequency, c.frequency);
        EXPECT_EQ(asc.channelConfiguration, c.channels);
        EXPECT_EQ(Bytes(asc.GetData(), asc.GetData() + asc.GetLength()), c.config);
    }
    // At most 1024 bytes of a configuration are kept.
    Bytes large = {0x11, 0x90};
    large.resize(1500, 0x55);
    MPEG4DescriptorES es;
    // 1500 bytes are given and the read still succeeds: the excess is dropped, not refused.
    ASSERT_TRUE(Reads(es, DecoderSpecificES(0x40, 0x05, large)));
    EXPECT_EQ(es.m_DecoderConfig.m_DecoderSpecificInfo.m_AudioSpecific.GetLength(), 1024u);

    // Written from its fields when no bytes are kept.
    MPEG4DescriptorDecoderSpecificInfo::MPEG4ConfigAudioSpecific fields;
    // The index is left unset on purpose: the writer has to find it from the rate. 44100 has index
    // 4, giving 00010 0100 0010 000, or 0x12 0x10. 44056 has no index of its own, so it is written
    // as index 15 with the rate 0x00AC18 spelled out.
    fields.audioObjectType = 2;
    fields.samplingFrequency = 44100;
    fields.channelConfiguration = 2;
    fields.SetValid();
    EXPECT_EQ(Written(fields), (Bytes{0x12, 0x10}));
    fields.samplingFrequency = 44056;
    EXPECT_EQ(Written(fields), (Bytes{0x17, 0x80, 0x56, 0x0C, 0x10}));
}

Bytes AvcRecord(const std::vector<Bytes>& sps, const std::vector<Bytes>& pps, BYTE reserved = 0xFF)
{
    // The low five bits of the sixth byte count the sequence parameter sets, so at most 31 can be
    // given here. The three bits above are reserved and set.
    Bytes r = {0x01, 0x42, 0xC0, 0x1E, reserved, static_cast<BYTE>(0xE0 | sps.size())};
    auto append = [&r](const Bytes& set)
    {
        // Two bytes of length with the high one first: the set of 300 bytes gets 0x01 0x2C.
        r.push_back(static_cast<BYTE>(set.size() >> 8));
        r.push_back(static_cast<BYTE>(set.size()));
        r.insert(r.end(), set.begin(), set.end());
    };
    for (const Bytes& s : sps)
        append(s);
    r.push_back(static_cast<BYTE>(pps.size()));
    for (const Bytes& p : pps)
        append(p);
    return r;
}

// The bytes less the last n.
Bytes Cut(const Bytes& b, size_t n)
{
    return Bytes(b.begin(), b.end() - static_cast<long>(n));
}

Bytes Set(BYTE type, size_t size)
{
    // The type is also the filling. The sets of one kind therefore differ in length alone, which
    // is what tells the slots apart in a comparison.
    Bytes s(size, type);
    s[0] = type;
    return s;
}

TEST(MPEG4Descriptor, StoresTheFirstThreeParameterSetsOfAnAVCRecord)
{
    const Bytes sps1 = Set(0x67, 20), sps2 = Set(0x67, 21), sps3 = Set(0x67, 22), sps4 = Set(0x67, 23);
    const Bytes pps1 = Set(0x68, 4), pps2 = Set(0x68, 5);
    const Bytes tooLong = Set(0x67, 300);
    struct Case
    {
        const char* name;
        Bytes record;
        HRESULT hr;
        // An empty entry stands for a slot of length 0. Slots go by position in the record: when
        // the second set is too long its slot stays empty, and the third still lands in slot 2.
        std::vector<Bytes> sps, pps; // the slots 0, 1, 2 as stored
        // Counts filled slots, so it is 2 when the middle one is empty.
        UINT32 storedSps;
    };
    // The cuts are chosen to end inside particular fields. A record with the 20-byte set and no
    // picture sets has 6 + 2 + 20 + 1 = 29 bytes: less 22, one byte of the first length remains;
    // less 1, the picture count is gone. The latter fails, whereas the six-byte record with no
    // sets is accepted without that count.
    const std::vector<Case> cases = {
        {"four sequence parameter sets",
         AvcRecord({sps1, sps2, sps3, sps4}, {pps1, pps2}),
         S_OK,
         {sps1, sps2, sps3},
         {pps1, pps2, {}},
         3},
        {"a set longer than its slot",
         AvcRecord({sps1, tooLong, sps3}, {pps1}),
         S_OK,
         {sps1, {}, sps3},
         {pps1, {}, {}},
         2},
        {"reserved bits not set", AvcRecord({sps1}, {pps1}, 0x03), S_OK, {sps1, {}, {}}, {pps1, {}, {}}, 1},
        {"no parameter sets", {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE0}, S_OK, {{}, {}, {}}, {{}, {}, {}}, 0},
        {"a picture parameter set cut", Cut(AvcRecord({sps1}, {pps1}), 1), E_FAIL, {sps1, {}, {}}, {{}, {}, {}}, 1},
        {"a length cut", Cut(AvcRecord({sps1}, {}), 22), E_FAIL, {{}, {}, {}}, {{}, {}, {}}, 0},
        {"no count of picture parameter sets", Cut(AvcRecord({sps1}, {}), 1), E_FAIL, {sps1, {}, {}}, {{}, {}, {}}, 1},
        {"shorter than its fixed part", {0x01, 0x42, 0xC0, 0x1E, 0xFF}, E_FAIL, {{}, {}, {}}, {{}, {}, {}}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MPEG4ConfigAVCSpecific avc;
        EXPECT_EQ(avc.ReadConfig(c.record.data(), static_cast<UINT32>(c.record.size())), c.hr);
        EXPECT_EQ(avc.IsValid(), c.hr == S_OK);
        // The full record length is reported even when parsing fails or a set is not stored.
        EXPECT_EQ(avc.GetLength(), c.record.size());
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(Bytes(avc.sequenceParameterSets[i].data,
                            avc.sequenceParameterSets[i].data + avc.sequenceParameterSets[i].length),
                      c.sps[i])
                << i;
            EXPECT_EQ(Bytes(avc.pictureParameterSets[i].data,
                            avc.pictureParameterSets[i].data + avc.pictureParameterSets[i].length),
                      c.pps[i])
                << i;
        }
        EXPECT_EQ(avc.GetStoredSPSCount(), c.storedSps);
        if (c.hr != S_OK)
        {
            // The record fails, its descriptor stays valid with what was read.
            MPEG4DescriptorES es;
            // Reads the same record through the whole chain, where a failure of the inner record
            // must not spread outwards and cost the caller the stream.
            ASSERT_TRUE(Reads(es, DecoderSpecificES(0x21, 0x04, c.record)));
            EXPECT_TRUE(es.m_DecoderConfig.m_DecoderSpecificInfo.IsValid());
            EXPECT_FALSE(es.m_DecoderConfig.m_DecoderSpecificInfo.m_AVCSpecific.IsValid());
        }
    }

    // Written back: the header with its reserved bits set and the stored sets.
    const Bytes record = AvcRecord({sps1}, {pps1, pps2}, 0x03);
    MPEG4ConfigAVCSpecific avc;
    ASSERT_EQ(avc.ReadConfig(record.data(), static_cast<UINT32>(record.size())), S_OK);
    // The record was read with 0x03 in its fifth byte and comes back with 0xFF: the upper six bits
    // are set on writing, while the low two are kept.
    EXPECT_EQ(Written(avc), AvcRecord({sps1}, {pps1, pps2}));
    const Bytes none = {0x01, 0x42, 0xC0, 0x1E, 0xFF, 0xE0};
    ASSERT_EQ(avc.ReadConfig(none.data(), 6), S_OK);
    EXPECT_EQ(Written(avc), none);
}

TEST(MPEG4Descriptor, WalksNestedDescriptorsOnlyAsDeepAsTheRealStructure)
{
    // ES_Descriptors nested in one another many thousand levels deep: each level of a walk without a limit
    // would hold descriptor records of several KB on the stack.
    Bytes nested = kPredefined2;
    // The low byte of i becomes the ES_ID, and the last turn makes the outermost descriptor: 4999
    // modulo 256 is 135. That is the one id the walk below reports.
    for (int i = 0; i < 5000; ++i)
        nested = Mpeg4Descriptor(0x03, Cat({{0x00, static_cast<BYTE>(i), 0x00}, nested}));
    Walk walk;
    walk.Parse(nested.data(), static_cast<INT32>(nested.size()));
    EXPECT_EQ(walk.seen, std::vector<std::string>{"ES 135"});

    // The real structure reads to its last level: object descriptor, ES_Descriptor, its configurations.
    const Bytes es = ESDescriptor(9, 0, DecoderConfigDescriptor(0x40, 0x05, {0x11, 0x90}), kPredefined2);
    // 0x02 0x9F is 0000001010 0 11111 in bits: a ten-bit id of 10, a clear URL flag and five
    // reserved bits.
    const Bytes od = Mpeg4Descriptor(0x01, Cat({{0x02, 0x9F}, es}));
    MPEG4DescriptorOD d;
    ASSERT_TRUE(Reads(d, od));
    EXPECT_EQ(d.ObjectDescriptorID, 10);
    ASSERT_EQ(d.GetESDescriptors().size(), 1u);
    EXPECT_TRUE(d.GetESDescriptors()[0].m_SLConfig.IsValid());
    EXPECT_EQ(d.GetESDescriptors()[0].m_DecoderConfig.m_DecoderSpecificInfo.m_AudioSpecific.samplingFrequency, 48000u);
    // One level deeper, an ES_Descriptor inside an ES_Descriptor of an object descriptor is read but not walked.
    const Bytes deeper =
        Mpeg4Descriptor(0x01, Cat({{0x02, 0x9F}, Mpeg4Descriptor(0x03, Cat({{0x00, 0x08, 0x00}, es}))}));
    ASSERT_TRUE(Reads(d, deeper));
    // The same object already held one ES_Descriptor from the previous read. A count of 1 shows
    // that reading starts the list afresh and that the inner descriptor, id 9, is not added to it.
    ASSERT_EQ(d.GetESDescriptors().size(), 1u);
    EXPECT_EQ(d.GetESDescriptors()[0].ES_ID, 8);
}

TEST(MPEG4Descriptor, TheWalkPassesOverWhatItDoesNotRead)
{
    const Bytes es = ESDescriptor(5, 0, DecoderConfigDescriptor(0x40, 0x05, {0x11, 0x90}), kPredefined2);
    const Bytes iod = {0x1D, 0x0B, 0x10, 0x01, 0x02, 0x07, 0x00, 0x4F, 0xFF, 0xFF, 0x29, 0x15, 0xFF};
    const Bytes list = Cat({Mpeg4Descriptor(0x40, {1, 2, 3}),
                            es,
                            Mpeg4Descriptor(0x03, {0x00}),
                            iod,
                            Mpeg4Descriptor(0x04, Bytes(12, 0)),
                            DecoderConfigDescriptor(0x21, 0x04, {}),
                            kPredefined2,
                            Mpeg4Descriptor(0x01, {0x01, 0x5F}),
                            // A size that never ends leaves nothing to go by: the walk stops there.
                            {0x0A, 0x80, 0x80, 0x80, 0x80, 0x01},
                            es});
    Walk walk;
    walk.Parse(list.data(), static_cast<INT32>(list.size()));
    // The descriptor with the unknown tag 0x40 and the two with bodies that are too short have
    // readable sizes, so the walk steps over them and goes on. Nothing is reported from inside ES
    // 5: its configurations do not appear. The last ES_Descriptor would add a second "ES 5" if the
    // walk got past the endless size. The id 5 of the object descriptor is the top ten bits of
    // 0x01 0x5F.
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"ES 5", "IOD", "DC 4", "SL 2", "OD 5"}));
}

TEST(MPEG4Descriptor, WritesWhatItReads)
{
    // An object descriptor of two ES_Descriptors whose bodies need more than one size byte.
    Bytes avcC = AvcRecord({Set(0x67, 90)}, {Set(0x68, 40)});
    // The record is 6 + 2 + 90 + 1 + 2 + 40 = 141 bytes, so the sizes of the descriptors around it
    // pass 127 and need a second byte.
    const Bytes video = ESDescriptor(101, 1, DecoderConfigDescriptor(0x21, 0x04, avcC),
                                     SLConfigDescriptor({1, 1, 1, 0, 1, 90000, 33, 4}));
    const Bytes audio = ESDescriptor(102, 2, DecoderConfigDescriptor(0x40, 0x05, {0x11, 0x90}),
                                     SLConfigDescriptor({1, 1, 0, 1, 1, 1000, 32, 0}));
    const Bytes odBytes = Mpeg4Descriptor(0x01, Cat({{0x02, 0x9F}, video, audio}));
    // A first size byte above 0x80 has its top bit set, so this confirms that the input really
    // uses the longer form.
    ASSERT_GT(odBytes[1], 0x80);
    MPEG4DescriptorOD od;
    ASSERT_TRUE(Reads(od, odBytes));
    ASSERT_EQ(od.GetESDescriptors().size(), 2u);
    // Equality byte for byte also ties the writer to the number of size bytes in the input, not
    // just to the values of the fields.
    EXPECT_EQ(Written(od), odBytes);

    // A configuration of 128 bytes or more gets a size of two bytes.
    MPEG4DescriptorDecoderConfig dc;
    ASSERT_TRUE(Reads(dc, DecoderConfigDescriptor(0x20, 0x04, Bytes(200, 0x33))));
    const Bytes written = Written(dc);
    EXPECT_EQ(written, DecoderConfigDescriptor(0x20, 0x04, Bytes(200, 0x33)));
    // The inner descriptor is 1 + 2 + 200 = 203 bytes, and with the 13 fixed bytes the body is
    // 216. That is 1 * 128 + 88, written as 0x81 0x58.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), (Bytes{0x04, 0x81, 0x58}));
    ASSERT_TRUE(Reads(dc, written));
    EXPECT_EQ(dc.m_DecoderSpecificInfo.m_Other.GetLength(), 200u);

    // Predefined configurations write their byte, a dependent ES its stream.
    MPEG4DescriptorSLConfig sl;
    ASSERT_TRUE(Reads(sl, kPredefined2));
    // Reading expanded the value 2 into a full set of settings. None of them may be written, or
    // the descriptor would no longer be the three bytes that came in.
    EXPECT_EQ(Written(sl), kPredefined2);
    MPEG4DescriptorIOD iod;
    const Bytes iodBytes = {0x1D, 0x0B, 0x10, 0x01, 0x02, 0x07, 0x00, 0x4F, 0xFF, 0xFF, 0x29, 0x15, 0xFF};
    ASSERT_TRUE(Reads(iod, iodBytes));
    EXPECT_EQ(Written(iod), iodBytes);
}
} // namespace
} // namespace kolbrin_test::ts
