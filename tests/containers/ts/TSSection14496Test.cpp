#include <vector>

#include <gtest/gtest.h>

#include "SLStreamGenerator.h"
#include "containers/ts/TSSection14496.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_MPEG4::MPEG4DescriptorSLConfig;
using SPL_TS::TSSection14496;

bool ParsesSL(TSSection14496& s, const Bytes& section, const MPEG4DescriptorSLConfig& sl)
{
    return s.ParseSL(section.data(), static_cast<INT32>(section.size()), sl);
}

// Start and end flags only: the header of the generator's object-descriptor stream.
MPEG4DescriptorSLConfig StartEndConfig()
{
    MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = sl.useAccessUnitEndFlag = 1;
    sl.useTimeStampsFlag = 0;
    sl.timeStampLength = 0;
    return sl;
}

Bytes ES(WORD id, BYTE priority)
{
    return ESDescriptor(id, priority, DecoderConfigDescriptor(0x40, 0x05, {0x11, 0x90}), {0x06, 0x01, 0x02});
}

// One ObjectDescriptorUpdate of one object descriptor in an SL packet with a one-byte header.
Bytes UpdateSection(WORD odId, const std::vector<Bytes>& es)
{
    Bytes body = {static_cast<BYTE>(odId >> 2), static_cast<BYTE>((odId << 6) | 0x1F)};
    for (const Bytes& e : es)
        body.insert(body.end(), e.begin(), e.end());
    Bytes packet = {0xC0};
    const Bytes update = Mpeg4Descriptor(0x01, Mpeg4Descriptor(0x01, body));
    packet.insert(packet.end(), update.begin(), update.end());
    return Section(0x05, 1, packet);
}

TEST(TSSection14496, ReadsTheSLPacketShortOfTheCRC)
{
    // A header of 1 + 2 + 64 bits: 9 bytes.
    MPEG4DescriptorSLConfig sl;
    sl.predefined = 0;
    sl.useAccessUnitStartFlag = 1;
    sl.useTimeStampsFlag = 1;
    sl.timeStampLength = 64;
    for (size_t packet : {5u, 8u, 9u, 12u})
    {
        SCOPED_TRACE(packet);
        // The section holds exactly its bytes: reading section_length bytes from byte 8 would run 5 past them,
        // and reading up to its end would take the CRC for header bytes.
        Bytes body(packet, 0xFF);
        body[0] = 0xBF; // accessUnitStartFlag, no DTS, a CTS
        const Bytes section = Section(0x05, 1, body);
        TSSection14496 s;
        EXPECT_EQ(ParsesSL(s, section, sl), packet >= 9);
        EXPECT_EQ(s.IsValid(), packet >= 9);
    }

    const Bytes update = UpdateSection(10, {ES(101, 0)});
    struct Case
    {
        const char* name;
        Bytes section;
        INT32 given;
    };
    Bytes shortLength = Section(0x05, 1, {});
    shortLength[2] = 8;
    Bytes otherTable = update;
    otherTable[0] = 0x02;
    const std::vector<Case> refused = {
        {"section_length below 9", shortLength, static_cast<INT32>(shortLength.size())},
        {"another table_id", otherTable, static_cast<INT32>(otherTable.size())},
        {"fewer bytes than the section", update, static_cast<INT32>(update.size()) - 1},
        {"less than the header", update, 7},
    };
    for (const Case& c : refused)
    {
        TSSection14496 s;
        EXPECT_FALSE(s.ParseSL(c.section.data(), c.given, StartEndConfig())) << c.name;
        EXPECT_TRUE(s.GetObjectDescriptors().empty()) << c.name;
    }
}

TEST(TSSection14496, AnUpdateReplacesTheESDescriptorsOfAnObjectDescriptorItRepeats)
{
    TSSection14496 s;
    const MPEG4DescriptorSLConfig sl = StartEndConfig();
    ASSERT_TRUE(ParsesSL(s, UpdateSection(10, {ES(101, 0), ES(102, 0)}), sl));
    ASSERT_TRUE(ParsesSL(s, UpdateSection(10, {ES(102, 7), ES(103, 0)}), sl));
    ASSERT_EQ(s.GetObjectDescriptors().size(), 1u);
    const auto& es = s.GetObjectDescriptors()[0]->GetESDescriptors();
    ASSERT_EQ(es.size(), 3u);
    EXPECT_EQ(es[0].ES_ID, 101);
    EXPECT_EQ(es[1].ES_ID, 102);
    EXPECT_EQ(es[1].streamPriority, 7);
    EXPECT_EQ(es[2].ES_ID, 103);

    ASSERT_TRUE(ParsesSL(s, UpdateSection(11, {ES(104, 0)}), sl));
    EXPECT_EQ(s.GetObjectDescriptors().size(), 2u);
    ASSERT_NE(s.FindESDescriptor(104), nullptr);
    EXPECT_EQ(s.FindESDescriptor(102)->streamPriority, 7);
    EXPECT_EQ(s.FindESDescriptor(105), nullptr);

    // An update whose size runs past the SL packet adds nothing; the SL header still read.
    Bytes cut = UpdateSection(12, {ES(105, 0)});
    cut[10] = static_cast<BYTE>(cut[10] + 1);
    cut.erase(cut.end() - 4, cut.end());
    AppendCrc(cut);
    EXPECT_TRUE(ParsesSL(s, cut, sl));
    EXPECT_EQ(s.GetObjectDescriptors().size(), 2u);
    // A packet without an update command reads too.
    EXPECT_TRUE(ParsesSL(s, Section(0x05, 1, {0xC0, 0x02, 0x00}), sl));
    EXPECT_EQ(s.GetObjectDescriptors().size(), 2u);
}
} // namespace
} // namespace kolbrin_test::ts
