/*
 * Builds MPEG-4 visual bitstreams bit by bit and checks that the library's readers, unit consumer,
 * stream states and format detector take them as expected. Unit writes a start code and fields,
 * Vol and Vop use it to build one layer or picture, and Join strings the units into a stream. A
 * Vop has to be built with the same Vol that the reader later gets, because the layer decides the
 * width of the time increment and whether a rounding bit exists. The tests climb from single
 * headers through the consumer, which remembers the current layer, to detection on whole streams.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "streamlib/BitstreamWriter.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpeg4/MPEG4Parser.h"
#include "streamlib/formats/mpeg4/MPEG4ParserConsumer.h"
#include "streamlib/formats/mpeg4/MPEG4Stream.h"
#include "streamlib/formats/mpeg4/MPEG4StreamDescriptor.h"

namespace
{
using namespace SPL_MPEG4;
using Bytes = std::vector<BYTE>;

// Fields after a start code, with the library's bit writer; the unit is padded with 0 then 1-bits to the byte
// (ISO/IEC 14496-2 5.2.4, next_start_code).
class Unit
{
public:
    explicit Unit(BYTE code)
    {
        // The buffer starts zeroed and holds 1024 bytes, far more than any unit built here. The
        // writer works directly in it, so it has to be set up before the first field is written.
        m_Writer.Init(m_Buffer, sizeof(m_Buffer));
        m_Writer.WriteBits(0x000001, 24);
        m_Writer.WriteBits(code, 8);
    }
    Unit& Put(std::uint64_t value, int count)
    {
        m_Writer.WriteBits(value, static_cast<BYTE>(count));
        return *this;
    }
    Bytes Done()
    {
        // Eight bits reach a byte boundary from any position. With 3 bits used in the last byte,
        // the first five, 01111, complete it; on a boundary the whole byte 0x7F is added.
        m_Writer.WriteBits(0x7F, 8);
        return Bytes(m_Buffer, m_Buffer + m_Writer.GetSize());
    }

private:
    BYTE m_Buffer[1024] = {};
    SPL::BitstreamWriter m_Writer;
};

struct Vol
{
    std::uint32_t type = 17, verid = 0; // 0: no is_object_layer_identifier
    std::uint32_t shape = 0, shapeExtension = 0, marker = 1, resolution = 25, fixedRate = 0, fixedIncrement = 1;
    std::uint32_t width = 320, height = 240, sprite = 0, quantType = 0, intraValues = 0, quarterSample = 1;
    // The version whose syntax is written, when the layer names none: the visual object's.
    std::uint32_t version = 0;

    // Width of a time increment: the bits needed for the largest value, resolution - 1. For 25
    // that is 24, binary 11000, so 5 bits; for 30000 it is 15; for 1 it is 0, and no increment is
    // written. With resolution 0 the subtraction wraps, and the test for 0 in the loop condition
    // keeps the result at 0.
    std::uint32_t Bits() const
    {
        std::uint32_t bits = 0;
        for (std::uint32_t v = resolution - 1; resolution != 0 && v != 0; v >>= 1)
            ++bits;
        return bits;
    }
    Bytes Build() const
    {
        // The layer's own verid wins over version. With both at 0, as in a default Vol, the layer
        // is written in version 1 syntax: a one-bit sprite_enable and no quarter_sample.
        const bool v1 = (verid != 0 ? verid : version) <= 1;
        Unit u(0x20);
        u.Put(0, 1).Put(type, 8).Put(verid != 0, 1);
        if (verid != 0)
            u.Put(verid, 4).Put(1, 3);
        u.Put(1, 4);                               // aspect_ratio_info 1:1
        u.Put(1, 1).Put(1, 2).Put(0, 1).Put(0, 1); // vol_control_parameters, chroma 4:2:0, low_delay 0, no vbv
        u.Put(shape, 2);
        if (shape == 3 && !v1)
            u.Put(shapeExtension, 4);
        // The marker under test stands directly before the resolution; the other marker bits are
        // fixed at 1. So a case with marker = 0 breaks exactly one bit of an otherwise good layer.
        u.Put(marker, 1).Put(resolution, 16).Put(1, 1).Put(fixedRate, 1);
        if (fixedRate)
            u.Put(fixedIncrement, static_cast<int>(Bits()));
        if (shape == 0)
            u.Put(1, 1).Put(width, 13).Put(1, 1).Put(height, 13).Put(1, 1);
        // A sprite value of 2 needs the two-bit field, so a GMC layer has to set verid or version
        // to 2. In the one-bit form the value would not fit.
        u.Put(0, 1).Put(1, 1).Put(sprite, v1 ? 1 : 2); // interlaced, obmc_disable, sprite_enable
        if (sprite == 2)
            u.Put(3, 6).Put(1, 2).Put(0, 1); // warping points, accuracy, brightness change
        if (!v1 && shape != 0)
            u.Put(1, 1); // sadct_disable
        u.Put(0, 1);     // not_8_bit
        if (shape == 3)
            u.Put(0, 3);
        u.Put(quantType, 1);
        if (quantType)
        {
            // With quantType set and intraValues left at 0, the load flag is 0 and no matrix
            // follows, as in the grayscale cases.
            u.Put(intraValues != 0, 1);
            // A full matrix holds 8 + i for i from 0 to 63, that is 8 to 71, and needs no end
            // mark. A shorter one ends with a 0: for 10 values, 8 to 16 are written for i from 0
            // to 8, then 0 at i = 9.
            for (std::uint32_t i = 0; i < intraValues; ++i)
                u.Put(i == 63 || intraValues == 64 ? 8 + i : (i + 1 == intraValues ? 0 : 8 + i), 8);
            u.Put(0, 1);
            if (shape == 3)
                u.Put(0, 2 * 3); // up to three auxiliary components, none loaded
        }
        if (!v1)
            u.Put(quarterSample, 1);
        u.Put(1, 1);                     // complexity_estimation_disable
        // These three bits are 1, unlike the 0 behind them. A reader that takes too many or too
        // few bits for a matrix or an optional field lands on the wrong values here.
        u.Put(1, 1).Put(1, 1).Put(1, 1); // resync_marker_disable, data_partitioned, reversible_vlc
        if (!v1)
            u.Put(0, 1).Put(0, 1); // newpred_enable, reduced_resolution_vop_enable
        u.Put(0, 1);               // scalability
        return u.Done();
    }
};

// vop_coding_type 0 I, 1 P, 2 B, 3 S.
struct Vop
{
    // The tests fill these by position, so their order matters: {1, 0, 4, 0} is a P-VOP with no
    // modulo bits, increment 4, not coded. Fields left out keep the defaults, which give a coded
    // VOP with a good marker.
    std::uint32_t type = 0, modulo = 0, increment = 0, coded = 1, rounding = 1, marker = 1;
    Bytes Build(const Vol& vol) const
    {
        Unit u(0xB6);
        u.Put(type, 2);
        for (std::uint32_t i = 0; i < modulo; ++i)
            u.Put(1, 1);
        // The 0 ends the run of one-bits that counts whole seconds. The increment takes as many
        // bits as the layer's resolution asks for, and none at 1 tick a second.
        u.Put(0, 1).Put(marker, 1).Put(increment, static_cast<int>(vol.Bits())).Put(1, 1).Put(coded, 1);
        if (coded)
        {
            // Only P-VOPs, and S-VOPs of a GMC layer, carry the rounding bit. Writing it for an I-
            // or B-VOP would shift intra_dc_vlc_thr by one bit.
            if (type == 1 || (type == 3 && vol.sprite == 2))
                u.Put(rounding, 1);
            u.Put(2, 3); // intra_dc_vlc_thr
            // Stands in for picture data. The alternating bits hold no long run of zeros, so they
            // cannot look like a start code.
            u.Put(0x5A5A5A, 24);
        }
        return u.Done();
    }
};

Bytes Join(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds a layer and reads it back for tests that need a parsed one. EXPECT is used because ASSERT
// returns without a value and so does not compile in a function that returns one.
MPEG4HdrVidObjLayer ReadVol(const Vol& v)
{
    const Bytes bytes = v.Build();
    MPEG4HdrVidObjLayer h;
    EXPECT_TRUE(h.Read(bytes.data(), static_cast<UINT32>(bytes.size())));
    return h;
}

TEST(MPEG4HdrVidObjLayer, ReadsTheCasesThatMatter)
{
    Vol plain, ntsc, one, zero, noMarker, matrix, shortMatrix, gmc, v1, gray12, gray13, fixed;
    ntsc.resolution = 30000;
    one.resolution = 1;
    zero.resolution = 0;
    noMarker.marker = 0;
    matrix.quantType = 1, matrix.intraValues = 64;
    shortMatrix.quantType = 1, shortMatrix.intraValues = 10;
    gmc.verid = 2, gmc.sprite = 2;
    v1.verid = 1, v1.type = 1;
    gray12.verid = 2, gray12.shape = 3, gray12.shapeExtension = 12, gray12.quantType = 1;
    // Copied after gray12 is complete, so the two differ in the shape extension alone and a
    // rejection can come from nothing else.
    gray13 = gray12;
    gray13.shapeExtension = 13;
    fixed.fixedRate = 1, fixed.fixedIncrement = 2, fixed.resolution = 50;
    struct Case
    {
        const char* name;
        Vol v;
        bool ok;
        UINT32 bits;
    } cases[] = {
        {"25 ticks a second", plain, true, 5},
        {"30000 ticks a second", ntsc, true, 15},
        {"1 tick a second: no increment bits", one, true, 0},
        {"resolution 0", zero, false, 0},
        {"a marker of 0", noMarker, false, 0},
        {"a 64-value intra matrix", matrix, true, 5},
        {"an intra matrix ended by a 0", shortMatrix, true, 5},
        {"GMC (version 2)", gmc, true, 5},
        {"version 1: one-bit sprite_enable, no quarter_sample", v1, true, 5},
        {"grayscale, shape extension 12", gray12, true, 5},
        {"grayscale, shape extension 13 is reserved", gray13, false, 0},
        {"a fixed VOP rate", fixed, true, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.v.Build();
        // A heap block of exactly the layer's size lets a memory checker notice a read past the
        // last byte, which spare capacity in a vector could hide.
        std::unique_ptr<BYTE[]> data(new BYTE[bytes.size()]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        MPEG4HdrVidObjLayer h;
        ASSERT_EQ(h.Read(data.get(), static_cast<UINT32>(bytes.size())), c.ok);
        EXPECT_EQ(h.IsValid(), c.ok);
        // A layer refused for a bad field must not report itself as cut, or a caller would wait
        // for data that cannot mend it.
        EXPECT_FALSE(h.IsCut());
        if (!c.ok)
            continue;
        EXPECT_EQ(h.m_dwTimeIncrementBits, c.bits);
        EXPECT_EQ(h.vop_time_increment_resolution, c.v.resolution);
        EXPECT_EQ(h.fixed_vop_rate, c.v.fixedRate);
        EXPECT_EQ(h.fixed_vop_time_increment, c.v.fixedRate ? c.v.fixedIncrement : 0);
        EXPECT_EQ(h.video_object_type_indication, c.v.type);
        // A layer that names no version reads as version 1, not as 0, when no visual object is
        // handed in.
        EXPECT_EQ(h.video_object_layer_verid, c.v.verid == 0 ? 1 : c.v.verid);
        if (c.v.shape == 0)
        {
            EXPECT_EQ(h.video_object_layer_width, 320u);
            EXPECT_EQ(h.video_object_layer_height, 240u);
        }
        EXPECT_EQ(h.sprite_enable, c.v.sprite);
        EXPECT_EQ(h.no_of_sprite_warping_points, c.v.sprite ? 3 : 0);
        EXPECT_EQ(h.quarter_sample, c.v.verid > 1 ? c.v.quarterSample : 0);
        // The fields behind the matrices are where they should be.
        EXPECT_EQ(h.resync_marker_disable, 1);
        EXPECT_EQ(h.data_partitioned, 1);
        EXPECT_EQ(h.reversible_vlc, 1);
        EXPECT_EQ(h.scalability, 0);
    }

    // The version comes from the visual object when the layer names none.
    const Bytes bytes = gmc.Build();
    Vol unnamed = gmc;
    unnamed.verid = 0;
    unnamed.version = 2;
    const Bytes unnamedBytes = unnamed.Build();
    // The layer's bytes do not say that they are version 2, so the reader has to learn it from
    // this record. Taken as version 1, sprite_enable would be read as one bit and the fields
    // behind it would shift.
    MPEG4HdrVisObjStart visual;
    visual.visual_object_verid = 2;
    MPEG4HdrVidObjLayer h;
    ASSERT_TRUE(h.Read(unnamedBytes.data(), static_cast<UINT32>(unnamedBytes.size()), &visual));
    EXPECT_EQ(h.sprite_enable, 2);
    EXPECT_EQ(h.quarter_sample, 1);

    // Cut anywhere before its end, the layer does not read, as cut.
    for (size_t n = 4; n + 1 < bytes.size(); ++n)
    {
        // Each cut gets its own block of n bytes, from the bare start code at n = 4 up to two
        // bytes short of the whole layer, so a read beyond the cut leaves the block.
        std::unique_ptr<BYTE[]> data(new BYTE[n]);
        std::memcpy(data.get(), bytes.data(), n);
        MPEG4HdrVidObjLayer cut;
        EXPECT_FALSE(cut.Read(data.get(), static_cast<UINT32>(n))) << n;
        EXPECT_TRUE(cut.IsCut()) << n;
    }
}

TEST(MPEG4HdrVidObjPlane, ReadsWithItsLayer)
{
    Vol gmcVol;
    gmcVol.verid = 2, gmcVol.sprite = 2;
    Vol oneTick;
    oneTick.resolution = 1;
    // The parsed layers live in the test body because the cases keep pointers to them.
    const MPEG4HdrVidObjLayer vol = ReadVol(Vol()), gmc = ReadVol(gmcVol), one = ReadVol(oneTick);
    struct Case
    {
        const char* name;
        const MPEG4HdrVidObjLayer* vol;
        // The fields that vol was read from, needed to write the VOP with matching widths; null
        // stands for a default Vol. The two have to agree, or the increment is read with the wrong
        // number of bits.
        const Vol* written;
        Vop vop;
        // What ReadWithVOL returns: 0 for a usable VOP, -1 for one that is broken or not coded,
        // and -2 when more data is needed.
        INT32 answer;
        // 0xFF means that the VOP carries no rounding bit or that the reader did not get as far as
        // it.
        BYTE rounding;
    } cases[] = {
        {"I", &vol, nullptr, {0, 0, 7}, 0, 0xFF},
        {"P with its rounding type", &vol, nullptr, {1, 1, 9, 1, 1}, 0, 1},
        {"B", &vol, nullptr, {2, 0, 3}, 0, 0xFF},
        {"S with GMC has a rounding type", &gmc, &gmcVol, {3, 0, 3, 1, 0}, 0, 0},
        {"not coded", &vol, nullptr, {1, 0, 4, 0}, -1, 0xFF},
        {"a marker of 0", &vol, nullptr, {1, 0, 4, 1, 1, 0}, -1, 0xFF},
        {"60 seconds of modulo_time_base", &vol, nullptr, {1, 60, 4}, 0, 1},
        {"61 seconds of modulo_time_base", &vol, nullptr, {1, 61, 4}, -1, 0xFF},
        {"1 tick a second: no increment", &one, &oneTick, {1, 2, 0}, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The next unit's start code follows, as in a stream: 4 bytes must be left inside modulo_time_base.
        const Bytes bytes = Join({c.vop.Build(c.written != nullptr ? *c.written : Vol()), {0, 0, 1, 0xB2}});
        MPEG4HdrVidObjPlane h;
        ASSERT_EQ(h.ReadWithVOL(bytes.data(), static_cast<UINT32>(bytes.size()), *c.vol), c.answer);
        EXPECT_EQ(h.Read(bytes.data(), static_cast<UINT32>(bytes.size()), *c.vol), c.answer == 0);
        // A VOP that is not coded answers -1, yet its type and times were read and the record is
        // valid, so that case goes on to the field checks. The other refused cases stop here.
        if (c.answer != 0 && c.vop.coded)
            continue;
        EXPECT_TRUE(h.IsValid());
        EXPECT_EQ(h.vop_coded, c.vop.coded);
        EXPECT_EQ(h.vop_coding_type, c.vop.type);
        EXPECT_EQ(h.modulo_time_base, c.vop.modulo);
        EXPECT_EQ(h.vop_time_increment, c.vop.increment);
        EXPECT_EQ(h.vop_rounding_type, c.rounding);
        EXPECT_EQ(h.intra_dc_vlc_thr, c.vop.coded ? 2 : 0xFF);
    }

    // Fewer than 4 bytes left inside modulo_time_base: more data may complete it.
    const Bytes longBase = Vop{1, 30, 4}.Build(Vol());
    MPEG4HdrVidObjPlane h;
    // Seven bytes leave 24 bits behind the start code: 2 for the type and 22 of the 30 one-bits.
    // The run has not ended, so the answer is -2 and not -1.
    EXPECT_EQ(h.ReadWithVOL(longBase.data(), 7, vol), -2);
    EXPECT_EQ(h.ReadWithVOL(longBase.data(), static_cast<UINT32>(longBase.size()), vol), 0);
    // A layer that was never read gives no increment width, so the same good bytes are refused.
    EXPECT_EQ(h.ReadWithVOL(longBase.data(), static_cast<UINT32>(longBase.size()), MPEG4HdrVidObjLayer()), -1);
    // The coding type stands directly behind the start code and can be read without a layer.
    ASSERT_TRUE(h.ReadCodingType(longBase.data(), static_cast<UINT32>(longBase.size())));
    EXPECT_EQ(h.vop_coding_type, 1u);
}

TEST(MPEG4ParserConsumer, VopsNeedALayer)
{
    const Vol v;
    const Bytes vol = v.Build(), vop = Vop{1, 0, 3}.Build(v), tail = {0, 0, 1, 0xB2, 0x11, 0x22};
    MPEG4ParserConsumer c;
    // Adds a user data unit behind the tested one, so the consumer sees where the unit ends and
    // does not take it for cut.
    auto feed = [&c, &tail](const Bytes& unit)
    {
        const Bytes bytes = Join({unit, tail});
        return c.OnSyntaxUnit(0, bytes.data(), static_cast<UINT32>(bytes.size()));
    };
    // Without a layer the VOP yields no event. The group, object and sequence headers that follow
    // are accepted in the same state, as they do not depend on one.
    EXPECT_EQ(feed(vop), nullptr);
    EXPECT_EQ(feed(Bytes{0, 0, 1, 0xB3, 0x00, 0x10, 0x00}), &c.m_evGOV);
    EXPECT_EQ(feed(Bytes{0, 0, 1, 0x01}), &c.m_evVidObj);
    EXPECT_EQ(c.m_VidObj.video_object_id, 1);
    EXPECT_EQ(feed(Bytes{0, 0, 1, 0xB0, 0xF5}), &c.m_evVisObjSeqStart);

    MPEG4StreamDescriptor d;
    d.m_VOL = ReadVol(v);
    // Hands over the layer held by a descriptor, so VOPs can be read although this consumer has
    // not met a layer in its data.
    c.SetVidObjLayer(d);
    EXPECT_EQ(feed(vop), &c.m_evVidObjPlane);
    EXPECT_EQ(c.m_evVidObjPlane.GetHeader()->vop_time_increment, 3u);

    MPEG4ParserConsumer fresh;
    const Bytes stream = Join({vol, vop, tail});
    // One call handles the unit at the start of the data and returns its event; the VOP behind it
    // is left for another call. The event's header is the consumer's own m_VOL, which later VOPs
    // are read with.
    ASSERT_EQ(fresh.OnSyntaxUnit(0, stream.data(), static_cast<UINT32>(stream.size())), &fresh.m_evVidObjLayer);
    EXPECT_EQ(fresh.m_evVidObjLayer.GetHeader(), &fresh.m_VOL);
    // A layer that fails leaves the current one.
    Vol bad;
    bad.resolution = 0;
    EXPECT_EQ(feed(bad.Build()), nullptr);
    const Bytes vopBytes = Join({vop, tail});
    EXPECT_EQ(fresh.OnSyntaxUnit(0, vopBytes.data(), static_cast<UINT32>(vopBytes.size())), &fresh.m_evVidObjPlane);

    // A VOP or layer cut by the end of the data is left for more; a run of 61 one-bits is no VOP at all.
    EXPECT_EQ(fresh.OnSyntaxUnit(0, vop.data(), 5), nullptr);
    // Five bytes are the start code and a single byte of the VOP, too few to reach its increment.
    EXPECT_TRUE(fresh.IsIncomplete());
    EXPECT_EQ(fresh.OnSyntaxUnit(0, vol.data(), 9), nullptr);
    EXPECT_TRUE(fresh.IsIncomplete());
    const Bytes ones = Join({Bytes{0, 0, 1, 0xB6}, Bytes(4000, 0xFF)});
    EXPECT_EQ(fresh.OnSyntaxUnit(0, ones.data(), static_cast<UINT32>(ones.size())), nullptr);
    EXPECT_FALSE(fresh.IsIncomplete());
}

TEST(MPEG4Stream, EachHeaderKindHasItsState)
{
    SPL::ParserProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream> processor;
    struct Listener : SPL::BaseNotify
    {
        void Notify(SPL::StreamStateHelper* source) override
        {
            states.push_back(static_cast<MPEG4Stream*>(source)->GetStateValue());
        }
        std::vector<UINT32> states;
    } listener;
    // Subscribed before Process, since the listener records states only as they are announced.
    processor.GetStream().Subscribe(&listener);
    const Vol v;
    // One unit of each kind in stream order. The layer has to precede the VOP, or the VOP would
    // bring no state.
    const Bytes bytes = Join({{0, 0, 1, 0xB0, 0xF5},
                              {0, 0, 1, 0xB5, 0x09},
                              {0, 0, 1, 0x00},
                              v.Build(),
                              {0, 0, 1, 0xB3, 0x00, 0x10, 0x00},
                              Vop().Build(v),
                              {0, 0, 1, 0xB2, 0x41, 0x42, 0x43}});
    processor.Process(0, bytes.data(), static_cast<UINT32>(bytes.size()), 0, 0);
    EXPECT_EQ(listener.states, (std::vector<UINT32>{MPEG4_STATE_VIS_OBJ_SEQ_START, MPEG4_STATE_VIS_OBJ_START,
                                                    MPEG4_STATE_VID_OBJ, MPEG4_STATE_VID_OBJ_LAYER, MPEG4_STATE_GOV,
                                                    MPEG4_STATE_VID_OBJ_PLANE, MPEG4_STATE_UD}));
}

// Types and display times in decode order, written with modulo_time_base and vop_time_increment as ISO/IEC
// 14496-2 6.3.5 counts them: from the last reference VOP's second, for a B-VOP from the one before it.
Bytes Vops(const Vol& v, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& vops)
{
    // With 25 ticks a second, a P-VOP at time 27 after a reference at 24 gets 1 second and
    // increment 2. A B-VOP at 25 that follows it counts from the older reference's second, 0, and
    // so also gets 1 second, with increment 0. The resolution must not be 0, and a time must not
    // lie before the second it counts from: the unsigned difference would wrap and write a huge
    // run of one-bits.
    std::vector<Bytes> parts;
    std::uint32_t lastRef = 0, previousRef = 0;
    for (const auto& [type, time] : vops)
    {
        const std::uint32_t second = time / v.resolution;
        const std::uint32_t base = type == 2 ? previousRef : lastRef;
        parts.push_back(Vop{type, second - base, time % v.resolution}.Build(v));
        // B-VOPs leave both seconds alone, so several in a row count from the same reference.
        if (type != 2)
        {
            previousRef = lastRef;
            lastRef = second;
        }
    }
    return Join(parts);
}

TEST(MPEG4StreamDescriptor, DetectsAndMeasuresTheFrameDuration)
{
    const Vol v;
    Vol ntsc;
    ntsc.resolution = 30000;
    Vol fixed;
    fixed.resolution = 50, fixed.fixedRate = 1, fixed.fixedIncrement = 2;
    const Bytes tail = {0, 0, 1, 0xB2, 0x11, 0x22, 0x33};
    struct Case
    {
        const char* name;
        const Vol* vol;
        // Pairs of coding type and display time in ticks, in decode order: {1, 3} before {2, 1}
        // and {2, 2} is a P-VOP sent ahead of the two B-VOPs shown before it.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> vops;
        bool strict, detected;
        // In units of 100 ns. One tick at 25 a second is 400000, and so is a fixed increment of 2
        // ticks at 50 a second. 303030 is the value when neither the VOPs nor a fixed rate give a
        // duration.
        UINT32 duration;
    } cases[] = {
        {"I and four P: true at the fourth", &v, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, true, true, 400000},
        {"I and three P", &v, {{0, 0}, {1, 1}, {1, 2}, {1, 3}}, true, false, 0},
        {"three I", &v, {{0, 0}, {0, 1}, {0, 2}}, true, true, 400000},
        {"only P", &v, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}, true, false, 0},
        {"two B-VOPs", &v, {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}}, true, true, 400000},
        {"one B-VOP", &v, {{0, 0}, {1, 2}, {2, 1}, {1, 4}, {2, 3}, {1, 6}}, true, true, 400000},
        {"B-VOPs across a second",
         &v,
         {{0, 21}, {1, 24}, {2, 22}, {2, 23}, {1, 27}, {2, 25}, {2, 26}},
         true,
         true,
         400000},
        {"30000/1001", &ntsc, {{0, 0}, {1, 3003}, {2, 1001}, {2, 2002}, {1, 6006}}, true, true, 333333},
        {"a fixed VOP rate", &fixed, {{0, 0}, {1, 6}, {1, 12}, {1, 18}, {1, 24}}, true, true, 400000},
        {"lenient: a VOL and a start code", &v, {}, false, true, 303030},
        {"lenient with a fixed rate", &fixed, {}, false, true, 400000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Join({c.vol->Build(), Vops(*c.vol, c.vops), tail});
        std::unique_ptr<BYTE[]> data(new BYTE[bytes.size()]);
        std::memcpy(data.get(), bytes.data(), bytes.size());
        MPEG4StreamDescriptor d;
        ASSERT_EQ(d.Detect(data.get(), static_cast<UINT32>(bytes.size()), c.strict), c.detected);
        EXPECT_EQ(d.IsDetected(), c.detected);
        if (!c.detected)
            continue;
        EXPECT_EQ(d.m_dwFrameDuration, c.duration);
        EXPECT_EQ(d.GetPosition(), data.get());
        // The reported data is the layer alone, without the VOPs that led to the decision.
        EXPECT_EQ(d.GetDataSize(), c.vol->Build().size());
        std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
        auto* copy = dynamic_cast<MPEG4StreamDescriptor*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsDetected() && copy->m_VOL.IsValid());
        EXPECT_EQ(copy->m_dwFrameDuration, c.duration);
        // The position points into the buffer given to Detect, so a copy, which may outlive that
        // buffer, starts without one.
        EXPECT_EQ(copy->GetPosition(), nullptr);
    }

    // A VOL, an I-VOP and the end of the data; a VOL alone.
    const Bytes ends = Join({v.Build(), Vop().Build(v)});
    MPEG4StreamDescriptor d;
    // Strict detection also succeeds when the data ends right after an I-VOP, but there is no
    // second time to measure against. A layer with nothing behind it is not enough, even
    // leniently.
    EXPECT_TRUE(d.Detect(ends.data(), static_cast<UINT32>(ends.size()), true));
    EXPECT_EQ(d.m_dwFrameDuration, 303030u);
    const Bytes alone = v.Build();
    EXPECT_FALSE(d.Detect(alone.data(), static_cast<UINT32>(alone.size()), false));
}
} // namespace

namespace
{
// A start code in the last four bytes of a chunk is found with nothing after its advance; the scan still moves
// past it.
TEST(MPEG4Parser, AUnitAtTheChunkEndIsPassed)
{
    // The start codes begin at offsets 1 and 6. Sizes 5 and 6 hold the first one, with nothing or
    // one byte behind it; size 10 ends exactly with the second.
    const Bytes bytes = {0x12, 0, 0, 1, 0xB2, 0x34, 0, 0, 1, 0xB2};
    for (UINT32 size : {5u, 6u, 10u})
    {
        SCOPED_TRACE(size);
        SPL::ParserProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream> processor;
        struct Listener : SPL::BaseNotify
        {
            void Notify(SPL::StreamStateHelper*) override { ++events; }
            int events = 0;
        } listener;
        processor.GetStream().Subscribe(&listener);
        processor.Process(0, bytes.data(), size, 0, 0);
        EXPECT_EQ(listener.events, size == 10 ? 2 : 1);
        // The count stops one byte past the beginning of the last start code found: 1 + 1 = 2, or
        // 6 + 1 = 7. Were it to stay at the beginning, the next scan would report the same unit
        // again.
        EXPECT_EQ(processor.GetProcessed(), size == 10 ? 7u : 2u);
    }
}
} // namespace
