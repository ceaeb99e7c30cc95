/*
 * Tests the parsing of the 4-byte transport packet header and of the adaptation field behind it,
 * on packets built byte by byte. Small helpers encode a PCR or a splice field and pad the result
 * to 188 bytes; a table of cases then runs through both ways of reading, with the header's own
 * adaptation field and with one the caller supplies. The later tests check the header's bit
 * fields, the reuse of one field object after a malformed packet, and an adaptation field with all
 * its optional parts.
 */
#include <gtest/gtest.h>

#include "containers/ts/TSPacketHdr.h"
#include "TsTestData.h"

namespace kolbrin_test::ts
{
namespace
{
using SPL_TS::TSAdaptationField;
using SPL_TS::TSPacketHdr;

// Encodes a PCR in its 6 bytes: 33 bits of base, 6 reserved bits set to 1 (0x7E) and 9 bits of
// extension. Base 0x123456789 with extension 0x123 gives 91 A2 B3 C4 FF 23; the fifth byte holds
// the lowest base bit, the reserved bits and the top extension bit.
Bytes Pcr(UINT64 base, UINT32 extension)
{
    return {static_cast<BYTE>(base >> 25), static_cast<BYTE>(base >> 17), static_cast<BYTE>(base >> 9),
            static_cast<BYTE>(base >> 1), static_cast<BYTE>(((base & 1) << 7) | 0x7E | (extension >> 8)),
            static_cast<BYTE>(extension)};
}

// Joins byte strings in order, so that a field can be written as its length and flags followed by
// encoded parts.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A packet of 188 bytes: the 4 header bytes (afc in byte 3), then `rest` (adaptation field from its length byte
// on, and payload), padded with 0xAA so that stray payload bytes are not mistaken for stuffing.
Bytes RawPacket(BYTE b1, BYTE b2, BYTE b3, const Bytes& rest)
{
    Bytes p = {0x47, b1, b2, b3};
    p.insert(p.end(), rest.begin(), rest.end());
    p.resize(188, 0xAA);
    return p;
}

// The base needs all 33 bits and the extension all 9, so a parser that loses the top bit of either
// gives a wrong PCR. The extension, 291, stays below 300 as it must.
constexpr UINT64 kBase = 0x123456789ULL;
constexpr UINT32 kExt = 0x123;
constexpr UINT64 kPcr = kBase * 300 + kExt;

// ISO/IEC 13818-1 2.4.3.5: splice_type and DTS_next_AU, each part followed by a marker bit.
Bytes SeamlessSplice(bool goodMarkers)
{
    // 0x31 holds splice_type 3, three zero DTS bits and a marker; the two byte pairs after it hold
    // 15 DTS bits and a marker each. Only the last marker is cleared for the bad variant.
    return {0x31, 0x00, 0x01, 0x00, static_cast<BYTE>(goodMarkers ? 0x01 : 0x00)};
}

TEST(TSPacketHdr, ReadsHeaderAndAdaptationFieldCases)
{
    struct Case
    {
        const char* name;
        Bytes packet;
        // What both read calls must return. When false, only this and valid are checked, and the
        // remaining columns of the row are not used.
        bool read;
        // Kept apart from read because a packet with the transport error bit is read successfully
        // and yet is not valid.
        bool valid;
        bool adaptation;
        bool pcr;
        bool payload;
        int payloadOffset;
    };
    // Payload offsets are 4 header bytes, 1 length byte and the field's length: the PCR case has
    // length 7 (flags and 6 PCR bytes) and gives 12, PCR with OPCR has 13 and gives 18. 183 is the
    // longest field that fits, ending at 188. A field cut short still moves the payload by its
    // stated length, so 3 gives 8.
    const Case cases[] = {
        {"payload only", RawPacket(0x41, 0x00, 0x17, {}), true, true, false, false, true, 4},
        {"adaptation field of length 0 is one stuffing byte", RawPacket(0x01, 0x00, 0x30, {0x00}), true, true, true,
         false, true, 5},
        {"PCR", RawPacket(0x01, 0x00, 0x30, Cat({{0x07, 0x10}, Pcr(kBase, kExt)})), true, true, true, true, true, 12},
        {"PCR and OPCR", RawPacket(0x01, 0x00, 0x30, Cat({{0x0D, 0x18}, Pcr(kBase, kExt), Pcr(1, 2)})), true, true,
         true, true, true, 18},
        {"length 183 without payload", RawPacket(0x01, 0x00, 0x20, {183, 0x00}), true, true, true, false, false, 188},
        {"length 184 fails", RawPacket(0x01, 0x00, 0x20, {184, 0x00}), false, false, false, false, false, 4},
        {"reserved adaptation_field_control 0", RawPacket(0x01, 0x00, 0x00, {}), true, true, false, false, false, 4},
        {"transport error: read, not valid, no adaptation field", RawPacket(0x81, 0x00, 0x30, {0x07, 0x10}), true,
         false, false, false, true, 4},
        {"no sync byte", Bytes(188, 0x00), false, false, false, false, false, 4},
        // Fields that do not fit adaptation_field_length are dropped; the packet and its payload stay.
        {"PCR cut by the length", RawPacket(0x01, 0x00, 0x30, {0x03, 0x10, 0x00, 0x00}), true, true, true, false,
         true, 8},
        {"private data past the length", RawPacket(0x01, 0x00, 0x30, {0x03, 0x12, 0x00, 0x00}), true, true, true,
         false, true, 8},
        {"PCR kept before a cut private data", RawPacket(0x01, 0x00, 0x30, Cat({{0x09, 0x12}, Pcr(kBase, kExt),
                                                                               {0x05, 0x00}})),
         true, true, true, true, true, 14},
        {"seamless splice with markers", RawPacket(0x01, 0x00, 0x30, Cat({{0x08, 0x01, 0x06, 0x3F}, SeamlessSplice(true)})),
         true, true, true, false, true, 13},
        {"seamless splice with a marker bit 0 fails",
         RawPacket(0x01, 0x00, 0x30, Cat({{0x08, 0x01, 0x06, 0x3F}, SeamlessSplice(false)})), false, false, false,
         false, true, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first header keeps the adaptation field itself, the second fills the object passed
        // in; both must give the same answers.
        TSPacketHdr owned;
        TSPacketHdr borrowed;
        TSAdaptationField field;
        EXPECT_EQ(owned.Read(c.packet.data(), 188), c.read);
        EXPECT_EQ(borrowed.ReadWithAdaptationField(c.packet.data(), 188, &field), c.read);
        for (const TSPacketHdr* h : {&owned, &borrowed})
        {
            EXPECT_EQ(h->IsValid(), c.valid);
            if (!c.read)
                continue;
            EXPECT_EQ(h->HasAdaptationField(), c.adaptation);
            EXPECT_EQ(h->HasPayload(), c.payload);
            EXPECT_EQ(h->GetPayloadOffset(), c.payloadOffset);
            // Follows from the offset alone: with adaptation_field_control 0 it is 184 although
            // HasPayload is false, so the size does not tell whether there is a payload.
            EXPECT_EQ(h->GetPayloadSize(), 188 - c.payloadOffset);
            // The presence check comes first, so that the field is not dereferenced when the
            // packet has none.
            const bool pcr = h->HasAdaptationField() && h->GetAdaptationField()->HasPCR();
            EXPECT_EQ(pcr, c.pcr);
            if (pcr)
            {
                EXPECT_EQ(h->GetAdaptationField()->PCR, kPcr);
            }
        }
        if (c.adaptation && c.read)
        {
            // Comparing addresses shows that the header refers to the caller's object, which
            // therefore has to outlive the use of the header.
            EXPECT_EQ(borrowed.GetAdaptationField(), &field);
        }
    }
}

TEST(TSPacketHdr, ViewsOfTheHeaderBytes)
{
    // 0xDF sets the error and unit start bits and gives 0x1F as the upper PID bits, so with 0xFE
    // the PID is 0x1FFE. 0xB9 is 10 11 1001 in binary: scrambling 2, adaptation field control 3,
    // counter 9.
    const Bytes p = RawPacket(0xDF, 0xFE, 0xB9, {});
    TSPacketHdr h;
    ASSERT_TRUE(h.Read(p.data(), 188));
    EXPECT_EQ(h.transport_error_indicator(), 1);
    EXPECT_FALSE(h.IsValid());
    EXPECT_EQ(h.payload_unit_start_indicator(), 1);
    EXPECT_EQ(h.PID(), 0x1FFE);
    EXPECT_EQ(h.transport_scrambling_control(), 2);
    EXPECT_EQ(h.adaptation_field_control(), 3);
    EXPECT_EQ(h.continuity_counter(), 9);

    struct Kind
    {
        // The two bytes that hold the PID: 0x10 and 0x00 give PID 0x1000, which is expected to be
        // of the same kind as 0x0011.
        BYTE b1, b2;
        int kind;
    };
    for (const Kind k : {Kind{0x00, 0x00, 0}, Kind{0x1F, 0xFF, 9}, Kind{0x00, 0x11, 8}, Kind{0x10, 0x00, 8}})
    {
        const Bytes q = RawPacket(k.b1, k.b2, 0x10, {});
        ASSERT_TRUE(h.Read(q.data(), 188));
        EXPECT_EQ(h.GetPIDKind(), k.kind) << h.PID();
    }
}

TEST(TSAdaptationField, MalformedFieldGivesNoStalePCRAndKeepsThePacket)
{
    TSAdaptationField field;
    TSPacketHdr h;
    const Bytes withPcr = RawPacket(0x01, 0x00, 0x30, Cat({{0x07, 0x10}, Pcr(kBase, kExt)}));
    // Leaves a real PCR in field, so the next read into the same object would show it if the
    // parser did not reset the old value.
    ASSERT_TRUE(h.ReadWithAdaptationField(withPcr.data(), 188, &field));
    ASSERT_TRUE(field.HasPCR());

    // PCR_flag set, but the field is 1 byte long: the 6 PCR bytes would come from the payload.
    const Bytes cut = RawPacket(0x01, 0x00, 0x30, Cat({{0x01, 0x10}, Pcr(1, 1)}));
    ASSERT_TRUE(h.ReadWithAdaptationField(cut.data(), 188, &field));
    EXPECT_TRUE(h.IsValid());
    EXPECT_FALSE(field.HasPCR());
    EXPECT_EQ(field.flags & 0xE0, 0);
    // 4 header bytes, the length byte and 1 byte of field: the would-be PCR bytes count as
    // payload.
    EXPECT_EQ(h.GetPayloadOffset(), 6);
    EXPECT_TRUE(h.HasPayload());

    // Discontinuity and random access are flags, not fields: they stay.
    const Bytes flagsOnly = RawPacket(0x01, 0x00, 0x30, {0x01, 0xD0});
    ASSERT_TRUE(h.ReadWithAdaptationField(flagsOnly.data(), 188, &field));
    // The flags byte 0xD0 also has the PCR bit, 0x10. Exact equality shows that this bit is
    // cleared because no PCR bytes fit, while the other two remain.
    EXPECT_EQ(field.flags, TSAdaptationField::DISCONTINUITY_INDICATOR | TSAdaptationField::RANDOM_ACCESS_INDICATOR);
}

TEST(TSAdaptationField, ReadsEveryOptionalField)
{
    // PCR, OPCR, splice_countdown, 2 bytes of private data, then an extension with ltw, piecewise rate and a
    // seamless splice.
    const Bytes field = Cat({{0x1D},
                             {0x1F},
                             Pcr(kBase, kExt),
                             Pcr(7, 8),
                             {0xFE},
                             {0x02, 0xAB, 0xCD},
                             {0x0B, 0xFF, 0x81, 0x23, 0xC0, 0x00, 0x10},
                             SeamlessSplice(true)});
    // The field is read on its own, starting at its length byte. That length, 0x1D or 29, is 1
    // flags byte, 6 + 6 for the clocks, 1 for the countdown, 3 for private data and 12 for the
    // extension with its length byte.
    TSAdaptationField af;
    ASSERT_TRUE(af.Read(field.data(), static_cast<UINT32>(field.size())));
    EXPECT_EQ(af.PCR, kPcr);
    EXPECT_EQ(af.OPCR, 7u * 300 + 8);
    EXPECT_EQ(af.splice_countdown, 0xFE);
    EXPECT_EQ(af.adaptation_field_extension_length, 0x0B);
    EXPECT_EQ(af.ltw_flag, 1);
    EXPECT_EQ(af.ltw_valid_flag, 1);
    // The bytes 0x81 0x23 hold the valid flag in the top bit and the offset in the other 15.
    EXPECT_EQ(af.ltw_offset, 0x0123);
    EXPECT_EQ(af.piecewise_rate_flag, 1);
    EXPECT_EQ(af.seamless_splice_flag, 1);
    EXPECT_EQ(af.splice_type, 3);

    // The same extension claimed 3 bytes long: ltw fits, the rest is dropped.
    Bytes shortExtension = field;
    // Index 18 is the extension's length byte, after 2 + 6 + 6 + 1 + 3 bytes. 3 bytes cover the
    // extension's flags and the 2 bytes of ltw. The flags byte still announces the other two
    // parts, so the parser has to clear those flags itself, and unlike a bad marker bit this does
    // not make the read fail.
    shortExtension[18] = 0x03;
    ASSERT_TRUE(af.Read(shortExtension.data(), static_cast<UINT32>(shortExtension.size())));
    EXPECT_EQ(af.ltw_flag, 1);
    EXPECT_EQ(af.piecewise_rate_flag, 0);
    EXPECT_EQ(af.seamless_splice_flag, 0);
}
} // namespace
} // namespace kolbrin_test::ts
