/*
 * Checks how a PMT entry, a stream_type plus its descriptor loop, becomes an elementary stream
 * type, and how that loop is parsed. Small builders put together descriptor bytes. MapPMTEntry
 * runs the stream_type through an overridable hook, fills the descriptor record and answers
 * whether the entry is supported, and ChooseESTypePMT picks the type from the hooked stream_type
 * and the record. Where the PMT level leaves the type open, ChooseESTypePES decides from the
 * stream_id and stream_type. The later tests feed the descriptor record directly, with loops that
 * are whole, cut short or repeated on one object.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "containers/ESType.h"
#include "containers/ts/TSStreamTypeMapping.h"
#include "containers/ts/TSTablePMTDescriptors.h"

namespace
{
using Bytes = std::vector<BYTE>;
using SPL_TS::TSStreamTypeMapping;
using SPL_TS::TSTablePMTDescriptors;

Bytes D(BYTE tag, const Bytes& body)
{
    // The length is a single byte, so a body may hold at most 255 bytes; 256 would be written as
    // 0. The kLanguage body of four bytes gives 0A 04 65 6E 67 00.
    Bytes d = {tag, static_cast<BYTE>(body.size())};
    d.insert(d.end(), body.begin(), body.end());
    return d;
}
Bytes Reg(const char* id, Bytes more = {})
{
    // Exactly four characters are read, so a shorter literal would be overrun. A registration that
    // is too short has to be built with D instead.
    Bytes body(id, id + 4);
    body.insert(body.end(), more.begin(), more.end());
    return D(0x05, body);
}
Bytes Cat(std::initializer_list<Bytes> parts)
{
    // The order of the parts is kept, and cases depend on it: teletext is tried both before and
    // after the language descriptor.
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kLanguage = D(0x0A, {'e', 'n', 'g', 0x00});
const Bytes kSubtitling = D(0x59, {'d', 'e', 'u', 0x10, 0x00, 0x01, 0x00, 0x01});
const Bytes kTeletext = D(0x56, {'f', 'r', 'a', 0x09, 0x00});
const Bytes kAC3 = D(0x6A, {0x00});
const Bytes kEAC3 = D(0x7A, {0x00});
const Bytes kAAC = D(0x7C, {0x58, 0x80, 0x01});
// The four bytes behind the identifier matter: under stream_type 0x80 this maps to HDMV LPCM,
// while a bare HDMV registration is refused.
const Bytes kHDMVLpcm = Reg("HDMV", {0xFF, 0x80, 0x31, 0x3F});

// The two answers are independent. A refused entry can still have a type, and an accepted one can
// have ES_TYPE_NONE.
struct Mapped
{
    bool supported;
    UINT32 type;
};

Mapped Map(TSStreamTypeMapping& m, BYTE stream_type, const Bytes& esInfo, UINT32 requested = 0)
{
    // A new record for each call, because AAC values from an earlier Parse stay in a record that
    // is used again.
    TSTablePMTDescriptors d;
    BYTE mapped = 0;
    Mapped r{};
    r.supported = m.MapPMTEntry(stream_type, 0x100, esInfo.data(), static_cast<INT32>(esInfo.size()), requested, d,
                                &mapped, &r.type);
    // The choice itself, also for an entry the gate refuses.
    r.type = m.ChooseESTypePMT(mapped, d, requested);
    return r;
}

TEST(TSStreamTypeMapping, ChoosesThePMTLevelTypeAndGatesTheEntry)
{
    struct Case
    {
        const char* name;
        BYTE stream_type;
        Bytes esInfo;
        UINT32 type;
        bool supported;
    };
    // For 0x06 the combination of descriptors counts, not just their presence. Language alone
    // means AC-3 but gives way to subtitling or teletext, and the AAC descriptor, refused alone,
    // is accepted once a language descriptor joins it, with the type still open.
    const Case cases[] = {
        // What the generated streams carry.
        {"MPEG-2 video", 0x02, {}, SPL::ES_TYPE_MPEG_VIDEO, true},
        {"MPEG audio", 0x03, {}, SPL::ES_TYPE_MPEG_AUDIO, true},
        {"H.264", 0x1B, {}, SPL::ES_TYPE_H264, true},
        {"HEVC", 0x24, Reg("HEVC"), SPL::ES_TYPE_HEVC, true},
        {"ADTS AAC", 0x0F, {}, SPL::ES_TYPE_AAC_ADTS, true},
        {"LATM", 0x11, {}, SPL::ES_TYPE_AAC_LATM, true},
        {"MPEG-4 visual: the PES level decides", 0x10, {}, SPL::ES_TYPE_NONE, true},
        {"AC-3 under 0x81", 0x81, Reg("AC-3"), SPL::ES_TYPE_AC3, true},
        {"AC-3 under 0x06", 0x06, Cat({Reg("AC-3"), kAC3}), SPL::ES_TYPE_AC3, true},
        {"E-AC-3 under 0x06", 0x06, Cat({Reg("EAC3"), kEAC3}), SPL::ES_TYPE_AC3, true},
        {"E-AC-3 under 0x87", 0x87, Reg("EAC3"), SPL::ES_TYPE_AC3, true},
        {"SMPTE 302M", 0x06, Reg("BSSD"), SPL::ES_TYPE_AES3, true},
        {"DTS under 0x82", 0x82, {}, SPL::ES_TYPE_DTS, true},
        {"DVB subtitles", 0x06, kSubtitling, SPL::ES_TYPE_SUBTITLING, true},
        {"teletext", 0x06, kTeletext, SPL::ES_TYPE_TELETEXT, true},
        // The rules' edge cases.
        {"0x06 with a language descriptor alone is AC-3", 0x06, kLanguage, SPL::ES_TYPE_AC3, true},
        {"0x06 with language and subtitling", 0x06, Cat({kLanguage, kSubtitling}), SPL::ES_TYPE_SUBTITLING, true},
        {"teletext with a language descriptor stays teletext", 0x06, Cat({kTeletext, kLanguage}),
         SPL::ES_TYPE_TELETEXT, true},
        {"language before teletext", 0x06, Cat({kLanguage, kTeletext}), SPL::ES_TYPE_TELETEXT, true},
        {"AAC descriptor with language: the PES level decides", 0x06, Cat({kAAC, kLanguage}), SPL::ES_TYPE_NONE,
         true},
        {"AAC descriptor alone is refused", 0x06, kAAC, SPL::ES_TYPE_NONE, false},
        {"0x06 with DTS2 maps to DTS, which the gate does not know", 0x06, Reg("DTS2"), SPL::ES_TYPE_DTS, false},
        {"0x06 with HEVC", 0x06, Reg("HEVC"), SPL::ES_TYPE_HEVC, true},
        {"0x06 with VC-1 maps to VC-1, which the gate does not know", 0x06, Reg("VC-1"), SPL::ES_TYPE_VC1, false},
        {"AC-3 and DTS1: the later rule wins", 0x06, Cat({Reg("AC-3"), Reg("DTS1")}), SPL::ES_TYPE_DTS, true},
        {"MPEG-4 audio descriptor", 0x06, D(0x1C, {0x58}), SPL::ES_TYPE_AAC_ADTS, true},
        {"0x02 with an AC-3 descriptor stays video", 0x02, kAC3, SPL::ES_TYPE_MPEG_VIDEO, true},
        {"0x80 with HDMV LPCM", 0x80, kHDMVLpcm, SPL::ES_TYPE_LPCM_HDMV, true},
        {"0x80 with HDPR", 0x80, Reg("HDPR"), SPL::ES_TYPE_LPCM_HDMV, true},
        {"0x80 without", 0x80, Reg("HDMV"), SPL::ES_TYPE_VIDEO_DETECT, false},
        {"0x83", 0x83, {}, SPL::ES_TYPE_LPCM_DVD, true},
        {"0x85", 0x85, {}, SPL::ES_TYPE_DTS, true},
        {"0x86 alone is splice information", 0x86, {}, SPL::ES_TYPE_SPLICE_INFO, true},
        {"0x86 with a language descriptor is DTS", 0x86, kLanguage, SPL::ES_TYPE_DTS_86, true},
        {"0x86 with HDMV", 0x86, Reg("HDMV"), SPL::ES_TYPE_DTS_86, true},
        {"0x90", 0x90, {}, SPL::ES_TYPE_STREAM_TYPE_90, true},
        {"0xEA: VC-1 decided at the PES level", 0xEA, {}, SPL::ES_TYPE_NONE, true},
        {"0x84 is refused", 0x84, {}, SPL::ES_TYPE_NONE, false},
        {"0x05 is refused", 0x05, {}, SPL::ES_TYPE_NONE, false},
        {"0x06 without telling descriptors", 0x06, D(0x52, {0x01}), SPL::ES_TYPE_NONE, false},
        {"user private with SCTE-35", 0xC0, Reg("CUEI"), SPL::ES_TYPE_NONE, true},
        {"user private without", 0xC0, {}, SPL::ES_TYPE_NONE, false},
    };
    TSStreamTypeMapping mapping;
    for (const Case& c : cases)
    {
        const Mapped m = Map(mapping, c.stream_type, c.esInfo);
        EXPECT_EQ(m.type, c.type) << c.name;
        EXPECT_EQ(m.supported, c.supported) << c.name;
    }
    // A requested type wins over both sources: without it 0x1B would give H.264 and the subtitling
    // descriptor ES_TYPE_SUBTITLING.
    EXPECT_EQ(Map(mapping, 0x1B, {}, SPL::ES_TYPE_VIDEO_DETECT).type, SPL::ES_TYPE_VIDEO_DETECT);
    EXPECT_EQ(Map(mapping, 0x06, kSubtitling, SPL::ES_TYPE_VIDEO_DETECT).type, SPL::ES_TYPE_VIDEO_DETECT);
}

TEST(TSStreamTypeMapping, ChoosesThePESLevelType)
{
    struct Case
    {
        BYTE stream_id;
        BYTE stream_type;
        UINT32 pmtType;
        UINT32 type;
    };
    // With a pmtType of 0 the stream_id can decide: stream_type 0x06 gives video detection on
    // 0xE0, MPEG audio on 0xC3, AC-3 on 0xBD and nothing on 0xFD. The last two rows have a PMT
    // type, which comes back unchanged.
    const Case cases[] = {
        {0xE0, 0x06, 0, SPL::ES_TYPE_VIDEO_DETECT}, {0xC3, 0x06, 0, SPL::ES_TYPE_MPEG_AUDIO},
        {0xBD, 0x06, 0, SPL::ES_TYPE_AC3},          {0xFD, 0x06, 0, SPL::ES_TYPE_NONE},
        {0xE0, 0x10, 0, SPL::ES_TYPE_MPEG4_VISUAL}, {0xFD, 0xEA, 0, SPL::ES_TYPE_VC1},
        {0xC0, 0x1C, 0, SPL::ES_TYPE_AAC_LATM},     {0xE0, 0x02, 0, SPL::ES_TYPE_MPEG_VIDEO},
        {0xBD, 0x82, 0, SPL::ES_TYPE_DTS},          {0xE0, 0x24, 0, SPL::ES_TYPE_HEVC},
        {0xBD, 0x06, SPL::ES_TYPE_TELETEXT, SPL::ES_TYPE_TELETEXT},
        {0xE0, 0x1B, SPL::ES_TYPE_VIDEO_DETECT, SPL::ES_TYPE_VIDEO_DETECT},
    };
    TSStreamTypeMapping mapping;
    // The values are cast to int for the message because a BYTE would be streamed as a character.
    for (const Case& c : cases)
        EXPECT_EQ(mapping.ChooseESTypePES(c.stream_id, c.stream_type, c.pmtType), c.type)
            << std::hex << int(c.stream_id) << " " << int(c.stream_type);
}

TEST(TSStreamTypeMapping, HookAndGateAreOverridable)
{
    // As the core does with its stream-type overrides: 0x99 on any PID is H.264.
    struct Overriding : TSStreamTypeMapping
    {
        BYTE MapStreamType(BYTE stream_type, WORD) override { return stream_type == 0x99 ? 0x1B : stream_type; }
        bool IsStreamTypeSupported(BYTE stream_type, const TSTablePMTDescriptors& d) override
        {
            // 0x84 is refused by the base class, so its acceptance below proves that the override
            // is asked.
            return stream_type == 0x84 || TSStreamTypeMapping::IsStreamTypeSupported(stream_type, d);
        }
    } overriding;
    TSTablePMTDescriptors d;
    BYTE mapped = 0;
    UINT32 type = 0;
    // A null loop of length 0 is a valid entry without descriptors. The plain mapping refuses
    // 0x99, so this passes only because the gate sees the hook's 0x1B.
    EXPECT_TRUE(overriding.MapPMTEntry(0x99, 0x200, nullptr, 0, 0, d, &mapped, &type));
    EXPECT_EQ(mapped, 0x1B);
    EXPECT_EQ(type, SPL::ES_TYPE_H264);
    EXPECT_TRUE(overriding.MapPMTEntry(0x84, 0x200, nullptr, 0, 0, d, &mapped, &type));
    TSStreamTypeMapping plain;
    EXPECT_FALSE(plain.MapPMTEntry(0x99, 0x200, nullptr, 0, 0, d, &mapped, &type));
    // The stream_type is reported even on refusal, which the Map helper relies on.
    EXPECT_EQ(mapped, 0x99);
}

TEST(TSTablePMTDescriptors, RecordsKindsAndBodies)
{
    TSTablePMTDescriptors d;
    const Bytes loop = Cat({kHDMVLpcm, kLanguage, Reg("QUEI"), D(0x99, {1, 2}), kSubtitling, D(0x52, {0x02}),
                            kTeletext, kAC3, kEAC3, kAAC, D(0x1C, {0})});
    ASSERT_TRUE(d.Parse(loop.data(), static_cast<INT32>(loop.size())));
    // Kinds follow the loop's order, but not one per descriptor: the leading HDMV LPCM
    // registration brings both 5 and 6, ahead of 10 for the language.
    EXPECT_EQ(d.GetKinds(), (std::vector<UINT32>{5, 6, 10, 7, 14, 12, 13, 15, 16, 18, 11}));
    EXPECT_EQ(d.GetRaw(), loop);
    // The length covers the whole body, the three letters and the byte after them.
    EXPECT_EQ(d.m_bLanguageLength, 4);
    EXPECT_EQ(std::memcmp(d.m_LanguageBody, "eng", 3), 0);
    EXPECT_EQ(d.m_bSubtitlingLength, 8);
    EXPECT_EQ(std::memcmp(d.m_SubtitlingBody, "deu", 3), 0);
    EXPECT_EQ(d.m_bAACProfileAndLevel, 0x58);
    EXPECT_EQ(d.m_bAACTypePresent, 1);
    EXPECT_EQ(d.m_bAACType, 0x01);

    const TSTablePMTDescriptors copy = d;
    EXPECT_EQ(copy.GetKinds(), d.GetKinds());
    EXPECT_EQ(copy.GetRaw(), d.GetRaw());
    EXPECT_EQ(std::memcmp(copy.m_SubtitlingBody, "deu", 3), 0);
    EXPECT_EQ(copy.m_bAACType, 0x01);

    TSTablePMTDescriptors empty;
    // Length 0 succeeds with nothing to read, while a null pointer with a length is refused.
    EXPECT_TRUE(empty.Parse(loop.data(), 0));
    EXPECT_FALSE(empty.Parse(nullptr, 4));
}

TEST(TSTablePMTDescriptors, StopsAtADescriptorThatDoesNotFit)
{
    struct Case
    {
        const char* name;
        Bytes loop;
        std::vector<UINT32> kinds;
    };
    // Kinds recorded before the bad descriptor stay, though Parse fails. In the first case
    // language (10) is kept and the well-formed AC-3 behind the short registration is never
    // reached; in the second, a length of 9 has one byte left.
    const Case cases[] = {
        {"registration of length 3", Cat({kLanguage, D(0x05, {'A', 'C', '-'}), kAC3}), {10}},
        {"descriptor longer than the loop", Cat({kAC3, Bytes{0x0A, 0x09, 'e'}}), {15}},
        {"one byte left", Cat({kAC3, Bytes{0x0A}}), {15}},
    };
    for (const Case& c : cases)
    {
        TSTablePMTDescriptors d;
        EXPECT_FALSE(d.Parse(c.loop.data(), static_cast<INT32>(c.loop.size()))) << c.name;
        EXPECT_EQ(d.GetKinds(), c.kinds) << c.name;
    }

    // A subtitling body of 128 bytes or more is recorded as a kind but not kept.
    TSTablePMTDescriptors d;
    const Bytes big = D(0x59, Bytes(128, 'x'));
    ASSERT_TRUE(d.Parse(big.data(), static_cast<INT32>(big.size())));
    EXPECT_TRUE(d.HasKind(SPL::PMT_DESC_SUBTITLING));
    // The kind alone does not promise a body, so the length has to be checked too.
    EXPECT_EQ(d.m_bSubtitlingLength, 0);
}

TEST(TSTablePMTDescriptors, ReadsAnAACDescriptorOnlyWithinItsLength)
{
    // Each descriptor ends the buffer, so a read past it would leave the allocation.
    struct Step
    {
        Bytes descriptor;
        // Expected state after the step, which may come from an earlier step rather than from this
        // descriptor.
        BYTE profile, present, type;
    };
    // The order matters, since a byte that is absent leaves its field as it was. The first step
    // sets type 0x07, which lasts until the final step brings 0x02. The empty body changes
    // nothing, {0x52, 0x80} sets the flag without a type byte, and the trailing 0xEE is ignored.
    const Step steps[] = {
        {D(0x7C, {0x50, 0x80, 0x07}), 0x50, 1, 0x07},
        {D(0x7C, {}), 0x50, 1, 0x07},
        {D(0x7C, {0x51}), 0x51, 1, 0x07},
        {D(0x7C, {0x52, 0x80}), 0x52, 1, 0x07},
        {D(0x7C, {0x53, 0x00}), 0x53, 0, 0x07},
        {D(0x7C, {0x54, 0x80, 0x02, 0xEE}), 0x54, 1, 0x02},
    };
    TSTablePMTDescriptors d;
    for (const Step& s : steps)
    {
        // The vector may have spare capacity that would hide a read past its end, so the bytes are
        // copied to an allocation of exactly their size.
        auto exact = std::make_unique<BYTE[]>(s.descriptor.size());
        std::memcpy(exact.get(), s.descriptor.data(), s.descriptor.size());
        ASSERT_TRUE(d.Parse(exact.get(), static_cast<INT32>(s.descriptor.size())));
        EXPECT_EQ(d.m_bAACProfileAndLevel, s.profile);
        EXPECT_EQ(d.m_bAACTypePresent, s.present);
        EXPECT_EQ(d.m_bAACType, s.type);
    }
}
} // namespace
