/*
 * Passes events from a VESParserConsumer to a VESStream and checks the state, the event and the
 * skip that result, and what subscribers are told. OnEvent picks the handler for the event's kind;
 * a derived stream may replace single handlers, and an event of a foreign type is refused.
 */
#include <vector>

#include <gtest/gtest.h>

#include "VESUnits.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"

namespace
{
using namespace ves_test;
using namespace SPL_VES;

class Listener : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        auto* stream = dynamic_cast<VESStream*>(source);
        // A failed ASSERT leaves only Notify, not the test. Nothing is recorded then, so the
        // checks on seen fail as well.
        ASSERT_NE(stream, nullptr);
        seen.push_back({stream->GetStateValue(), stream->GetEvent()});
    }
    struct Seen
    {
        UINT32 state;
        // Points to an event owned by the consumer, so it is good for comparing addresses while
        // the consumer lives.
        SPL::BaseEvent* event;
    };
    std::vector<Seen> seen;
};

TEST(VESStream, EachHeaderKindHasItsStateAndSkipsOneByte)
{
    VESParserConsumer consumer;
    VESStream stream;
    Listener listener;
    stream.Subscribe(&listener);
    const struct
    {
        Bytes unit;
        E_VESStreamState state;
    } cases[] = {
        {SeqHdr().Build(), VES_STATE_SEQ_HDR},
        {SeqExt().Build(), VES_STATE_SEQ_EXT},
        {Gop().Build(), VES_STATE_GOP},
        {Picture().Build(), VES_STATE_PICTURE_HDR},
        {PictureExt().Build(), VES_STATE_PICTURE_CODING_EXT},
        {DisplayExt().Build(), VES_STATE_SEQ_DISPLAY_EXT},
        {UserData(), VES_STATE_USER_DATA},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.state));
        const Bytes bytes = Join({c.unit, SequenceEnd()});
        SPL::BaseEvent* event = consumer.OnSyntaxUnit(0, bytes.data(), static_cast<UINT32>(bytes.size()));
        ASSERT_NE(event, nullptr);
        SPL::SkipInfo info;
        ASSERT_TRUE(stream.OnEvent(event, &info));
        EXPECT_EQ(info.skip, 1u);
        EXPECT_EQ(stream.GetState(), c.state);
        EXPECT_EQ(stream.GetEvent(), event);
        // Subscribers are called before OnEvent returns, and by then the stream already shows the
        // new state and event.
        ASSERT_FALSE(listener.seen.empty());
        EXPECT_EQ(listener.seen.back().state, static_cast<UINT32>(c.state));
        EXPECT_EQ(listener.seen.back().event, event);
    }
    EXPECT_EQ(listener.seen.size(), 7u);

    // An event of another format is not this stream's: false, and the skip stays.
    SPL::BaseEventParser<int> foreign;
    SPL::SkipInfo info;
    // 77 is a value no handler here writes, so any write to the skip would show.
    info.skip = 77;
    EXPECT_FALSE(stream.OnEvent(&foreign, &info));
    EXPECT_EQ(info.skip, 77u);
    EXPECT_EQ(listener.seen.size(), 7u);
}

// The demultiplexer's streams replace some handlers; the others keep the library's.
TEST(VESStream, OverriddenHandlersReceiveTheirEvents)
{
    class Counting : public VESStream
    {
    public:
        bool OnVESPictureHdr(VESEventPictureHdr* event, UINT32* skip) override
        {
            // The type is copied at once, because the next picture is read into the same record of
            // the consumer.
            types.push_back(event->GetHeader()->picture_coding_type);
            *skip = 9;
            return true;
        }
        std::vector<UINT32> types;
    };
    VESParserConsumer consumer;
    Counting stream;
    Picture b;
    b.type = 3;
    for (const Bytes& unit : {Picture().Build(), b.Build(), Gop().Build()})
    {
        const Bytes bytes = Join({unit, SequenceEnd()});
        SPL::SkipInfo info;
        ASSERT_TRUE(stream.OnEvent(consumer.OnSyntaxUnit(0, bytes.data(), static_cast<UINT32>(bytes.size())), &info));
        // A fourth byte of 0 marks a picture, which takes the replaced handler's skip of 9; the
        // GOP goes through the library's handler and gets 1.
        EXPECT_EQ(info.skip, unit[3] == 0 ? 9u : 1u);
    }
    EXPECT_EQ(stream.types, (std::vector<UINT32>{1, 3}));
    // The replaced handler sets no state; this one comes from the GOP, fed last.
    EXPECT_EQ(stream.GetState(), VES_STATE_GOP);
}
} // namespace
