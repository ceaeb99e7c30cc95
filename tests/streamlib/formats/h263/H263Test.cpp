/*
 * Checks the H.263 picture header, the start code scan, and the consumer, stream and descriptor
 * built on top of them. Picture describes a header field by field and Build writes it as bits, so
 * each case alters one or two members of a valid picture. The bytes then go either straight to a
 * header or consumer, or through a ParserProcessor, where the parser finds start codes, the
 * consumer parses and the stream notifies its listener. The descriptor test repeats whole pictures
 * to see how many it takes to decide.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BitstreamWriter.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/h263/H263Parser.h"
#include "streamlib/formats/h263/H263ParserConsumer.h"
#include "streamlib/formats/h263/H263Stream.h"
#include "streamlib/formats/h263/H263StreamDescriptor.h"

namespace
{
using namespace SPL_H263;
using Bytes = std::vector<BYTE>;

// An H.263 picture header in the syntax of ITU-T H.263 5.1, followed by a few bytes of macroblock data.
struct Picture
{
    // The defaults describe a valid QCIF intra picture. Bit 2 must stay 0 for the header to be
    // accepted, and format 7 switches Build to the extended PLUSPTYPE form, which uses the members
    // below.
    std::uint32_t tr = 5, bit2 = 0, format = 2, inter = 0;
    // PLUSPTYPE (format 7).
    std::uint32_t ufep = 1, plusFormat = 6, customPcf = 0, plusType = 0;
    // The size is stored in units of four pixels, the width minus one: 79 gives (79 + 1) x 4 = 320
    // and 60 gives 60 x 4 = 240.
    std::uint32_t parCode = 1, widthIndication = 79, heightIndication = 60, conversion = 0, divisor = 72;

    // The order of the writes is the syntax itself, and the parser finds each field by counting
    // bits. A write added, dropped or resized moves every field behind it.
    Bytes Build() const
    {
        BYTE buffer[64] = {};
        SPL::BitstreamWriter w;
        w.Init(buffer, sizeof(buffer));
        // The start code is 22 bits long: two zero bytes and the bits 100000. The two lowest bits
        // of the third byte already belong to TR.
        w.WriteBits(0x20, 22); // PSC
        w.WriteBits(tr, 8);
        w.WriteBits(1, 1);
        w.WriteBits(bit2, 1);
        w.WriteBits(0, 3);
        w.WriteBits(format, 3);
        if (format != 7)
        {
            w.WriteBits(inter, 1);
            w.WriteBits(0, 4);
            w.WriteBits(10, 5); // PQUANT
        }
        else
        {
            w.WriteBits(ufep, 3);
            // Only with UFEP 1 does the header carry the optional part, that is source format,
            // clock flag and coding modes. With another value Build goes straight on to the
            // picture type.
            if (ufep == 1)
            {
                w.WriteBits(plusFormat, 3);
                w.WriteBits(customPcf, 1);
                w.WriteBits(0x2A, 10); // UMV ... MQ
                w.WriteBits(8, 4);
            }
            w.WriteBits(plusType, 3);
            w.WriteBits(0, 3);
            w.WriteBits(1, 3);
        }
        w.WriteBits(0, 1); // CPM
        // Size and clock follow the CPM bit and depend on the optional part written above. The
        // size is there only for format 6, and 16 extra bits of aspect ratio only for code 15.
        if (format == 7 && ufep == 1)
        {
            if (plusFormat == 6)
            {
                w.WriteBits(parCode, 4);
                w.WriteBits(widthIndication, 9);
                w.WriteBits(1, 1);
                w.WriteBits(heightIndication, 9);
                if (parCode == 15)
                    w.WriteBits(0x0B0C, 16);
            }
            if (customPcf)
            {
                // The picture clock is 1800000 / (divisor x 1000), or x 1001 when the conversion
                // bit is set.
                w.WriteBits(conversion, 1);
                w.WriteBits(divisor, 7);
            }
        }
        w.WriteBits(0x3F, 6); // the rest of the header
        Bytes out(buffer, buffer + w.GetSize());
        // None of these bytes is zero. A start code begins with two zero bytes, so the tail cannot
        // form one and the next start code belongs to the next picture.
        for (BYTE b :
             std::initializer_list<BYTE>{0x51, 0x62, 0x73, 0x84, 0x95, 0xA6, 0xB7, 0xC8, 0xD9, 0xEA, 0xFB, 0x1C})
            out.push_back(b);
        return out;
    }
};

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The arguments are the coded indications, not pixels: Plus(159, 300) is a picture of 640 x 1200.
Picture Plus(std::uint32_t width, std::uint32_t height)
{
    Picture p;
    p.format = 7;
    p.widthIndication = width;
    p.heightIndication = height;
    return p;
}

// Cases that fail do so because of their content, and IsCut must stay false for them. A reserved
// picture type is no failure: the header reads and reports PICTURE_NONE.
TEST(H263HdrPicture, ReadsTheCasesThatMatter)
{
    Picture qcif, cif, inter;
    cif.format = 3;
    inter.inter = 1;
    Picture custom = Plus(159, 300);
    Picture clock30 = Plus(79, 60);
    clock30.customPcf = 1, clock30.divisor = 60;
    Picture clock25 = clock30;
    clock25.divisor = 72;
    Picture clock2997 = clock30;
    // 1800000 / 60060 is 29.97, but the clock is cut to the whole number 29, hence a duration of
    // 10000000 / 29 = 344827.
    clock2997.conversion = 1;
    Picture divisor0 = clock30;
    // Divisor 0 would mean a division by zero; the header answers the default duration instead.
    divisor0.divisor = 0;
    Picture plusCif = Plus(0, 0);
    // Format 3 is CIF by itself, so Build writes no size and the zeros given to Plus are not used.
    plusCif.plusFormat = 3, plusCif.plusType = 1;
    Picture pb = plusCif;
    pb.plusType = 2;
    Picture reservedType = plusCif;
    reservedType.plusType = 6;
    Picture ownPar = custom;
    ownPar.parCode = 15;
    Picture bit2 = qcif;
    bit2.bit2 = 1;
    Picture forbidden = qcif;
    forbidden.format = 0;
    Picture reserved = qcif;
    reserved.format = 6;

    struct Case
    {
        const char* name;
        Picture p;
        bool ok;
        UINT32 type;
        INT32 width, height;
        LONGLONG duration;
    } cases[] = {
        {"QCIF intra", qcif, true, H263HdrPicture::PICTURE_I, 176, 144, 333666},
        {"CIF", cif, true, H263HdrPicture::PICTURE_I, 352, 288, 333666},
        {"inter", inter, true, H263HdrPicture::PICTURE_P, 176, 144, 333666},
        {"custom 640 x 1200", custom, true, H263HdrPicture::PICTURE_I, 640, 1200, 333666},
        {"custom, extended PAR", ownPar, true, H263HdrPicture::PICTURE_I, 640, 1200, 333666},
        {"picture clock 1800000 / 60000 = 30", clock30, true, H263HdrPicture::PICTURE_I, 320, 240, 333333},
        {"picture clock 1800000 / 72000 = 25", clock25, true, H263HdrPicture::PICTURE_I, 320, 240, 400000},
        {"picture clock 1800000 / 60060 = 29", clock2997, true, H263HdrPicture::PICTURE_I, 320, 240, 344827},
        {"clock divisor 0: the default", divisor0, true, H263HdrPicture::PICTURE_I, 320, 240, 333666},
        {"PLUSPTYPE CIF, P", plusCif, true, H263HdrPicture::PICTURE_P, 352, 288, 333666},
        {"improved PB", pb, true, H263HdrPicture::PICTURE_IMPROVED_PB, 352, 288, 333666},
        {"reserved MPPTYPE type", reservedType, true, H263HdrPicture::PICTURE_NONE, 352, 288, 333666},
        {"PTYPE bit 2 set", bit2, false, 0, 0, 0, 0},
        {"source format 0", forbidden, false, 0, 0, 0, 0},
        {"source format 6", reserved, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.p.Build();
        H263HdrPicture h;
        ASSERT_EQ(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        EXPECT_FALSE(h.IsCut());
        if (!c.ok)
            continue;
        EXPECT_EQ(h.TR, 5);
        EXPECT_EQ(h.picture_type, c.type);
        EXPECT_EQ(h.GetWidth(), c.width);
        EXPECT_EQ(h.GetHeight(), c.height);
        EXPECT_EQ(h.GetTimePerFrame(), c.duration);
        // A copy must carry both the valid state and the fields from which the size is worked out.
        const H263HdrPicture copy = h;
        EXPECT_TRUE(copy.IsValid());
        EXPECT_EQ(copy.GetWidth(), c.width);
    }
}

// The consumer reuses its record: a header without OPPTYPE keeps the last one's fields, but gives no size.
TEST(H263ParserConsumer, AHeaderWithoutOpptypeKeepsTheLastOnes)
{
    Picture first = Plus(159, 300);
    first.customPcf = 1;
    Picture second = first;
    // Without the optional part the second picture carries neither size nor clock, though its
    // struct still holds the values.
    second.ufep = 0;
    second.plusType = 1;
    H263ParserConsumer c;
    const Bytes a = first.Build(), b = second.Build();
    // The answer is the address of the consumer's own event, reused for each unit. What the first
    // unit left there is overwritten by the second, as the position 100 below shows.
    ASSERT_EQ(c.OnSyntaxUnit(0, a.data(), static_cast<UINT32>(a.size())), &c.m_evPicture);
    ASSERT_EQ(c.OnSyntaxUnit(100, b.data(), static_cast<UINT32>(b.size())), &c.m_evPicture);
    const H263HdrPicture& h = c.m_H263HdrPicture;
    EXPECT_EQ(h.UFEP, 0);
    EXPECT_EQ(h.picture_type, H263HdrPicture::PICTURE_P);
    EXPECT_EQ(h.OPPTYPE_source_format, 6);
    EXPECT_EQ(h.picture_width_indication, 159);
    EXPECT_EQ(h.GetWidth(), 0);
    EXPECT_EQ(h.GetHeight(), 0);
    // The first picture had a clock of its own, 1800000 / 72000 = 25. It does not carry over to a
    // header without the optional part, which answers the default.
    EXPECT_EQ(h.GetTimePerFrame(), 333666);
    EXPECT_EQ(c.m_evPicture.m_llPosition, 100);

    // Cut by the end of the data, a header is left for more; one that is not a picture is not.
    EXPECT_EQ(c.OnSyntaxUnit(0, a.data(), 7), nullptr);
    // Seven bytes are 56 bits and end inside the optional part, so what is there is valid and more
    // data could complete it.
    EXPECT_TRUE(c.IsIncomplete());
    Picture bad;
    bad.bit2 = 1;
    const Bytes bb = bad.Build();
    EXPECT_EQ(c.OnSyntaxUnit(0, bb.data(), static_cast<UINT32>(bb.size())), nullptr);
    EXPECT_FALSE(c.IsIncomplete());
}

// The memchr scan finds every picture start code the byte scan finds, at the same positions.
TEST(H263Parser, FindsWhatTheByteScanFinds)
{
    // Replaces just FindNext with the scan of the base class. Everything else stays that of
    // H263Parser, so a difference can come only from the search.
    class ByteScan : public H263Parser
    {
    public:
        const BYTE* FindNext() override { return BaseParserSimple::FindNext(); }
    };
    Bytes data;
    // A fixed seed makes the data the same on each run; the multiplication wraps modulo 2^32,
    // which is well defined for an unsigned type.
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        x = x * 1103515245 + 12345;
        // Plenty of zeros, runs of them and start codes, some of them within a few bytes of each other.
        const std::uint32_t r = (x >> 16) % 16;
        data.push_back(r < 6 ? 0 : r == 6 ? static_cast<BYTE>(0x80 | (x & 0x7F)) : static_cast<BYTE>(x >> 8));
    }
    // The short sizes put the end of the data close to the start, where a search for several bytes
    // at once is most likely to go wrong, down to no data at all.
    for (UINT32 size : {0u, 5u, 10u, 11u, 13u, 200u, static_cast<UINT32>(data.size())})
    {
        SCOPED_TRACE(size);
        H263Parser fast;
        ByteScan slow;
        fast.SetData(data.data(), size);
        slow.SetData(data.data(), size);
        int hits = 0;
        for (;;)
        {
            const BYTE* a = fast.FindNext();
            const BYTE* b = slow.FindNext();
            ASSERT_EQ(a, b);
            ASSERT_EQ(fast.GetPosition(), slow.GetPosition());
            if (a == nullptr)
                break;
            ++hits;
            // After every third hit both parsers skip one extra byte, so the search also resumes
            // from places other than those FindNext leaves behind. Both must skip alike or the
            // comparison loses its meaning.
            if (hits % 3 == 0)
            {
                fast.Skip(1);
                slow.Skip(1);
            }
        }
        if (size == data.size())
        {
            // Guards against a run that passes because neither parser found anything.
            EXPECT_GT(hits, 20);
        }
    }
}

TEST(H263Stream, APictureHasItsStateAndSkipsOneByte)
{
    SPL::ParserProcessor<H263Parser, H263ParserConsumer, H263Stream> processor;
    struct Listener : SPL::BaseNotify
    {
        void Notify(SPL::StreamStateHelper* source) override
        {
            auto* s = static_cast<H263Stream*>(source);
            positions.push_back(s->GetEvent()->m_llPosition);
            EXPECT_EQ(s->GetState(), H263_STATE_PICTURE);
        }
        std::vector<LONGLONG> positions;
    } listener;
    processor.GetStream().Subscribe(&listener);
    const Bytes p = Picture().Build();
    const Bytes bytes = Join({p, p, p, Bytes(12, 0xFF)});
    processor.Process(0, bytes.data(), static_cast<UINT32>(bytes.size()), 0, 0);
    const LONGLONG n = static_cast<LONGLONG>(p.size());
    EXPECT_EQ(listener.positions, (std::vector<LONGLONG>{0, n, 2 * n}));
    // An event of another type must be turned down, not cast to a picture event.
    SPL::BaseEventParser<int> foreign;
    SPL::SkipInfo info;
    EXPECT_FALSE(processor.GetStream().OnEvent(&foreign, &info));
}

TEST(H263StreamDescriptor, NeedsTenMorePicturesOfTheSameFormat)
{
    const Bytes qcif = Picture().Build();
    Picture cifPicture;
    cifPicture.format = 3;
    const Bytes cif = cifPicture.Build();
    const Bytes tail(12, 0xFF);
    auto run = [&](size_t count)
    {
        std::vector<Bytes> parts(count, qcif);
        parts.push_back(tail);
        return Join(parts);
    };
    // The sixth of eleven pictures becomes CIF. Both kinds have the same length, as only the
    // format bits differ, so the copy replaces exactly one picture. Neither the five before nor
    // the five behind are enough.
    Bytes changed = run(11);
    std::copy(cif.begin(), cif.end(), changed.data() + 5 * qcif.size());
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool detected;
    } cases[] = {
        {"eleven pictures", run(11), true},
        {"ten pictures", run(10), false},
        {"a change of source format", changed, false},
        {"junk before the first picture", Join({Bytes(50, 0x11), run(11)}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The heap block is exactly as long as the case, so a memory checker would notice a read
        // past the end.
        std::unique_ptr<BYTE[]> data(new BYTE[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), data.get());
        H263StreamDescriptor d;
        ASSERT_EQ(d.Detect(data.get(), static_cast<UINT32>(c.bytes.size())), c.detected);
        if (!c.detected)
            continue;
        // The size is that of one picture, start code to start code.
        EXPECT_EQ(d.GetDataSize(), qcif.size());
        // The mask drops the two TR bits and leaves the end of the start code. This shows the
        // position is at a picture, also with 50 bytes of junk in front.
        EXPECT_EQ(d.GetPosition()[2] & 0xFC, 0x80);
        EXPECT_EQ(d.m_H263HdrPicture.GetWidth(), 176);
        std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
        auto* copy = dynamic_cast<H263StreamDescriptor*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsDetected() && copy->m_H263HdrPicture.IsValid());
        // The position points into the caller's buffer, so the copy does not take it over.
        EXPECT_EQ(copy->GetPosition(), nullptr);
    }
}
} // namespace
