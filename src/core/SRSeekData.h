// What navigation decided for one stream in the last seek, and what delivery reads of it: where the stream's data
// starts and stops, the times the first delivered pieces take, and the base its time supervision starts from.
#pragma once

#include <deque>
#include <vector>

#include "platform/Types.h"
#include "streamlib/PairTimePosition.h"

namespace DMX
{
struct SRSeekData
{
    // Every position and time not set, the repeat flag clear, the picture list empty; the delivery list is not
    // touched: it is filled afresh from the picture list for each new segment.
    void Reset();

    // The byte position from which the stream's data must be read; TIME_NOT_SET (as every field): not set.
    LONGLONG m_llSeekStart = TIME_NOT_SET;
    // Bytes from the start position to the first header of the landing unit: the first byte delivered is their
    // sum.
    LONGLONG m_llStartOffset = TIME_NOT_SET;
    // The landing picture's position and time.
    LONGLONG m_llPicturePos = TIME_NOT_SET;
    // Where the data of a backward step ends.
    LONGLONG m_llPositionDataEnd = TIME_NOT_SET;
    REFERENCE_TIME m_rtPictureTime = TIME_NOT_SET;
    // Time supervision's start after the seek: the first PTS and the stream time it stands for.
    REFERENCE_TIME m_rtBasePTS = TIME_NOT_SET;
    REFERENCE_TIME m_rtBaseTime = TIME_NOT_SET;
    // (time, byte position) per picture in decode order.
    std::vector<SPL::PairTimePosition> m_PictureList;
    // (time, byte position) pairs that give the delivered pieces their times after a seek, used up in order.
    std::deque<SPL::PairTimePosition> m_DeliveryList;
    // The requested stop, relative to the seek's start; delivery ends past it.
    REFERENCE_TIME m_rtStop = TIME_NOT_SET;
    // Where the group of pictures stored by the last seek or backward step begins.
    LONGLONG m_llLastSeekPos = TIME_NOT_SET;
    BYTE m_bRepeat = 0;
};
} // namespace DMX
