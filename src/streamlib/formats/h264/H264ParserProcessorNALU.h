// The processor of H.264 NAL units carried with 4-byte big-endian length prefixes in place of start codes
// (ISO/IEC 14496-15), as MPEG-4 systems streams deliver them, one PES payload at a time.
#pragma once

#include "platform/Types.h"
#include "streamlib/ParserProcessorInPlace.h"
#include "streamlib/formats/h264/H264Parser.h"
#include "streamlib/formats/h264/H264ParserConsumer.h"
#include "streamlib/formats/h264/H264Stream.h"

namespace SPL_H264
{
class H264ParserProcessorNALU : public SPL::ParserProcessorInPlace<H264Parser, H264ParserConsumer, H264Stream>
{
public:
    static constexpr UINT32 PREFIX_SIZE = 4;
    // A prefix whose unit with its 4 bytes is longer than this is taken for lost sync.
    static constexpr UINT64 MAX_UNIT_SIZE = 1000000;

    ~H264ParserProcessorNALU() override = default;

    // payloadStart 1 begins a PES payload, 0 continues one. A unit is handed to the consumer with the position
    // of its length prefix and the bytes of it that this input holds; what the input lacks of it is skipped in
    // the next inputs. A continuation is refused (false, its bytes dropped) while the path has lost its place:
    // before the first payload start, after a discontinuity and after an oversized prefix.
    bool Process(LONGLONG position, const BYTE* data, UINT32 size, BYTE discontinuity, BYTE payloadStart) override;
    void Reset() override;

    bool IsPlaceKept() const { return m_bPlaceKept != 0; }
    INT32 GetPendingSkip() const { return m_nCarriedSkip; }
    // Prefixes dropped because their unit was too long.
    UINT32 GetOversizedUnits() const { return m_dwOversizedUnits; }

private:
    // What is left of the current input.
    struct Input
    {
        const BYTE* data;
        UINT32 left;
        LONGLONG position;
        void Take(UINT32 n)
        {
            data += n;
            left -= n;
            position += n;
        }
    };

    // A unit that with its prefix exceeds the limit: the path has lost its place.
    bool IsOversized(UINT64 length);
    // The unit of the given length, whose bytes begin the input, to the consumer and the stream; false when the
    // input ends inside it.
    bool TakeUnit(LONGLONG prefixPosition, UINT64 length, Input& input, BYTE& discontinuity);
    void LosePlace();

    // The next byte of the input continues the unit sequence: no unit is known to be lost in between.
    BYTE m_bPlaceKept = 0;
    UINT32 m_dwOversizedUnits = 0;
};
} // namespace SPL_H264
