// The doubles through which tests of the core play the filter: driven here only through the interfaces the core
// holds, as the core will drive them.
#include <gtest/gtest.h>

#include "core/IDemuxerPullCallback.h"
#include "platform/MediaGuids.h"
#include "streamlib/StreamDescriptorSimple.h"
#include "support/RecordingPullCallback.h"

namespace
{
using kolbrin_test::RecordingPinOutput;
using kolbrin_test::RecordingPullCallback;

// Two streams are requested, one of them refused by the rule, and the double's records are then
// compared with what the caller got back.
TEST(RecordingPullCallback, RefusesStreamsByRuleAndOwnsTheOutputsItMakes)
{
    RecordingPullCallback filter;
    // The rule looks at the stream id alone, so the key with 0xE0 gets an output and the key with
    // 0xBD gets null.
    filter.m_fnRefuse = [](const RecordingPullCallback::StreamRequest& r) { return r.key.m_bStreamId == 0xBD; };
    filter.m_fnBuildTypes = [](DMX::IMediaTypeHandler* handler, const SPL::BaseStreamDescriptor*)
    {
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Video);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
        handler->AddMediaType(mt);
    };
    // Calls go through the interface reference, while the records are read from the concrete
    // double.
    DMX::IDemuxerPullCallback& callback = filter;

    SPL::StreamDescriptorSimple descriptor(2);
    const SPL::StreamKey video(0, 0xE0, 0, 0, 0);
    const SPL::StreamKey ac3(0, 0xBD, 0x80, 0, 0);
    DMX::IDemuxerPinOutput* out = callback.CreateStreamOutput(L"Video", video, &descriptor, 0);
    EXPECT_EQ(callback.CreateStreamOutput(L"AC3", ac3, &descriptor, 4), nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(filter.m_Requests.size(), 2u);
    // A refused stream still leaves a request behind, with its payload offset of 4 and a null
    // output.
    EXPECT_EQ(filter.m_Requests[1].payloadOffset, 4u);
    EXPECT_EQ(filter.m_Requests[1].output, nullptr);
    ASSERT_NE(filter.m_Requests[0].descriptor, nullptr);
    // The recorded descriptor must keep its concrete type, not just the base part.
    EXPECT_NE(dynamic_cast<const SPL::StreamDescriptorSimple*>(filter.m_Requests[0].descriptor.get()), nullptr);
    EXPECT_EQ(filter.OutputFor(video), out);
    EXPECT_EQ(filter.OutputFor(ac3), nullptr);
    EXPECT_EQ(filter.OutputNamed(L"Video"), out);
    ASSERT_EQ(filter.OutputFor(video)->MediaTypes().size(), 1u);
    EXPECT_EQ(filter.OutputFor(video)->MediaTypes()[0].subtype, MEDIASUBTYPE_MPEG2_VIDEO);

    EXPECT_EQ(callback.SeekInput(10000000, 20000000, true), S_OK);
    callback.Notify(2);
    ASSERT_EQ(filter.m_Seeks.size(), 1u);
    EXPECT_TRUE(filter.m_Seeks[0].bLock);
    EXPECT_EQ(filter.m_Notifications, std::vector<UINT32>{2});
}

// Samples and ends of stream are tried before and after connecting, and what the pin returns is
// set against what it records.
TEST(RecordingPinOutput, AnswersAsAnOutputPin)
{
    RecordingPinOutput pin;
    DMX::IDemuxerPinOutput& out = pin;
    const BYTE data[] = {1, 2, 3};
    DMX::SampleInfo info;
    info.m_rtStreamTime = 400000;

    pin.m_bConnected = false;
    EXPECT_EQ(out.DeliverSample(data, 3, &info), S_FALSE);
    EXPECT_EQ(out.EndOfStream(), S_FALSE);
    pin.m_bConnected = true;
    // An empty sample is accepted with S_OK but leaves no entry in the samples or the calls.
    EXPECT_EQ(out.DeliverSample(data, 0, &info), S_OK);
    EXPECT_EQ(out.DeliverSample(data, 3, &info), S_OK);
    EXPECT_EQ(out.EndOfStream(), S_OK);
    // A second end of stream in the same segment answers S_FALSE; NewSegment makes the next one
    // count again.
    EXPECT_EQ(out.EndOfStream(), S_FALSE);
    EXPECT_EQ(out.NewSegment(0, 100, 1.0), S_OK);
    EXPECT_EQ(out.EndOfStream(), S_OK);
    EXPECT_EQ(out.QuerySink(), 0);

    // Only the sample offered while disconnected counts as refused, not the end of stream.
    EXPECT_EQ(pin.m_dwRefused, 1u);
    ASSERT_EQ(pin.m_Samples.size(), 1u);
    EXPECT_EQ(pin.m_Samples[0].info.m_rtStreamTime, 400000);
    EXPECT_EQ(pin.DeliveredBytes(), std::vector<BYTE>(data, data + 3));
    EXPECT_EQ(pin.EndOfStreamCount(), 2u);
    // Of the eight calls above that deliver, end or start a segment, just these four are logged.
    const std::vector<RecordingPinOutput::Call> order = {
        RecordingPinOutput::Call::Sample, RecordingPinOutput::Call::EndOfStream, RecordingPinOutput::Call::NewSegment,
        RecordingPinOutput::Call::EndOfStream};
    EXPECT_EQ(pin.m_Calls, order);
}
} // namespace
