/*
 * Follows VC-1 units from the consumer up to the stream and the stream descriptor. The consumer
 * turns each header unit into one of its own events and keeps the last good sequence layer,
 * without which entry points and pictures give nothing. Behind the parser, these events become
 * stream states for a subscriber. The descriptor looks for a sequence layer, an entry point and a
 * picture in that order, and keeps the first two as its data.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VC1Writer.h"
#include "streamlib/ParserProcessor.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/vc1/VC1ParserConsumer.h"
#include "streamlib/formats/vc1/VC1Stream.h"
#include "streamlib/formats/vc1/VC1StreamDescriptor.h"

namespace
{
using namespace vc1_test;
using namespace SPL_VC1;

SPL::BaseEvent* Feed(VC1ParserConsumer& c, const Bytes& unit)
{
    // The end of sequence behind the unit supplies the tail the parsers need. The bytes are gone
    // on return, but the result points to an event inside the consumer, so callers can compare its
    // address.
    const Bytes bytes = Join({unit, EndOfSequence()});
    return c.OnSyntaxUnit(0, bytes.data(), static_cast<UINT32>(bytes.size()));
}

TEST(VC1ParserConsumer, NeedsASequenceLayerAndKeepsIt)
{
    const SequenceLayer seq;
    SequenceLayer main;
    main.profile = 1;
    VC1ParserConsumer c;
    EXPECT_EQ(Feed(c, EntryPoint().Build(seq)), nullptr);
    EXPECT_EQ(Feed(c, Picture().Build(seq)), nullptr);
    EXPECT_EQ(Feed(c, main.Build()), nullptr);
    // The main-profile layer was refused for its profile and not for missing bytes, so more data
    // would not help.
    EXPECT_FALSE(c.IsIncomplete());
    EXPECT_EQ(Feed(c, seq.Build()), &c.m_evSequenceLayer);
    EXPECT_EQ(Feed(c, EntryPoint().Build(seq)), &c.m_evEntryPoint);
    EXPECT_EQ(Feed(c, Picture().Build(seq)), &c.m_evPictureLayer);
    // A unit that reads as nothing, and a sequence layer that fails, leave the known layer in place.
    EXPECT_EQ(Feed(c, EndOfSequence()), nullptr);
    EXPECT_EQ(Feed(c, main.Build()), nullptr);
    EXPECT_TRUE(c.m_VC1HdrSequenceLayer.IsValid());
    EXPECT_EQ(Feed(c, Picture().Build(seq)), &c.m_evPictureLayer);

    // A sequence layer cut by the end of the data is left for more.
    const Bytes cut = seq.Build();
    // Calls the consumer directly because Feed would append bytes that could be read as the
    // missing fields. Of the 8 bytes given, 4 are the start code.
    EXPECT_EQ(c.OnSyntaxUnit(0, cut.data(), 8), nullptr);
    EXPECT_TRUE(c.IsIncomplete());
    // The cut layer has not replaced the good one, so a picture still reads, and this complete
    // unit clears the incomplete state.
    EXPECT_EQ(Feed(c, Picture().Build(seq)), &c.m_evPictureLayer);
    EXPECT_FALSE(c.IsIncomplete());
}

TEST(VC1Stream, EachHeaderKindHasItsState)
{
    SPL::ParserProcessor<SPL_VES::VESParser, VC1ParserConsumer, VC1Stream> processor;
    struct Listener : SPL::BaseNotify
    {
        void Notify(SPL::StreamStateHelper* source) override
        {
            // The cast holds because this listener is subscribed to a VC1Stream and to nothing
            // else.
            states.push_back(static_cast<VC1Stream*>(source)->GetStateValue());
        }
        std::vector<UINT32> states;
    } listener;
    // Must come before Process, since the states are collected while that call runs.
    processor.GetStream().Subscribe(&listener);
    const SequenceLayer seq;
    const Bytes bytes = Join({seq.Build(), EntryPoint().Build(seq), Picture().Build(seq), EndOfSequence()});
    processor.Process(0, bytes.data(), static_cast<UINT32>(bytes.size()), 0, 0);
    // Four units give three states: the end of sequence has none, and the skip count below still
    // stays 0.
    EXPECT_EQ(listener.states,
              (std::vector<UINT32>{VC1_STATE_SEQUENCE_LAYER, VC1_STATE_ENTRY_POINT, VC1_STATE_PICTURE_LAYER}));
    EXPECT_EQ(processor.GetSkipInfo().skip, 0u);
}

TEST(VC1StreamDescriptor, DetectsSequenceEntryPointAndPicture)
{
    const SequenceLayer seq;
    SequenceLayer main;
    main.profile = 1;
    const Bytes s = seq.Build(), e = EntryPoint().Build(seq), p = Picture().Build(seq), end = EndOfSequence();
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool detected;
    } cases[] = {
        {"sequence, entry point, picture", Join({s, e, p, end}), true},
        {"a slice before the picture", Join({s, e, Bytes{0, 0, 1, 0x0B, 0x55, 0x66}, p, end}), true},
        {"sequence, sequence, entry point", Join({s, s, e, p, end}), false},
        {"an entry point before any sequence layer", Join({e, p, end}), false},
        {"no picture", Join({s, e, end, end}), false},
        {"a main-profile sequence layer", Join({main.Build(), e, p, end}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A block of exactly the stream's size lets a memory checker see a read past the end.
        std::unique_ptr<BYTE[]> data(new BYTE[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), data.get());
        VC1StreamDescriptor d;
        ASSERT_EQ(d.Detect(data.get(), static_cast<UINT32>(c.bytes.size())), c.detected);
        EXPECT_EQ(d.IsDetected(), c.detected);
        if (!c.detected)
            continue;
        EXPECT_EQ(d.GetPosition(), data.get());
        // The data covers the sequence layer and the entry point only. In the second case the
        // slice lies behind both, so the size is the same.
        ASSERT_EQ(d.GetDataSize(), s.size() + e.size());
        EXPECT_TRUE(std::equal(d.GetData(), d.GetData() + d.GetDataSize(), c.bytes.begin()));
        EXPECT_EQ(d.m_VC1HdrPictureLayer.picture_type, VC1HdrPictureLayer::PICTURE_I);

        std::unique_ptr<SPL::BaseStreamDescriptor> clone(d.Clone());
        auto* copy = dynamic_cast<VC1StreamDescriptor*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->IsDetected() && copy->m_VC1HdrSequenceLayer.IsValid() && copy->m_VC1HdrEntryPoint.IsValid());
        // The clone keeps the headers and the data size but not the position, which points into a
        // buffer it does not own.
        EXPECT_EQ(copy->GetPosition(), nullptr);
        EXPECT_EQ(copy->GetDataSize(), d.GetDataSize());
    }
}
} // namespace
