/*
 * Feeds hand-built MPEG video units to VESParserConsumer and checks which event comes back, what
 * its record holds and which records stay valid. Snapshot turns the record behind an event into
 * plain numbers, so results of different consumers can be compared although each owns its own
 * events. EveryKind supplies the units that are then cut at each length from the start code up.
 * Recorder listens on a stream, which lets the last test compare complete runs of two processors
 * over many chunk sizes.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "VESUnits.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/ProcessorFeed.h"
#include "streamlib/formats/mpv/VESParser.h"
#include "streamlib/formats/mpv/VESParserConsumer.h"
#include "streamlib/formats/mpv/VESStream.h"

namespace
{
using namespace ves_test;
using namespace SPL_VES;

// Every field of the record the event carries.
std::vector<long long> Snapshot(const VESParserConsumer& c, const SPL::BaseEvent* e)
{
    // The kind is told by address: the events are members of the consumer, so e must come from the
    // same c that is passed in. An event of another consumer would match none of the branches.
    if (e == &c.m_evSeqHdr)
    {
        const VESSeqHdr& h = c.m_SeqHdr;
        return {h.horizontal_size_value,
                h.vertical_size_value,
                h.aspect_ratio_information,
                h.frame_rate_code,
                h.bit_rate_value,
                h.vbv_buffer_size_value,
                h.constrained_parameters_flag,
                h.marker_bit,
                h.load_intra_quantiser_matrix,
                h.load_non_intra_quantiser_matrix,
                h.m_llFrameDuration};
    }
    if (e == &c.m_evSeqExt)
    {
        const VESSeqExt& h = c.m_SeqExt;
        return {h.profile_and_level_indication,
                h.progressive_sequence,
                h.chroma_format,
                h.horizontal_size_extension,
                h.vertical_size_extension,
                h.bit_rate_extension,
                h.marker_bit,
                h.vbv_buffer_size_extension,
                h.low_delay,
                h.frame_rate_extension_n,
                h.frame_rate_extension_d};
    }
    if (e == &c.m_evSeqDisplayExt)
    {
        const VESHdrSeqDisplayExt& h = c.m_SeqDisplayExt;
        return {h.video_format,        h.colour_description,      h.colour_primaries, h.transfer_characteristics,
                h.matrix_coefficients, h.display_horizontal_size, h.marker_bit,       h.display_vertical_size};
    }
    if (e == &c.m_evGop)
    {
        const VESGop& h = c.m_Gop;
        return {h.drop_frame_flag,    h.time_code_hours, h.time_code_minutes, h.time_code_seconds,
                h.time_code_pictures, h.closed_gop,      h.broken_link};
    }
    if (e == &c.m_evPictureHdr)
    {
        const VESPictureHdr& h = c.m_PictureHdr;
        return {h.picture_coding_type, h.temporal_reference,       h.vbv_delay,      h.full_pel_forward_vector,
                h.forward_f_code,      h.full_pel_backward_vector, h.backward_f_code};
    }
    if (e == &c.m_evPictureCodingExt)
    {
        const VESPictureCodingExt& h = c.m_PictureCodingExt;
        return {h.f_code[0][0],
                h.f_code[0][1],
                h.f_code[1][0],
                h.f_code[1][1],
                h.intra_dc_precision,
                h.picture_structure,
                h.top_field_first,
                h.frame_pred_frame_dct,
                h.concealment_motion_vectors,
                h.q_scale_type,
                h.intra_vlc_format,
                h.alternate_scan,
                h.repeat_first_field,
                h.chroma_420_type,
                h.progressive_frame,
                h.composite_display_flag,
                h.v_axis,
                h.field_sequence,
                h.sub_carrier,
                h.burst_amplitude,
                h.sub_carrier_phase};
    }
    // User data and null end here. Two user data events therefore compare equal whatever they
    // contain; for them the cut test only proves that an event was given.
    return {};
}

// The units of each kind, their last bits set where a cut could clear them.
std::vector<Bytes> EveryKind()
{
    // The place of the non-intra flag depends on the intra flag. Without an intra matrix it is the
    // last bit of byte 12; with one it comes 64 bytes later, so both layouts are needed.
    SeqHdr seq;
    seq.nonIntraMatrix = true;
    SeqHdr seqMatrices = seq;
    seqMatrices.intraMatrix = true;
    // 577 is odd and the height is the last field, with its low five bits in the final byte. If
    // that byte were missing and taken as zero, the height would read as 576 and the comparison
    // would notice.
    DisplayExt displayBare, displayColour;
    displayBare.colour = 0;
    displayBare.height = displayColour.height = 577;
    PictureExt pce, pceComposite;
    pceComposite.composite = 1;
    // The header's length depends on the type: P adds the forward vector fields, B the forward and
    // the backward ones. Type 1 is the builder's default.
    Picture i, p, b, d;
    p.type = 2, b.type = 3, d.type = 4;
    Gop gop;
    // broken_link is the last bit of the GOP header, so setting it exposes a cut that loses the
    // final byte.
    gop.broken = 1;
    return {seq.Build(),
            seqMatrices.Build(),
            SeqExt().Build(),
            displayBare.Build(),
            displayColour.Build(),
            gop.Build(),
            i.Build(),
            p.Build(),
            b.Build(),
            d.Build(),
            pce.Build(),
            pceComposite.Build(),
            UserData()};
}

TEST(VESParserConsumer, EachUnitGivesTheEventOfItsKind)
{
    // One consumer takes all the cases in turn, so the outcome of a case must not depend on
    // records left by the cases before it.
    VESParserConsumer c;
    Gop badGop;
    badGop.minutes = 61;
    SeqHdr badSeq;
    badSeq.marker = 0;
    struct Case
    {
        const char* name;
        Bytes bytes;
        const SPL::BaseEvent* event;
    } cases[] = {
        {"sequence header", SeqHdr().Build(), &c.m_evSeqHdr},
        {"sequence extension", SeqExt().Build(), &c.m_evSeqExt},
        {"display extension", DisplayExt().Build(), &c.m_evSeqDisplayExt},
        {"GOP", Gop().Build(), &c.m_evGop},
        {"picture", Picture().Build(), &c.m_evPictureHdr},
        {"picture coding extension", PictureExt().Build(), &c.m_evPictureCodingExt},
        {"user data", UserData(), &c.m_evUserData},
        {"slice", Slice(), nullptr},
        {"sequence end", SequenceEnd(), nullptr},
        {"GOP with minutes 61 (strict)", badGop.Build(), nullptr},
        {"sequence header without marker (strict)", badSeq.Build(), nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // The sequence end code puts further bytes behind the unit, so a header is never judged at
        // the very end of the data.
        const Bytes bytes = Join({k.bytes, SequenceEnd()});
        SPL::BaseEvent* e = c.OnSyntaxUnit(1234, bytes.data(), static_cast<UINT32>(bytes.size()));
        EXPECT_EQ(e, k.event);
        // Null alone is ambiguous. With IsIncomplete false it means the unit is of no interest or
        // was refused; with true it means the same bytes are wanted again with more behind them.
        EXPECT_FALSE(c.IsIncomplete());
        if (e == nullptr)
            continue;
        EXPECT_EQ(e->m_llPosition, 1234);
        // The event points into the caller's buffer and its length covers all the bytes passed,
        // the appended end code included. It can be used only as long as that buffer lives.
        EXPECT_EQ(e->m_pData, bytes.data());
        EXPECT_EQ(e->m_dwLength, bytes.size());
        EXPECT_EQ(e->m_bDiscontinuity, 0);
        EXPECT_EQ(e->m_bUnitStart, 0);
    }
}

// The reads are tried in a fixed order and each failed try leaves its record invalid.
TEST(VESParserConsumer, UnitsOfOtherKindsLeaveThePictureRecordsInvalid)
{
    VESParserConsumer c;
    auto feed = [&c](const Bytes& unit)
    {
        // These bytes are gone when the lambda returns. Callers may compare the returned event's
        // address and read the consumer's records, but must not follow m_pData.
        const Bytes bytes = Join({unit, SequenceEnd()});
        return c.OnSyntaxUnit(0, bytes.data(), static_cast<UINT32>(bytes.size()));
    };
    Picture p;
    // Type 2 and reference 9 differ from what a fresh record holds, so the checks below can tell a
    // cleared field from a kept one.
    p.type = 2;
    p.temporalReference = 9;
    ASSERT_EQ(feed(p.Build()), &c.m_evPictureHdr);
    ASSERT_EQ(feed(PictureExt().Build()), &c.m_evPictureCodingExt);
    // The extension's unit is tried as a picture header first: the record goes invalid, its fields stay.
    EXPECT_FALSE(c.m_PictureHdr.IsValid());
    // Only the type is seen to go back to 0, while the reference keeps the 9 of the P picture.
    // Code that uses the other fields has to ask IsValid first.
    EXPECT_EQ(c.m_PictureHdr.picture_coding_type, 0u);
    EXPECT_EQ(c.m_PictureHdr.temporal_reference, 9);
    EXPECT_TRUE(c.m_PictureCodingExt.IsValid());

    ASSERT_EQ(feed(Picture().Build()), &c.m_evPictureHdr);
    ASSERT_EQ(feed(SeqHdr().Build()), &c.m_evSeqHdr);
    EXPECT_FALSE(c.m_PictureHdr.IsValid());
    // The coding extension read earlier is invalid by now as well, so it cannot be taken for one
    // that belongs to a later picture.
    EXPECT_FALSE(c.m_PictureCodingExt.IsValid());
    EXPECT_TRUE(c.m_SeqHdr.IsValid());

    // A slice is none of the kinds: every record is tried, and left invalid.
    EXPECT_EQ(feed(Slice()), nullptr);
    // This record was valid just before the slice, so the failed try itself has cleared it.
    EXPECT_FALSE(c.m_SeqHdr.IsValid());
    EXPECT_FALSE(c.m_UserData.IsValid());
}

// A unit cut before the end of its header waits for more data; from the header's size on it reads as whole.
TEST(VESParserConsumer, HeaderCutByTheDataEndIsIncomplete)
{
    for (const Bytes& unit : EveryKind())
    {
        SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(unit[3]) << ", " << unit.size() << " bytes");
        VESParserConsumer whole;
        const Bytes padded = Join({unit, SequenceEnd()});
        const SPL::BaseEvent* e = whole.OnSyntaxUnit(0, padded.data(), static_cast<UINT32>(padded.size()));
        ASSERT_NE(e, nullptr);
        const std::vector<long long> expected = Snapshot(whole, e);
        // The size is asked of the padded unit, where all bytes that decide it are present; flags
        // inside a header can make it longer.
        const UINT32 needed = VESParserConsumer::HeaderSize(padded.data(), static_cast<UINT32>(padded.size()));
        // Were the size larger than the unit, each length below would take the incomplete branch
        // and no cut header would ever be compared.
        EXPECT_LE(needed, unit.size());
        // Four bytes are the start code with its kind byte, the least that tells what the unit is.
        for (UINT32 n = 4; n <= unit.size(); ++n)
        {
            SCOPED_TRACE(n);
            // The block holds exactly n bytes, so a memory checker can catch a read past the cut;
            // a pointer into the full unit would hide it.
            std::unique_ptr<BYTE[]> cut(new BYTE[n]);
            std::memcpy(cut.get(), unit.data(), n);
            // A new consumer for each length keeps fields read from a longer or shorter cut out of
            // the snapshot.
            VESParserConsumer c;
            const SPL::BaseEvent* got = c.OnSyntaxUnit(0, cut.get(), n);
            if (n < needed)
            {
                EXPECT_EQ(got, nullptr);
                EXPECT_TRUE(c.IsIncomplete());
                continue;
            }
            EXPECT_FALSE(c.IsIncomplete());
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(Snapshot(c, got), expected);
        }
    }
}

// Keeps one list of numbers per notification: state, position and, for sequence headers, the two
// matrix flags. The values are copied during the call because the records belong to the
// processor's consumer, which reuses them for later units and is gone when a run returns.
class Recorder : public SPL::BaseNotify
{
public:
    void Notify(SPL::StreamStateHelper* source) override
    {
        // The unchecked cast holds because a recorder is subscribed to VESStream objects only.
        auto* stream = static_cast<VESStream*>(source);
        // The consumer is the processor's; the event tells which record it carries.
        std::vector<long long> line = {stream->GetStateValue(), stream->GetEvent()->m_llPosition};
        // With both matrices present the second flag lies 64 bytes behind the first, so it comes
        // out right only if the header was read across the chunk borders.
        if (stream->GetState() == VES_STATE_SEQ_HDR)
        {
            const VESSeqHdr& h = *static_cast<VESEventSeqHdr*>(stream->GetEvent())->GetHeader();
            line.push_back(h.load_intra_quantiser_matrix);
            line.push_back(h.load_non_intra_quantiser_matrix);
        }
        lines.push_back(line);
    }
    std::vector<std::vector<long long>> lines;
};

// The processors present a cut header again with the next chunk, so every chunking sees the same headers.
TEST(VESParserConsumer, ProcessorsReadHeadersCutByChunksWhole)
{
    SeqHdr seq;
    seq.intraMatrix = seq.nonIntraMatrix = true;
    const Bytes stream = Join({seq.Build(), SeqExt().Build(), Gop().Build(), Picture().Build(), PictureExt().Build(),
                               Slice(1), Slice(2), seq.Build(), Picture().Build(), Slice(1), SequenceEnd()});
    auto runInPlace = [&stream](UINT32 chunk)
    {
        // Processor and recorder are new in each run, so no bytes or lines carry over from another
        // chunk size.
        SPL::ParserProcessorInPlace<VESParser, VESParserConsumer, VESStream> processor;
        Recorder recorder;
        processor.GetStream().Subscribe(&recorder);
        SPL::FeedEachByteOnce(processor, stream.data(), stream.size(), SPL::FixedChunks{chunk},
                              SPL::IN_PLACE_BUFFER_CAPACITY, SPL::FeedEnd::KeepOpen);
        return recorder.lines;
    };
    // A caller with a window, as the core is: what was not processed comes again in front of more bytes.
    auto runPlain = [&stream](UINT32 chunk)
    {
        SPL::ParserProcessor<VESParser, VESParserConsumer, VESStream> processor;
        Recorder recorder;
        processor.GetStream().Subscribe(&recorder);
        SPL::FeedWindowed(processor, stream.data(), stream.size(), SPL::FixedChunks{chunk}, SPL::FeedEnd::KeepOpen);
        return recorder.lines;
    };
    // The stream given as a single chunk, with no header cut, is the reference for all other runs.
    const auto expected = runInPlace(static_cast<UINT32>(stream.size()));
    // Five headers in the first group plus the repeated sequence header and picture make seven;
    // the slices and the sequence end give no event.
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(expected[0], (std::vector<long long>{VES_STATE_SEQ_HDR, 0, 1, 1}));
    // A sequence header with both matrices takes 12 + 64 + 64 = 140 bytes, so at up to 89 bytes
    // per chunk it is always cut at least once, and at chunk size 1 after each byte.
    for (UINT32 chunk = 1; chunk < 90; ++chunk)
    {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(runInPlace(chunk), expected);
        EXPECT_EQ(runPlain(chunk), expected);
    }
}
} // namespace
